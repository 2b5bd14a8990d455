/*
 * Expands one table, embed_rules.def, several times, each time with a different macro live, to
 * build separate arrays of words, characters and alignments. The checks on names, sections and
 * programs are plain scans of those arrays, so a rule changes in the table and not here. Nothing
 * is modified after start-up, and the only output besides return values is the buffer that
 * program_name fills. The program lists compare whole names, so a path should go through
 * program_name before local_compiler or local_cache sees it.
 */
#include "embed_rules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// One macro yields text at each inclusion and the rest expand to nothing. After its array is
// built, a macro is emptied again, or its entries would leak into the next array.
#define HEXLOOM_KEYWORD(w) #w,
#define HEXLOOM_RESERVED_NAME(w)
#define HEXLOOM_RESERVED_PREFIX(w)
#define HEXLOOM_ALIGN_MAX(f, n)
#define HEXLOOM_SECTION_CHARS(s)
#define HEXLOOM_COMPILER(w)
#define HEXLOOM_CACHE(w)
#define HEXLOOM_PROGRAM_SUFFIX(w)
#define HEXLOOM_DIRECTIVE_REFUSES(h)
const char *const keywords[] = {
#include "embed_rules.def"
};
#undef HEXLOOM_KEYWORD
#define HEXLOOM_KEYWORD(w)
#undef HEXLOOM_RESERVED_NAME
#define HEXLOOM_RESERVED_NAME(w) #w,
const char *const reserved_names[] = {
#include "embed_rules.def"
};
#undef HEXLOOM_RESERVED_NAME
#define HEXLOOM_RESERVED_NAME(w)
#undef HEXLOOM_RESERVED_PREFIX
#define HEXLOOM_RESERVED_PREFIX(w) #w,
const char *const reserved_prefixes[] = {
#include "embed_rules.def"
};
#undef HEXLOOM_RESERVED_PREFIX
#define HEXLOOM_RESERVED_PREFIX(w)
#undef HEXLOOM_SECTION_CHARS
// No comma here: the entries are adjacent string literals, which the compiler joins into one
// string.
#define HEXLOOM_SECTION_CHARS(s) s
const char section_chars[] =
#include "embed_rules.def"
    ;
#undef HEXLOOM_SECTION_CHARS
#define HEXLOOM_SECTION_CHARS(s)
#undef HEXLOOM_COMPILER
#define HEXLOOM_COMPILER(w) #w,
const char *const compilers[] = {
#include "embed_rules.def"
};
#undef HEXLOOM_COMPILER
#define HEXLOOM_COMPILER(w)
#undef HEXLOOM_CACHE
#define HEXLOOM_CACHE(w) #w,
const char *const caches[] = {
#include "embed_rules.def"
};
#undef HEXLOOM_CACHE
#define HEXLOOM_CACHE(w)
#undef HEXLOOM_PROGRAM_SUFFIX
// The dash is joined to the word, so a suffix matches only as a whole dashed part of a name.
#define HEXLOOM_PROGRAM_SUFFIX(w) "-" #w,
const char *const program_suffixes[] = {
#include "embed_rules.def"
};
#undef HEXLOOM_PROGRAM_SUFFIX
#define HEXLOOM_PROGRAM_SUFFIX(w)
#undef HEXLOOM_DIRECTIVE_REFUSES
#define HEXLOOM_DIRECTIVE_REFUSES(h) #h,
const char *const directive_refuses[] = {
#include "embed_rules.def"
};
#undef HEXLOOM_DIRECTIVE_REFUSES
#define HEXLOOM_DIRECTIVE_REFUSES(h)

// How the preprocessor tells each object format.
constexpr char test_ELF[] = "defined __ELF__";
constexpr char test_COFF[] = "defined _WIN32 || defined __CYGWIN__";
constexpr char test_MACHO[] = "defined __APPLE__ && defined __MACH__";

template <std::size_t n> bool listed(const char *const (&list)[n], const char *word)
{
    for (const char *w : list) {
        if (std::strcmp(w, word) == 0) {
            return true;
        }
    }
    return false;
}

bool identifier(const char *s)
{
    auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (!letter(*s)) {
        return false;
    }
    for (; *s != '\0'; s++) {
        if (!letter(*s) && !(*s >= '0' && *s <= '9')) {
            return false;
        }
    }
    return true;
}

} // namespace

