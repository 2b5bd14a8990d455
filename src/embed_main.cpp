// hexloom-embed: writes the C units and headers that embed files in a
// program, for any build system; the CMake functions and the Meson, Make,
// Bazel and SCons recipes run it at build time.
//
//   hexloom-embed [OPTION]... UNIT NAME FILE HEADER [[FILE-OPTION]... NAME FILE HEADER]...
//   hexloom-embed --table NAME [OPTION]... UNIT HEADER [[FILE-OPTION]... [--as PATH] FILE]...
//
// The first form embeds each FILE as the array NAME and its size
// NAME_size, declared in its HEADER and defined in UNIT; the second makes
// the table NAME of the files, searched by path, declared in HEADER. Every
// rule of the code it writes is decided here (embed_rules.def holds those
// that the CMake functions check early too); what is the same in every
// file is in the shipped headers of include/hexloom/. A file is written
// only when its text changes, so that a build compiles again only what an
// edit changed. The manual page, hexloom-embed(1), is the contract.
#include "embed_rules.h"
#include "embed_text.h"
#include "platform.h"
#include "sha256.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace
{

constexpr char usage[] =
    "usage: hexloom-embed [OPTION]... UNIT NAME FILE HEADER [[FILE-OPTION]... NAME FILE "
    "HEADER]...\n"
    "       hexloom-embed --table NAME [OPTION]... UNIT HEADER [[FILE-OPTION]... [--as PATH] "
    "FILE]...\n"
    "options: --arrays-only (no HEADER), --rows-only, --base DIR, --prefix P, --visible,\n"
    "         --compiler WORDS, --stamp FILE, @FILE (arguments, one a line), --\n"
    "file options: --method auto|assembler|directive|fragment|coff-x86|coff-x64|coff-arm64,\n"
    "         --align N|--no-align, --nul|--no-nul, --section NAME|--no-section,\n"
    "         --gzip|--no-gzip\n";

// Ends the run with the message made of the pieces: the file being
// written, if any, is left as it was. The message is pieces rather than a
// format, so that a name in it is never read as a directive.
[[noreturn]] void fatal(const char *a, const char *b = "", const char *c = "", const char *d = "",
                        const char *e = "", const char *f = "")
{
    dest_abandon();
    for (const char *piece : {"hexloom-embed: ", a, b, c, d, e, f}) {
        std::fputs(piece, stderr);
    }
    std::exit(1);
}

// The arguments, with each @FILE replaced by its lines. Static, to keep
// the memory fixed: a table of some tens of thousands of files fits.
constexpr std::size_t max_args = 1 << 17;
static_assert(max_args == 131072, "the message of too many arguments names the limit");
const char *args[max_args];
std::size_t arg_count;
char arg_text[1 << 24];
std::size_t arg_used;

void add_arg(const char *a)
{
    if (arg_count == max_args) {
        fatal("more than 131072 arguments\n");
    }
    args[arg_count++] = a;
}

void read_arg_file(const char *name)
{
    std::FILE *f = std::fopen(name, "rb");
    if (f == nullptr) {
        fatal("cannot read the arguments in ", name, "\n");
    }
    char *start = arg_text + arg_used;
    const std::size_t room = sizeof arg_text - arg_used - 1;
    const std::size_t n = std::fread(start, 1, room, f);
    const bool whole = !std::ferror(f) && std::fgetc(f) == EOF;
    std::fclose(f);
    if (!whole) {
        fatal("cannot read the arguments in ", name, "\n");
    }
    // A NUL would end an argument where its line goes on.
    if (std::memchr(start, '\0', n) != nullptr) {
        fatal("the arguments in ", name, " hold a NUL byte\n");
    }
    start[n] = '\0';
    arg_used += n + 1;
    // One argument a line, ended by LF or CR LF (a response file written on
    // Windows); a last line needs no line end.
    char *line = start;
    for (char *p = start; p != start + n; p++) {
        if (*p == '\n') {
            *p = '\0';
            if (p != line && p[-1] == '\r') {
                p[-1] = '\0';
            }
            add_arg(line);
            line = p + 1;
        }
    }
    if (line != start + n) {
        add_arg(line);
    }
}

// How one file is embedded.
struct file_options {
    method how = method::automatic;
    unsigned long align = 0;
    bool nul = false;
    const char *section = nullptr;
    bool gzip = false;
};

// What the run is asked for, as a whole.
struct options {
    const char *table = nullptr;
    bool arrays_only = false;
    bool rows_only = false;
    bool visible = false;
    const char *prefix = nullptr;
    const char *base = ".";
    const char *stamp = nullptr;
    const char *compiler = nullptr;
};

// An operand, with the path in the table that --as gave it and the file
// options in force where it stands.
struct operand {
    const char *text;
    const char *as;
    file_options file;
};

constexpr std::size_t max_files = 1 << 16;
static_assert(max_files == 65536, "the message of too many files names the limit");
operand operands[3 * max_files + 2];
std::size_t operand_count;
// The last file option, and how many operands stood before it: one that no
// file follows holds for nothing, which is a mistake of the caller's.
const char *last_file_option;
std::size_t last_file_option_at;

method method_named(const char *name)
{
    const char *names[] = {"auto",     "assembler", "directive", "fragment",
                           "coff-x86", "coff-x64",  "coff-arm64"};
    const method methods[] = {method::automatic, method::assembler, method::directive,
                              method::fragment,  method::coff_x86,  method::coff_x64,
                              method::coff_arm64};
    for (int i = 0; i < 7; i++) {
        if (std::strcmp(name, names[i]) == 0) {
            return methods[i];
        }
    }
    fatal("no method '", name,
          "': auto, assembler, directive, fragment, coff-x86, coff-x64 or coff-arm64\n");
}

const char *value_of(std::size_t *i)
{
    if (*i + 1 >= arg_count) {
        fatal(args[*i], " needs a value\n", usage);
    }
    return args[++*i];
}

// A file option: sets it in f and returns true, or returns false where a
// is none.
bool file_option(const char *a, std::size_t *i, file_options *f, const char **as)
{
    auto is = [a](const char *name) { return std::strcmp(a, name) == 0; };
    if (is("--method")) {
        f->how = method_named(value_of(i));
    } else if (is("--align")) {
        const char *n = value_of(i);
        char *end = nullptr;
        f->align = std::strtoul(n, &end, 10);
        if (*n < '1' || *n > '9' || *end != '\0' || (f->align & (f->align - 1)) != 0 ||
            f->align > align_most()) {
            fatal("--align ", n, " is not a power of two from 1 to 268435456\n");
        }
    } else if (is("--no-align")) {
        f->align = 0;
    } else if (is("--nul") || is("--no-nul")) {
        f->nul = is("--nul");
    } else if (is("--section")) {
        f->section = value_of(i);
        if (!section_name_ok(f->section)) {
            fatal("--section '", f->section, "' is not a section's name\n");
        }
    } else if (is("--no-section")) {
        f->section = nullptr;
    } else if (is("--gzip") || is("--no-gzip")) {
        f->gzip = is("--gzip");
    } else if (is("--as")) {
        *as = value_of(i);
    } else {
        return false;
    }
    last_file_option = a;
    last_file_option_at = operand_count;
    return true;
}

void parse(options *o)
{
    file_options now;
    const char *as = nullptr;
    bool only_operands = false;
    for (std::size_t i = 0; i < arg_count; i++) {
        const char *a = args[i];
        auto is = [a](const char *name) { return std::strcmp(a, name) == 0; };
        if (only_operands || a[0] != '-' || a[1] != '-') {
            if (operand_count == sizeof operands / sizeof operands[0]) {
                fatal("more than 65536 files\n");
            }
            operands[operand_count++] = {a, as, now};
            as = nullptr;
            continue;
        }
        if (is("--")) {
            only_operands = true;
        } else if (file_option(a, &i, &now, &as)) {
            continue;
        } else if (operand_count > 0 &&
                   (is("--table") || is("--arrays-only") || is("--rows-only") || is("--visible") ||
                    is("--prefix") || is("--base") || is("--stamp") || is("--compiler"))) {
            // Options of the whole run stand before what they apply to.
            fatal(a, " must come before the operands\n", usage);
        } else if (is("--table")) {
            o->table = value_of(&i);
        } else if (is("--arrays-only")) {
            o->arrays_only = true;
        } else if (is("--rows-only")) {
            o->rows_only = true;
        } else if (is("--visible")) {
            o->visible = true;
        } else if (is("--prefix")) {
            o->prefix = value_of(&i);
        } else if (is("--base")) {
            o->base = value_of(&i);
        } else if (is("--stamp")) {
            o->stamp = value_of(&i);
        } else if (is("--compiler")) {
            o->compiler = value_of(&i);
        } else {
            fatal("unknown option ", a, "\n", usage);
        }
    }
    if (as != nullptr) {
        fatal("--as ", as, " names no file after it\n");
    }
}

void check_name(const char *name)
{
    if (const char *why = name_refusal(name)) {
        fatal("the name '", name, why);
    }
}

// The lexical form of an absolute path: no empty, . or .. names.
constexpr std::size_t path_max = 4096;

void normalize(char *path)
{
    // The root: /, //, or a drive's C:/.
    char *drive = path;
    if (drive[0] != '\0' && drive[1] == ':') {
        drive += 2;
    }
    char *root = drive;
    while (*root == '/' && root - drive < 2) {
        root++;
    }
    char *out = root;
    for (char *p = root; *p != '\0';) {
        char *end = std::strchr(p, '/');
        const std::size_t len = end == nullptr ? std::strlen(p) : static_cast<std::size_t>(end - p);
        if (len == 0 || (len == 1 && p[0] == '.')) {
            // Nothing to keep.
        } else if (len == 2 && p[0] == '.' && p[1] == '.') {
            while (out > root && *--out != '/') {
            }
        } else {
            if (out > root) {
                *out++ = '/';
            }
            std::memmove(out, p, len);
            out += len;
        }
        p += len + (end == nullptr ? 0 : 1);
    }
    *out = '\0';
}

void full(const char *path, char *out)
{
    if (!absolute_path(path, out, path_max)) {
        fatal("the name ", path, " is too long\n");
    }
    normalize(out);
}

// The folder that holds the file at the absolute path.
void parent_of(const char *path, char *out)
{
    std::strcpy(out, path);
    char *slash = std::strrchr(out, '/');
    if (slash != nullptr) {
        slash[slash == out ? 1 : 0] = '\0';
    }
}

// The path of to from the folder from, both absolute and normalised: the
// names they share left out and each other name of from a .. of its own.
void relative(const char *from, const char *to, char *out)
{
    std::size_t common = 0;
    for (std::size_t i = 0;; i++) {
        const bool end_from = from[i] == '\0' || from[i] == '/';
        const bool end_to = to[i] == '\0' || to[i] == '/';
        if (end_from && end_to) {
            common = i;
            if (from[i] == '\0' || to[i] == '\0') {
                break;
            }
        }
        if (from[i] != to[i]) {
            break;
        }
    }
    out[0] = '\0';
    for (const char *p = from + common; *p != '\0'; p++) {
        if (*p == '/' && p[1] != '\0') {
            std::strcat(out, "../");
        }
    }
    const char *rest = to + common;
    std::strcat(out, rest[0] == '/' ? rest + 1 : rest);
}

// The first twelve hexadecimal digits of the SHA-256 of a text.
void short_hash(const char *text, char out[13])
{
    sha256 s;
    char hex[65];
    sha256_start(&s);
    sha256_add(&s, text, std::strlen(text));
    sha256_hex(&s, hex);
    std::memcpy(out, hex, 12);
    out[12] = '\0';
}

array arrays[max_files];
std::size_t array_count;

// A table's file as its symbol names it, for maps and nm: _, the last 32
// letters, digits and underscores of its path (others become _), _, and
// the first 12 hexadecimal digits of the SHA-256 of its path, which keep
// two paths apart.
void readable_suffix(const char *path, char out[64])
{
    const std::size_t n = std::strlen(path);
    const char *p = n > 32 ? path + n - 32 : path;
    char *q = out;
    *q++ = '_';
    for (; *p != '\0'; p++) {
        const bool plain = (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') ||
                           (*p >= '0' && *p <= '9') || *p == '_';
        *q++ = plain ? *p : '_';
    }
    *q++ = '_';
    char hash[13];
    short_hash(path, hash);
    std::memcpy(q, hash, 13);
}

// The names made along the run (a table's files' full names, the includes
// of headers, the copies of the assembler's files), one after the other.
char name_pool[16 << 20]; // the message of too many names says 16 MiB
std::size_t name_pool_used;

char *keep_name(const char *name)
{
    const std::size_t n = std::strlen(name) + 1;
    if (n > sizeof name_pool - name_pool_used) {
        fatal("the names of the files take more than 16 MiB\n");
    }
    char *p = name_pool + name_pool_used;
    std::memcpy(p, name, n);
    name_pool_used += n;
    return p;
}

char *pool_path(const char *file)
{
    static char whole[path_max];
    full(file, whole);
    return keep_name(whole);
}

void set_link(char *out, const char *prefix, const char *name, const char *suffix)
{
    if (std::snprintf(out, sizeof(array::link), "%s%s%s", prefix, name, suffix) >=
        static_cast<int>(sizeof(array::link))) {
        fatal("the link name ", prefix, name, suffix, " is too long\n");
    }
}

// The identities of the inputs, sorted, so that an output is compared with
// every one of them by identity, whatever names lead to it.
file_id input_ids[max_files];
std::size_t input_id_count;

bool id_less(const file_id &a, const file_id &b)
{
    return a.volume != b.volume ? a.volume < b.volume : a.index < b.index;
}

int by_id(const void *a, const void *b)
{
    const auto &x = *static_cast<const file_id *>(a);
    const auto &y = *static_cast<const file_id *>(b);
    return id_less(x, y) ? -1 : id_less(y, x) ? 1 : 0;
}

// Reads in to its end, sets hex to the SHA-256 of its bytes and returns
// their count, writing them to copy as well where it is set; -1 if a read
// failed. Writes to copy are checked by its commit.
std::int64_t digest_of(std::FILE *in, char hex[65], std::FILE *copy)
{
    static unsigned char buf[64 * 1024];
    sha256 s;
    sha256_start(&s);
    std::int64_t size = 0;
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        sha256_add(&s, buf, n);
        if (copy != nullptr) {
            std::fwrite(buf, 1, n, copy);
        }
        size += static_cast<std::int64_t>(n);
    }
    sha256_hex(&s, hex);
    return std::ferror(in) ? -1 : size;
}

// The file's digest and length, read through once, and its size before
// compression where it is a gzip stream. f stays open for the caller where
// keep is set and holds none yet.
void measure(array *a, bool digest, std::FILE **keep)
{
    std::FILE *f = std::fopen(a->file, "rb");
    if (f == nullptr || is_directory(f)) {
        fatal("cannot read ", a->file, "\n");
    }
    input_ids[input_id_count++] = stream_identity(f);
    a->size = 0;
    if (digest) {
        a->size = digest_of(f, a->digest, nullptr);
    } else if (std::fseek(f, 0, SEEK_END) == 0) {
        a->size = static_cast<std::int64_t>(ftello(f));
    }
    if (std::ferror(f) || a->size < 0) {
        fatal("cannot read ", a->file, "\n");
    }
    // A gzip stream keeps its data's size, modulo 2^32, in its last four
    // bytes, least significant first.
    if (a->gzip) {
        unsigned char head[2] = {0, 0};
        unsigned char tail[4];
        const bool read = std::fseek(f, 0, SEEK_SET) == 0 && std::fread(head, 1, 2, f) == 2 &&
                          std::fseek(f, -4, SEEK_END) == 0 && std::fread(tail, 1, 4, f) == 4;
        if (!read || head[0] != 0x1f || head[1] != 0x8b || a->size < 18) {
            fatal(a->file, " is not a gzip stream\n");
        }
        a->original = static_cast<std::int64_t>(tail[0]) | static_cast<std::int64_t>(tail[1]) << 8 |
                      static_cast<std::int64_t>(tail[2]) << 16 |
                      static_cast<std::int64_t>(tail[3]) << 24;
    }
    if (keep != nullptr && *keep == nullptr) {
        *keep = f;
    } else {
        std::fclose(f);
    }
}

int by_text(const void *a, const void *b)
{
    return std::strcmp(*static_cast<const char *const *>(a), *static_cast<const char *const *>(b));
}

// The first length characters of text, as a key for a sorted list of names.
struct name_key {
    const char *text;
    std::size_t length;
};

int by_key(const void *a, const void *b)
{
    const name_key *key = static_cast<const name_key *>(a);
    const char *name = *static_cast<const char *const *>(b);
    const int order = std::strncmp(key->text, name, key->length);
    return order != 0 ? order : (name[key->length] == '\0' ? 0 : -1);
}

int by_path(const void *a, const void *b)
{
    return std::strcmp(static_cast<const array *>(a)->path, static_cast<const array *>(b)->path);
}

// The files the run writes: each output's name as given and in full, and
// the first input, held open so that the write of an output refuses it
// even if a name is changed to lead to it meanwhile.
struct output {
    const char *given;
    const char *whole;
};
output outputs[max_files + 3];
std::size_t output_count;
std::FILE *guard;

void add_output(const char *name)
{
    outputs[output_count++] = {name, pool_path(name)};
}

int by_whole(const void *a, const void *b)
{
    return std::strcmp(static_cast<const output *>(a)->whole,
                       static_cast<const output *>(b)->whole);
}

// Refuses an output (those added, and the stamp) that is an input, by
// identity, another output of the run, or a file that is not a regular
// one: such a file (a FIFO, a terminal) would be opened to compare its text
// and block, or be read.
void check_outputs(const char *stamp)
{
    if (stamp != nullptr) {
        add_output(stamp);
    }
    std::qsort(input_ids, input_id_count, sizeof input_ids[0], by_id);
    static file_id ids[max_files + 3];
    for (std::size_t i = 0; i < output_count; i++) {
        const output &o = outputs[i];
        ids[i] = file_identity(o.given);
        if (ids[i].kind == 2) {
            fatal(o.given, " is not a regular file\n");
        }
        if (ids[i].kind == 1 && std::bsearch(&ids[i], input_ids, input_id_count,
                                             sizeof input_ids[0], by_id) != nullptr) {
            fatal("the output ", o.given, " is one of the inputs\n");
        }
        for (std::size_t j = 0; j < i && ids[i].kind == 1; j++) {
            if (ids[j].kind == 1 && !id_less(ids[i], ids[j]) && !id_less(ids[j], ids[i])) {
                fatal(outputs[j].given, " and ", o.given, " are the same file\n");
            }
        }
    }
    // Outputs that are not there yet, by their full names.
    static output sorted[max_files + 3];
    std::memcpy(sorted, outputs, output_count * sizeof outputs[0]);
    std::qsort(sorted, output_count, sizeof sorted[0], by_whole);
    for (std::size_t i = 1; i < output_count; i++) {
        if (std::strcmp(sorted[i - 1].whole, sorted[i].whole) == 0) {
            fatal(sorted[i - 1].given, " and ", sorted[i].given, " are the same file\n");
        }
    }
}

// Writes the file path with the text that make() gives, unless the file
// already holds that text, so that its time changes only with its text.
template <typename F> void write_if_changed(const char *path, F make)
{
    sha256 want;
    sha256_start(&want);
    sink digest = {nullptr, &want};
    if (!make(&digest)) {
        fatal("cannot read the files of ", path, "\n");
    }
    char want_hex[65];
    sha256_hex(&want, want_hex);
    if (std::FILE *old = std::fopen(path, "rb")) {
        char have_hex[65];
        const bool read = digest_of(old, have_hex, nullptr) >= 0;
        std::fclose(old);
        if (read && std::strcmp(want_hex, have_hex) == 0) {
            return;
        }
    }
    if (!make_parents(path)) {
        fatal("cannot make the folder of ", path, "\n");
    }
    const char *error = nullptr;
    std::FILE *out = dest_open(path, guard, &error);
    if (out == nullptr) {
        fatal("cannot write ", path, "\n");
    }
    sink file = {out, nullptr};
    if (!make(&file)) {
        fatal("cannot read the files of ", path, "\n");
    }
    if (!dest_commit(out)) {
        fatal(dest_taken() ? "another run replaced " : "cannot write ", path, "\n");
    }
}

// The folder of a unit's content-addressed copies of its assembler's
// files, and the digests it keeps there.
char blob_dir[path_max + 8];
const char *kept_digests[max_files];
std::size_t kept_count;

// A name that a run makes in the folder: a digest, or the temporary of
// one that a killed run left ("<digest>.hexloom-tmp-XXXXXX").
bool is_copy_name(const char *name)
{
    for (int i = 0; i < 64; i++) {
        if (std::strchr("0123456789abcdef", name[i]) == nullptr || name[i] == '\0') {
            return false;
        }
    }
    return name[64] == '\0' || std::strncmp(name + 64, ".hexloom-tmp-", 13) == 0;
}

// Kept: the copies this unit names, and whatever no run made, such as a
// file of the user's that happens to be there (an input, even).
bool is_kept(const char *name)
{
    if (!is_copy_name(name)) {
        return true;
    }
    for (std::size_t i = 0; i < kept_count; i++) {
        if (std::strcmp(kept_digests[i], name) == 0) {
            return true;
        }
    }
    return false;
}

// Makes the copy of an assembler's file that its unit names, <unit>.blobs/
// <its SHA-256>, where there is none: the name is the bytes', so a copy of
// that name holds them, and a compile that runs elsewhere finds these bytes
// or nothing. The copy's digest is checked as it is written, so that a
// file changed since it was measured stops the run rather than lie.
void make_blob(array *a)
{
    static char name[path_max + 80];
    std::snprintf(name, sizeof name, "%s/%s", blob_dir, a->digest);
    a->blob = keep_name(name);
    kept_digests[kept_count++] = a->digest;
    // A copy of that name and size holds these bytes: it was renamed into
    // place whole, after its digest was checked. One of another size (cut
    // short by a crash before its blocks reached the disk) is made again.
    const file_id there = file_identity(a->blob);
    if (there.kind == 1 && there.size == a->size) {
        return;
    }
    std::FILE *in = std::fopen(a->file, "rb");
    if (in == nullptr) {
        fatal("cannot read ", a->file, "\n");
    }
    if (!make_parents(a->blob)) {
        fatal("cannot make the folder of ", a->blob, "\n");
    }
    const char *error = nullptr;
    std::FILE *out = dest_open(a->blob, in, &error);
    if (out == nullptr) {
        fatal("cannot write ", a->blob, "\n");
    }
    char hex[65];
    const bool read = digest_of(in, hex, out) >= 0;
    std::fclose(in);
    if (!read) {
        fatal("cannot read ", a->file, "\n");
    }
    if (std::strcmp(hex, a->digest) != 0) {
        fatal(a->file, " changed while hexloom-embed read it\n");
    }
    if (!dest_commit(out)) {
        fatal(dest_taken() ? "another run replaced " : "cannot write ", a->blob, "\n");
    }
}

// The words of a compile command, as --compiler gives them.
constexpr std::size_t max_words = 64;
const char *words[max_words];
std::size_t word_count;

void split_words(const char *text)
{
    static char copy[8192];
    if (std::strlen(text) >= sizeof copy) {
        fatal("--compiler '", text, "' is too long\n");
    }
    std::strcpy(copy, text);
    for (char *w = std::strtok(copy, " \t"); w != nullptr && word_count < max_words;
         w = std::strtok(nullptr, " \t")) {
        words[word_count++] = w;
    }
}

bool is_script(const char *path)
{
    std::FILE *f = std::fopen(path, "rb");
    char head[2] = {0, 0};
    const bool read = f != nullptr && std::fread(head, 1, 2, f) == 2;
    if (f != nullptr) {
        std::fclose(f);
    }
    return !read || (head[0] == '#' && head[1] == '!');
}

// True if ccache would hand its compiles to another command.
bool ccache_hands_on(const char *ccache)
{
    const char *prefix = std::getenv("CCACHE_PREFIX");
    if (prefix != nullptr && prefix[0] != '\0') {
        return true;
    }
    static char setting[4096];
    return !command_output(ccache, "--get-config prefix_command", setting, sizeof setting) ||
           setting[0] != '\0';
}

// True if the compile that the words run is shown to run on this machine:
// by a compiler that compiles where it runs, alone or behind a cache that
// runs it here. Anything else (a distributed compiler, a wrapper of a name
// nothing knows, a script) may compile elsewhere, where a file read by its
// path may hold other bytes.
bool compiles_here()
{
    static char program[path_max];
    static char name[256];
    if (word_count == 0 || !program_file(words[0], 0, program, sizeof program)) {
        return false;
    }
    program_name(program, name, sizeof name);
    if (local_cache(name)) {
        static char cache[256];
        std::strcpy(cache, name);
        if (std::strcmp(cache, "ccache") == 0 && ccache_hands_on(program)) {
            return false;
        }
        // Called by its own name, the cache runs the next word; called by a
        // compiler's (a masquerade folder), the next program of that name
        // on the PATH that is not the cache.
        static char called[256];
        program_name(words[0], called, sizeof called);
        const char *next = nullptr;
        if (local_cache(called)) {
            for (std::size_t i = 1; i < word_count && next == nullptr; i++) {
                next = words[i][0] != '-' ? words[i] : nullptr;
            }
        } else {
            const char *slash = std::strrchr(words[0], '/');
            next = slash == nullptr ? words[0] : slash + 1;
        }
        bool found = false;
        for (int nth = 0; next != nullptr && !found; nth++) {
            if (!program_file(next, nth, program, sizeof program)) {
                return false;
            }
            program_name(program, name, sizeof name);
            found = std::strcmp(name, cache) != 0;
        }
        if (!found) {
            return false;
        }
    }
    return local_compiler(name) && !is_script(program);
}

// The method that auto stands for: the assembler where the compile is shown
// to run here and AddressSanitizer, which guards only arrays that C
// defines, is not on; the bytes as C everywhere else.
method automatic_method(const options &o)
{
    if (o.compiler == nullptr) {
        return method::fragment;
    }
    split_words(o.compiler);
    for (std::size_t i = 0; i < word_count; i++) {
        // GCC's and Clang's spelling, and cl.exe's and clang-cl's.
        if ((std::strncmp(words[i], "-fsanitize=", 11) == 0 ||
             std::strncmp(words[i], "/fsanitize=", 11) == 0) &&
            std::strstr(words[i] + 11, "address") != nullptr) {
            return method::fragment;
        }
    }
    return compiles_here() ? method::assembler : method::fragment;
}

// The array's options, and its method decided.
void set_file_options(array *a, const file_options &f, const options &o)
{
    static bool decided = false;
    static method automatic = method::fragment;
    if (f.how == method::automatic && !decided) {
        automatic = automatic_method(o);
        decided = true;
    }
    a->how = f.how == method::automatic ? automatic : f.how;
    a->align = f.align;
    a->nul = f.nul;
    a->section = f.section;
    a->gzip = f.gzip;
    if (a->how == method::directive && !directive_names(a->path)) {
        fatal("#embed <...> cannot name '", a->path, "': use --method assembler or fragment\n");
    }
}

// The link names' prefix: the one given, or one from the unit's name.
const char *link_prefix(const options &o, const char *unit)
{
    static char prefix[256];
    if (o.prefix != nullptr) {
        const char *p = o.prefix;
        const bool identifier =
            std::strspn(p, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                           "_0123456789") == std::strlen(p) &&
            !(p[0] >= '0' && p[0] <= '9');
        if (std::strlen(p) >= sizeof prefix || !identifier) {
            fatal("the prefix '", p, "' is not the start of a C identifier\n");
        }
        std::strcpy(prefix, p);
    } else {
        char hash[13];
        short_hash(unit, hash);
        std::snprintf(prefix, sizeof prefix, "hexloom_%s_", hash);
    }
    return prefix;
}

// The include of a header from the unit's folder.
const char *include_of(const char *header, const char *unit_dir)
{
    static char whole[path_max];
    static char rel[path_max];
    full(header, whole);
    relative(unit_dir, whole, rel);
    return keep_name(rel);
}

// Writes the COFF object that holds the arrays of u, which are all of
// one machine (the object has one) and no table's rows (which are C).
void write_object_file(const char *unit, unit_spec *u)
{
    for (std::size_t i = 0; i < u->count; i++) {
        const array &a = u->arrays[i];
        if (a.how != u->arrays[0].how) {
            fatal("a COFF object holds the files of one --method coff-...: ", a.file, "\n");
        }
        if (a.align > 8192) {
            char align[24];
            std::snprintf(align, sizeof align, "%lu", a.align);
            fatal("--align ", align, " is more than COFF objects take (8192)\n");
        }
        if (a.size >= 0xffffffffLL) {
            fatal(a.file, " is too large for a COFF section\n");
        }
    }
    if (u->rows != nullptr) {
        fatal("a table's rows are C: --method coff-... is for --arrays-only\n");
    }
    // Two sections a file, of the 65279 that an object may have.
    if (u->count > 32639) {
        fatal("a COFF object holds 32639 files at most\n");
    }
    write_if_changed(unit, [&](sink *out) { return write_coff(out, u); });
}

// Sets up the assembler's copies of the unit's arrays, writes the unit,
// and removes the copies it no longer names.
void write_unit_file(const char *unit, unit_spec *u)
{
    static char whole[path_max];
    full(unit, whole);
    if (std::strlen(whole) + 7 > path_max) {
        fatal("the name ", unit, " is too long\n");
    }
    std::strcpy(blob_dir, whole);
    std::strcat(blob_dir, ".blobs");
    // Runs on one unit take turns from its copies to its last file, so that
    // none removes a copy that another's unit names, or its temporary.
    bool assembly = false;
    for (std::size_t i = 0; i < u->count; i++) {
        assembly = assembly || u->arrays[i].how == method::assembler;
    }
    if (assembly || file_identity(blob_dir).kind == 2) {
        static char lock[path_max + 16];
        std::snprintf(lock, sizeof lock, "%s/lock", blob_dir);
        if (!make_parents(lock) || !hold_turn(lock)) {
            fatal("cannot write ", lock, "\n");
        }
    }
    bool object = false;
    for (std::size_t i = 0; i < u->count; i++) {
        object = object || in_coff(u->arrays[i]);
    }
    for (std::size_t i = 0; i < u->count; i++) {
        if (u->arrays[i].how == method::assembler) {
            make_blob(&u->arrays[i]);
        }
    }
    if (object) {
        write_object_file(unit, u);
        if (!prune_folder(blob_dir, is_kept)) {
            fatal("cannot remove the old copies in ", blob_dir, "\n");
        }
        return;
    }
    // The unit's digest: the digests of the files whose bytes it embeds.
    sha256 key;
    sha256_start(&key);
    for (std::size_t i = 0; i < u->count; i++) {
        sha256_add(&key, u->arrays[i].digest, 64);
    }
    static char key_hex[65];
    sha256_hex(&key, key_hex);
    u->key = key_hex;
    write_if_changed(unit, [&](sink *out) { return write_unit(out, u); });
    if (!prune_folder(blob_dir, is_kept)) {
        fatal("cannot remove the old copies in ", blob_dir, "\n");
    }
}

// Checks that an option that says how a file is embedded is followed by a
// file, the operand at last_file.
void check_options_used(std::size_t last_file)
{
    if (last_file_option != nullptr && last_file_option_at > last_file) {
        fatal(last_file_option, " holds for no file after it\n");
    }
}

// UNIT NAME FILE HEADER...: the embeds, in one unit.
void embeds(const options &o)
{
    if (o.arrays_only || o.rows_only) {
        fatal("--arrays-only and --rows-only are for tables\n");
    }
    if (operand_count < 4 || (operand_count - 1) % 3 != 0) {
        fatal(operand_count < 4 ? "too few operands\n"
                                : "the operands are not UNIT and "
                                  "NAME FILE HEADER triples\n",
              usage);
    }
    for (std::size_t i = 0; i < operand_count; i++) {
        if (operands[i].as != nullptr) {
            fatal("--as ", operands[i].as, " is for the files of a table\n");
        }
    }
    const char *unit = operands[0].text;
    const char *prefix = link_prefix(o, unit);
    static char full_unit[path_max], unit_dir[path_max];
    full(unit, full_unit);
    parent_of(full_unit, unit_dir);
    array_count = (operand_count - 1) / 3;
    check_options_used(3 * array_count - 1);
    add_output(unit);
    for (std::size_t i = 0; i < array_count; i++) {
        array *a = &arrays[i];
        const char *name = operands[1 + 3 * i].text;
        const operand &file = operands[2 + 3 * i];
        check_name(name);
        a->name = name;
        a->file = file.text;
        const char *slash = std::strrchr(file.text, '/');
        a->path = slash == nullptr ? file.text : slash + 1;
        set_link(a->link, prefix, name, "");
        set_link(a->size_link, prefix, name, "_size");
        set_link(a->original_link, prefix, name, "_original_size");
        a->include = include_of(operands[3 + 3 * i].text, unit_dir);
        set_file_options(a, file.file, o);
        add_output(operands[3 + 3 * i].text);
    }
    static const char *names[max_files];
    for (std::size_t i = 0; i < array_count; i++) {
        names[i] = arrays[i].name;
    }
    std::qsort(names, array_count, sizeof names[0], by_text);
    for (std::size_t i = 1; i < array_count; i++) {
        if (std::strcmp(names[i - 1], names[i]) == 0) {
            fatal("the name '", names[i], "' is given twice\n");
        }
    }
    // Each embed also defines NAME_size, and NAME_original_size where it is
    // a gzip stream, so a name that is another's with such an end would be
    // defined twice.
    for (std::size_t j = 0; j < array_count; j++) {
        for (const char *end : {"_size", "_original_size"}) {
            const name_key key = {names[j], std::strlen(names[j]) - std::strlen(end)};
            if (key.length >= std::strlen(names[j]) ||
                std::strcmp(names[j] + key.length, end) != 0) {
                continue;
            }
            const void *hit = std::bsearch(&key, names, array_count, sizeof names[0], by_key);
            const char *base = hit == nullptr ? nullptr : *static_cast<const char *const *>(hit);
            for (std::size_t i = 0; base != nullptr && i < array_count; i++) {
                if (arrays[i].name == base && (end[1] == 's' || arrays[i].gzip)) {
                    fatal("the name '", names[j], "' is also defined by the embed '", base, "'\n");
                }
            }
        }
    }
    for (std::size_t i = 0; i < array_count; i++) {
        measure(&arrays[i], true, &guard);
    }
    check_outputs(o.stamp);

    unit_spec u = {};
    u.hidden = !o.visible;
    u.arrays = arrays;
    u.count = array_count;
    write_unit_file(unit, &u);
    for (std::size_t i = 0; i < array_count; i++) {
        write_if_changed(operands[3 + 3 * i].text, [&](sink *out) {
            write_embed_header(out, &arrays[i], !o.visible);
            return true;
        });
    }
}

// --table NAME UNIT [HEADER] FILE...: a table, or its arrays or its rows
// alone, so that a large table is compiled in several units.
void table(const options &o)
{
    const char *name = o.table;
    check_name(name);
    if (o.arrays_only && o.rows_only) {
        fatal("--arrays-only and --rows-only exclude each other\n");
    }
    const std::size_t fixed = o.arrays_only ? 1 : 2;
    if (operand_count <= fixed) {
        fatal("too few operands\n", usage);
    }
    const char *unit = operands[0].text;
    const char *header = o.arrays_only ? nullptr : operands[1].text;
    const char *prefix = link_prefix(o, unit);
    static char full_unit[path_max], unit_dir[path_max], base[path_max];
    full(unit, full_unit);
    parent_of(full_unit, unit_dir);
    full(o.base, base);
    const std::size_t base_len = std::strlen(base);
    array_count = operand_count - fixed;
    check_options_used(operand_count - 1);
    add_output(unit);
    if (header != nullptr) {
        add_output(header);
    }
    for (std::size_t i = 0; i < array_count; i++) {
        array *a = &arrays[i];
        const operand &file = operands[fixed + i];
        a->name = nullptr;
        a->file = file.text;
        if (file.as != nullptr) {
            a->path = file.as;
            if (a->path[0] == '\0') {
                fatal("--as '' is no path\n");
            }
        } else {
            const char *p = pool_path(a->file);
            if (std::strncmp(p, base, base_len) != 0 ||
                (p[base_len] != '/' && base[base_len - 1] != '/') || p[base_len] == '\0') {
                fatal(a->file, " is not a file under ", o.base, "\n");
            }
            a->path = p + base_len + (p[base_len] == '/' ? 1 : 0);
        }
        char suffix[64];
        readable_suffix(a->path, suffix);
        set_link(a->link, prefix, name, suffix);
        a->size_link[0] = '\0';
        a->include = nullptr;
        set_file_options(a, file.file, o);
        // Each file of a table is also a string.
        a->nul = true;
        measure(a, !o.rows_only, &guard);
    }
    // The table's own objects go to the section of its first file.
    const char *table_section = array_count > 0 ? arrays[0].section : nullptr;
    std::qsort(arrays, array_count, sizeof arrays[0], by_path);
    for (std::size_t i = 1; i < array_count; i++) {
        if (std::strcmp(arrays[i - 1].path, arrays[i].path) == 0) {
            fatal("two files have the path '", arrays[i].path, "' in the table ", name, "\n");
        }
    }
    check_outputs(o.stamp);

    unit_spec u = {};
    u.hidden = !o.visible;
    u.table = name;
    static char table_link[320], count_link[320], find_link[320];
    set_link(table_link, prefix, name, "");
    set_link(count_link, prefix, name, "_count");
    set_link(find_link, prefix, name, "_find");
    u.table_link = table_link;
    u.count_link = count_link;
    u.find_link = find_link;
    u.section = table_section;
    if (header != nullptr) {
        u.include = include_of(header, unit_dir);
    }
    if (!o.arrays_only) {
        u.rows = arrays;
        u.row_count = array_count;
    }
    if (!o.rows_only) {
        u.arrays = arrays;
        u.count = array_count;
    }
    write_unit_file(unit, &u);
    if (header != nullptr) {
        write_if_changed(header, [&](sink *out) {
            write_table_header(out, &u);
            return true;
        });
    }
}

} // namespace

int main(int argc, char **argv)
{
    prepare_process();
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '@') {
            read_arg_file(argv[i] + 1);
        } else {
            add_arg(argv[i]);
        }
    }
    options o;
    parse(&o);
    if (o.table != nullptr) {
        table(o);
    } else {
        embeds(o);
    }
    if (guard != nullptr) {
        std::fclose(guard);
    }
    if (o.stamp != nullptr) {
        std::FILE *f = std::fopen(o.stamp, "wb");
        if (f == nullptr || std::fclose(f) != 0) {
            fatal("cannot write ", o.stamp, "\n");
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        fatal("cannot write standard output\n");
    }
    return 0;
}
