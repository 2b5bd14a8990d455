// The COFF object of --method coff-x64, coff-x86 and coff-arm64: what
// link.exe and lld-link take from cl.exe's and clang-cl's compiles, written
// by hexloom-embed itself, so that no compiler reads or parses the bytes.
// Each array is a COMDAT section of its own in read-only data (or the
// section asked for), as cl.exe's /Gw gives, so that /OPT:REF drops one
// that nothing uses; its symbol is its link name, with the _ of C names on
// 32-bit x86. An embed's sizes are constants in a COMDAT of their own, in
// the same section as its bytes. There are no relocations, no code and no
// compiler's representation, so a /GL build links the object as it is.
// On 32-bit x86 the object says that it is safe for /SAFESEH (@feat.00),
// which it is: it has no code, so no exception handler.
#include "embed_text.h"

#include <cstring>

namespace
{

// The machines of the file header.
constexpr unsigned machine_x86 = 0x14c;
constexpr unsigned machine_x64 = 0x8664;
constexpr unsigned machine_arm64 = 0xaa64;

// Section flags: initialised data, readable, a COMDAT; the alignment is
// its log2 plus one, in bits 20 to 23.
constexpr std::uint32_t scn_data = 0x00000040;
constexpr std::uint32_t scn_read = 0x40000000;
constexpr std::uint32_t scn_comdat = 0x00001000;
constexpr unsigned select_no_duplicates = 1;
constexpr unsigned class_external = 2;
constexpr unsigned class_static = 3;

constexpr std::size_t file_header = 20;
constexpr std::size_t section_header = 40;

void put_u16(sink *out, unsigned v)
{
    const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
    put(out, b, 2);
}

void put_u32(sink *out, std::uint32_t v)
{
    const char b[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                       static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
    put(out, b, 4);
}

void put_zeros(sink *out, std::size_t n)
{
    static const char zeros[16] = {};
    while (n > 0) {
        const std::size_t k = n < sizeof zeros ? n : sizeof zeros;
        put(out, zeros, k);
        n -= k;
    }
}

// The machine of a method, and whether its C names take a _.
unsigned machine_of(method how, bool *underscore)
{
    *underscore = how == method::coff_x86;
    return how == method::coff_x86   ? machine_x86
           : how == method::coff_x64 ? machine_x64
                                     : machine_arm64;
}

// The names of the object: those of 8 bytes or fewer stand in their
// record, longer ones in the string table after the symbols, which its
// 4-byte length starts. A name is counted, then written, in the same
// order, so the offsets need no table of their own.
struct names {
    std::uint32_t strings = 4;
};

// Writes an 8-byte name field: the name itself, or /offset (sections) or
// four zeros and the offset (symbols) into the string table.
void put_name(sink *out, names *n, const char *prefix, const char *name, bool section)
{
    const std::size_t len = std::strlen(prefix) + std::strlen(name);
    if (len <= 8) {
        char field[8] = {};
        std::memcpy(field, prefix, std::strlen(prefix));
        std::memcpy(field + std::strlen(prefix), name, std::strlen(name));
        put(out, field, 8);
        return;
    }
    if (section) {
        // A string table of 10 MB at most: a section's name stands early.
        char field[24] = {};
        std::snprintf(field, sizeof field, "/%lu", static_cast<unsigned long>(n->strings));
        put(out, field, 8);
    } else {
        put_u32(out, 0);
        put_u32(out, n->strings);
    }
    n->strings += static_cast<std::uint32_t>(len + 1);
}

// Adds a name to the string table where it goes there.
void put_string(sink *out, const char *prefix, const char *name)
{
    if (std::strlen(prefix) + std::strlen(name) > 8) {
        put(out, prefix);
        put(out, name);
        put(out, "", 1);
    }
}

// The bytes an array holds: the file's, then its 0 where it has one, or
// a lone 0 for an empty file without.
std::uint32_t held(const array &a)
{
    return static_cast<std::uint32_t>(a.size) + (a.nul || a.size == 0 ? 1u : 0u);
}

std::uint32_t align_flag(unsigned long align)
{
    std::uint32_t log = 0;
    while ((1UL << log) < (align == 0 ? 1UL : align)) {
        log++;
    }
    return (log + 1) << 20;
}

// The number of size constants of an embed: its size, and a gzip
// stream's size before compression.
std::uint32_t size_count(const array &a)
{
    return a.gzip ? 2 : 1;
}

// A section's header: its name, size and place in the file, and flags.
void put_section(sink *out, names *n, const char *name, std::uint32_t size, std::uint32_t *at,
                 std::uint32_t align)
{
    put_name(out, n, "", name, true);
    put_u32(out, 0);
    put_u32(out, 0);
    put_u32(out, size);
    put_u32(out, *at);
    put_zeros(out, 12); // no relocations or line numbers
    put_u32(out, scn_data | scn_read | scn_comdat | align);
    *at += size;
}

// A COMDAT section's own symbol and its auxiliary record: its length, and
// that another definition of it is an error.
void put_comdat(sink *out, names *n, const char *name, unsigned number, std::uint32_t size)
{
    put_name(out, n, "", name, false);
    put_u32(out, 0);
    put_u16(out, number);
    put_u16(out, 0);
    const char storage[2] = {static_cast<char>(class_static), 1};
    put(out, storage, 2);
    put_u32(out, size);
    put_zeros(out, 4 + 4); // no relocations or line numbers; no checksum
    put_u16(out, 0);
    const char selection[4] = {static_cast<char>(select_no_duplicates), 0, 0, 0};
    put(out, selection, 4);
}

// An external symbol at value in the section number.
void put_symbol(sink *out, names *n, const char *prefix, const char *link, std::uint32_t value,
                unsigned number)
{
    put_name(out, n, prefix, link, false);
    put_u32(out, value);
    put_u16(out, number);
    put_u16(out, 0);
    const char external[2] = {static_cast<char>(class_external), 0};
    put(out, external, 2);
}

// Writes the file's bytes (and its 0), as they were measured.
bool put_file(sink *out, const array &a)
{
    std::FILE *in = std::fopen(a.file, "rb");
    if (in == nullptr) {
        return false;
    }
    static char buf[64 * 1024];
    std::int64_t at = 0;
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        put(out, buf, n);
        at += static_cast<std::int64_t>(n);
    }
    const bool whole = !std::ferror(in) && at == a.size;
    std::fclose(in);
    if (held(a) > a.size) {
        put(out, "", 1);
    }
    return whole;
}

} // namespace