#undef HEXLOOM_ALIGN_MAX
// The # and ## operators take f unexpanded, so the format's name both becomes the string and picks
// its test_ constant. A new format in the table needs such a constant above.
#define HEXLOOM_ALIGN_MAX(f, n) {#f, test_##f, n},
const align_max align_limits[] = {
#include "embed_rules.def"
};
const std::size_t align_limit_count = sizeof align_limits / sizeof align_limits[0];

unsigned long align_most()
{
    unsigned long most = 0;
    for (const align_max &m : align_limits) {
        most = m.most > most ? m.most : most;
    }
    return most;
}

const char *name_refusal(const char *name)
{
    // An empty name is refused here too, since its terminator is not a letter.
    if (!identifier(name)) {
        return "' is not a C identifier\n";
    }
    // The first rule that matches picks the message, so a keyword that also has a reserved prefix
    // is reported as a keyword.
    if (listed(keywords, name)) {
        return "' is a keyword of C or C++, or a name of <stddef.h>\n";
    }
    for (const char *prefix : reserved_prefixes) {
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) {
            return prefix[0] == '_' ? "' is reserved to the implementation\n"
                                    : "' is reserved for hexloom's own code\n";
        }
    }
    if (listed(reserved_names, name)) {
        return "' is reserved for hexloom's own code\n";
    }
    return nullptr;
}

bool section_name_ok(const char *section)
{
    if (*section == '\0') {
        return false;
    }
    for (; *section != '\0'; section++) {
        bool in = false;
        for (const char *c = section_chars; *c != '\0' && !in; c++) {
            // A dash between two characters makes a range: with a-z, c[0] is a, c[2] is z, and c
            // moves on past all three. A dash that ends the string stands for itself.
            if (c[1] == '-' && c[2] != '\0') {
                in = *section >= c[0] && *section <= c[2];
                c += 2;
            } else {
                in = *section == *c;
            }
        }
        if (!in) {
            return false;
        }
    }
    return true;
}

namespace
{

// True if name is one of the list's, alone or after a target's prefix and
// a dash.
template <std::size_t n> bool named(const char *const (&list)[n], const char *name)
{
    const std::size_t len = std::strlen(name);
    for (const char *w : list) {
        const std::size_t k = std::strlen(w);
        // For x86_64-linux-gnu-gcc and the word gcc, len is 20 and k is 3, so the byte at 16 must
        // be the dash.
        if (std::strcmp(name, w) == 0 ||
            (len > k && name[len - k - 1] == '-' && std::strcmp(name + len - k, w) == 0)) {
            return true;
        }
    }
    return false;
}

} // namespace

void program_name(const char *file, char *out, std::size_t size)
{
    const char *slash = std::strrchr(file, '/');
    // size must not be 0, as strlen reads out next. A name too long for out is cut short.
    std::snprintf(out, size, "%s", slash == nullptr ? file : slash + 1);
    std::size_t n = std::strlen(out);
    if (n > 4 && std::strcmp(out + n - 4, ".exe") == 0) {
        out[n -= 4] = '\0';
    }
    // Each suffix is tried once, in table order, on what the earlier ones left.
    for (const char *suffix : program_suffixes) {
        const std::size_t k = std::strlen(suffix);
        if (n > k && std::strcmp(out + n - k, suffix) == 0) {
            out[n -= k] = '\0';
        }
    }
    std::size_t v = n;
    while (v > 0 && ((out[v - 1] >= '0' && out[v - 1] <= '9') || out[v - 1] == '.')) {
        v--;
    }
    // With clang-14, n is 8 and v stops at 6, so the dash at 5 becomes the end and clang remains.
    // Digits without a dash before them stay, as in python3.
    if (v < n && v > 0 && out[v - 1] == '-') {
        out[v - 1] = '\0';
    }
}

bool directive_names(const char *name)
{
    for (const char *hex : directive_refuses) {
        // The bytes that the entry's hexadecimal digits stand for.
        char bytes[8] = {};
        // Each two digits give one byte, so 3e gives >. An entry needs an even number of digits,
        // and at most seven bytes are used, which keeps the last zero that strstr needs.
        for (std::size_t i = 0; hex[2 * i] != '\0' && i + 1 < sizeof bytes; i++) {
            const char pair[3] = {hex[2 * i], hex[2 * i + 1], '\0'};
            bytes[i] = static_cast<char>(std::strtoul(pair, nullptr, 16));
        }
        if (std::strstr(name, bytes) != nullptr) {
            return false;
        }
    }
    return true;
}

bool local_compiler(const char *name)
{
    return named(compilers, name);
}

bool local_cache(const char *name)
{
    return named(caches, name);
}