bool in_coff(const array &a)
{
    return a.how == method::coff_x86 || a.how == method::coff_x64 || a.how == method::coff_arm64;
}

bool write_coff(sink *out, const unit_spec *u)
{
    bool underscore = false;
    const unsigned machine = machine_of(u->arrays[0].how, &underscore);
    const char *prefix = underscore ? "_" : "";
    const std::uint32_t width = u->arrays[0].how == method::coff_x86 ? 4 : 8;
    // The sections: each array's, and after an embed's the section of its
    // sizes, in the array's section as every method puts them (COMDATs of
    // their own, each named by its first size).
    std::size_t sections = 0;
    std::size_t symbols = machine == machine_x86 ? 1 : 0;
    std::uint32_t data = 0;
    for (std::size_t i = 0; i < u->count; i++) {
        const array &a = u->arrays[i];
        sections += 1;
        symbols += 3;
        data += held(a);
        if (a.name != nullptr) {
            sections += 1;
            symbols += a.gzip ? 4 : 3;
            data += width * size_count(a);
        }
    }
    std::uint32_t at = static_cast<std::uint32_t>(file_header + section_header * sections);
    put_u16(out, machine);
    put_u16(out, static_cast<unsigned>(sections));
    put_u32(out, 0); // no time, so that the same input makes the same object
    put_u32(out, at + data);
    put_u32(out, static_cast<std::uint32_t>(symbols));
    put_u16(out, 0);
    put_u16(out, 0);

    names n;
    for (std::size_t i = 0; i < u->count; i++) {
        const array &a = u->arrays[i];
        const char *name = a.section != nullptr ? a.section : ".rdata";
        put_section(out, &n, name, held(a), &at, align_flag(a.align));
        if (a.name != nullptr) {
            put_section(out, &n, name, width * size_count(a), &at, align_flag(width));
        }
    }

    for (std::size_t i = 0; i < u->count; i++) {
        const array &a = u->arrays[i];
        if (!put_file(out, a)) {
            return false;
        }
        if (a.name == nullptr) {
            continue;
        }
        const std::int64_t values[2] = {a.size, a.original};
        for (std::size_t k = 0; k < size_count(a); k++) {
            put_u32(out, static_cast<std::uint32_t>(values[k]));
            if (width == 8) {
                put_u32(out,
                        static_cast<std::uint32_t>(static_cast<std::uint64_t>(values[k]) >> 32));
            }
        }
    }

    // The symbols, in the order of their names in the string table; first
    // the absolute @feat.00 of x86, whose bit 0 says SafeSEH.
    if (machine == machine_x86) {
        put(out, "@feat.00", 8);
        put_u32(out, 1);
        put_u16(out, 0xffff);
        put_u16(out, 0);
        const char storage[2] = {static_cast<char>(class_static), 0};
        put(out, storage, 2);
    }
    unsigned number = 0;
    for (std::size_t i = 0; i < u->count; i++) {
        const array &a = u->arrays[i];
        const char *name = a.section != nullptr ? a.section : ".rdata";
        put_comdat(out, &n, name, ++number, held(a));
        put_symbol(out, &n, prefix, a.link, 0, number);
        if (a.name != nullptr) {
            put_comdat(out, &n, name, ++number, width * size_count(a));
            put_symbol(out, &n, prefix, a.size_link, 0, number);
            if (a.gzip) {
                put_symbol(out, &n, prefix, a.original_link, width, number);
            }
        }
    }

    // The string table: its length, then the long names in the same order.
    put_u32(out, n.strings);
    for (std::size_t i = 0; i < u->count; i++) {
        const array &a = u->arrays[i];
        const char *name = a.section != nullptr ? a.section : ".rdata";
        put_string(out, "", name);
        if (a.name != nullptr) {
            put_string(out, "", name);
        }
    }
    for (std::size_t i = 0; i < u->count; i++) {
        const array &a = u->arrays[i];
        const char *name = a.section != nullptr ? a.section : ".rdata";
        put_string(out, "", name);
        put_string(out, prefix, a.link);
        if (a.name != nullptr) {
            put_string(out, "", name);
            put_string(out, prefix, a.size_link);
            if (a.gzip) {
                put_string(out, prefix, a.original_link);
            }
        }
    }
    return true;
}
