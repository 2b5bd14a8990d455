// hexloom-embed: writes the C units and headers that embed files in a
// program, for any build system; the CMake functions and the Meson and Make
// recipes run it at build time.
//
//   hexloom-embed [OPTION]... NAME FILE UNIT HEADER
//   hexloom-embed --embeds [OPTION]... UNIT NAME FILE HEADER...
//   hexloom-embed --table [OPTION]... NAME UNIT HEADER [--as PATH] FILE...
//
// The first form embeds FILE as the array NAME and its size NAME_size,
// declared in HEADER and defined in UNIT; the second embeds many files so,
// in one unit, each with a header of its own; the third makes the table
// NAME of the files, searched by path, declared in HEADER (and the type of
// its rows in hexloom_file.h beside it). An option that says how a file is
// embedded (--method, --align, --nul, --section, --gzip) holds for the
// files after it, or for all where it comes after them. A file is written only when its text
// changes, so that a build compiles again only what an edit changed. The
// manual page's companion, docs/build-systems.md, lists the options.
#include "embed_text.h"
#include "platform.h"
#include "sha256.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace
{

constexpr char usage[] =
    "usage: hexloom-embed [OPTION]... NAME FILE UNIT HEADER\n"
    "       hexloom-embed --embeds [OPTION]... UNIT NAME FILE HEADER...\n"
    "       hexloom-embed --table [OPTION]... NAME UNIT HEADER [--as PATH] FILE...\n"
    "options: --method auto|assembler|directive|fragment, --align N|--no-align,\n"
    "         --nul|--no-nul, --section NAME|--no-section, --gzip|--no-gzip, --visible,\n"
    "         --prefix P, --base DIR, --incbin-macros, --arrays-only, --rows-only,\n"
    "         --stamp FILE, @FILE (arguments, one a line)\n";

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
    start[n] = '\0';
    arg_used += n + 1;
    // One argument a line; a last line needs no line end.
    char *line = start;
    for (char *p = start; p != start + n; p++) {
        if (*p == '\n') {
            *p = '\0';
            add_arg(line);
            line = p + 1;
        }
    }
    if (line != start + n) {
        add_arg(line);
    }
}

// How one file is embedded, and which of it the command line has said.
struct file_options {
    method how = method::automatic;
    unsigned long align = 0;
    bool nul = false;
    const char *section = nullptr;
    bool gzip = false;
    unsigned given = 0; // a bit for each of the five, in that order
};

// What the command line asks for: of the files, as at its end.
struct options {
    bool table = false;
    bool embeds = false;
    bool arrays_only = false;
    bool rows_only = false;
    file_options file;
    bool visible = false;
    bool incbin_macros = false;
    const char *prefix = nullptr;
    const char *base = ".";
    const char *stamp = nullptr;
};

// An operand, with the path in the table that --as gave it and the file
// options in force where it stands.
struct operand {
    const char *text;
    const char *as;
    file_options file;
};

// The file options of an operand: those given before it, and for the
// others those of the whole line.
file_options options_of(const operand &o, const file_options &last)
{
    file_options f = o.file;
    f.how = (f.given & 1) != 0 ? f.how : last.how;
    f.align = (f.given & 2) != 0 ? f.align : last.align;
    f.nul = (f.given & 4) != 0 ? f.nul : last.nul;
    f.section = (f.given & 8) != 0 ? f.section : last.section;
    f.gzip = (f.given & 16) != 0 ? f.gzip : last.gzip;
    return f;
}

constexpr std::size_t max_files = 1 << 16;
static_assert(max_files == 65536, "the message of too many files names the limit");
operand operands[max_files + 4];
std::size_t operand_count;

method method_named(const char *name)
{
    const char *names[] = {"auto", "assembler", "directive", "fragment"};
    const method methods[] = {method::automatic, method::assembler, method::directive,
                              method::fragment};
    for (int i = 0; i < 4; i++) {
        if (std::strcmp(name, names[i]) == 0) {
            return methods[i];
        }
    }
    fatal("no method '", name, "': auto, assembler, directive or fragment\n");
}

const char *value_of(std::size_t *i)
{
    if (*i + 1 >= arg_count) {
        fatal(args[*i], " needs a value\n", usage);
    }
    return args[++*i];
}

void parse(options *o)
{
    const char *as = nullptr;
    bool only_operands = false;
    for (std::size_t i = 0; i < arg_count; i++) {
        const char *a = args[i];
        if (only_operands || a[0] != '-' || a[1] != '-') {
            if (operand_count == sizeof operands / sizeof operands[0]) {
                fatal("more than 65536 files\n");
            }
            operands[operand_count++] = {a, as, o->file};
            as = nullptr;
        } else if (std::strcmp(a, "--") == 0) {
            only_operands = true;
        } else if (std::strcmp(a, "--table") == 0) {
            o->table = true;
        } else if (std::strcmp(a, "--embeds") == 0) {
            o->embeds = true;
        } else if (std::strcmp(a, "--arrays-only") == 0) {
            o->arrays_only = true;
        } else if (std::strcmp(a, "--rows-only") == 0) {
            o->rows_only = true;
        } else if (std::strcmp(a, "--nul") == 0 || std::strcmp(a, "--no-nul") == 0) {
            o->file.nul = a[2] != 'n' || a[3] != 'o';
            o->file.given |= 4;
        } else if (std::strcmp(a, "--no-align") == 0) {
            o->file.align = 0;
            o->file.given |= 2;
        } else if (std::strcmp(a, "--no-section") == 0) {
            o->file.section = nullptr;
            o->file.given |= 8;
        } else if (std::strcmp(a, "--visible") == 0) {
            o->visible = true;
        } else if (std::strcmp(a, "--incbin-macros") == 0) {
            o->incbin_macros = true;
        } else if (std::strcmp(a, "--gzip") == 0 || std::strcmp(a, "--no-gzip") == 0) {
            o->file.gzip = a[2] != 'n';
            o->file.given |= 16;
        } else if (std::strcmp(a, "--section") == 0) {
            o->file.section = value_of(&i);
            o->file.given |= 8;
            if (o->file.section[0] == '\0' ||
                std::strpbrk(o->file.section, "\"\\ \t\n\r,") != nullptr) {
                fatal("--section '", o->file.section, "' is not a section's name\n");
            }
        } else if (std::strcmp(a, "--method") == 0) {
            o->file.how = method_named(value_of(&i));
            o->file.given |= 1;
        } else if (std::strcmp(a, "--prefix") == 0) {
            o->prefix = value_of(&i);
        } else if (std::strcmp(a, "--base") == 0) {
            o->base = value_of(&i);
        } else if (std::strcmp(a, "--stamp") == 0) {
            o->stamp = value_of(&i);
        } else if (std::strcmp(a, "--as") == 0) {
            as = value_of(&i);
        } else if (std::strcmp(a, "--align") == 0) {
            const char *n = value_of(&i);
            char *end = nullptr;
            o->file.align = std::strtoul(n, &end, 10);
            o->file.given |= 2;
            if (*n < '1' || *n > '9' || *end != '\0' ||
                (o->file.align & (o->file.align - 1)) != 0 || o->file.align > (1UL << 28)) {
                fatal("--align ", n, " is not a power of two from 1 to 268435456\n");
            }
        } else {
            fatal("unknown option ", a, "\n", usage);
        }
    }
    if (as != nullptr) {
        fatal("--as ", as, " names no file after it\n");
    }
}

bool is_identifier(const char *s)
{
    if (!((*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z') || *s == '_')) {
        return false;
    }
    for (; *s != '\0'; s++) {
        if (!((*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z') || (*s >= '0' && *s <= '9') ||
              *s == '_')) {
            return false;
        }
    }
    return true;
}

// The lexical form of an absolute path: no empty, . or .. names.
constexpr std::size_t path_max = 4096;

void normalize(char *path)
{
    // The root: /, //, or a drive's C:/.
    char *root = path;
    if (root[0] != '\0' && root[1] == ':') {
        root += 2;
    }
    while (*root == '/' && root - path < 2) {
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
// of headers), one after the other.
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

// The file's digest and length, read through once, and its size before
// compression where it is a gzip stream. f stays open for the caller where
// keep is set and holds none yet.
void measure(array *a, bool digest, bool gzip, std::FILE **keep)
{
    std::FILE *f = std::fopen(a->file, "rb");
    if (f == nullptr || is_directory(f)) {
        fatal("cannot read ", a->file, "\n");
    }
    a->size = 0;
    if (digest) {
        static unsigned char buf[64 * 1024];
        sha256 s;
        sha256_start(&s);
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            sha256_add(&s, buf, n);
            a->size += static_cast<std::int64_t>(n);
        }
        sha256_hex(&s, a->digest);
    } else if (std::fseek(f, 0, SEEK_END) == 0) {
        a->size = static_cast<std::int64_t>(ftello(f));
    }
    if (std::ferror(f) || a->size < 0) {
        fatal("cannot read ", a->file, "\n");
    }
    // A gzip stream keeps its data's size, modulo 2^32, in its last four
    // bytes, least significant first.
    if (gzip) {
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

// A name that #embed <...> can write: a header name has no escapes, ends at
// > and, before C++17, has its trigraphs replaced.
bool directive_names(const char *name)
{
    return std::strpbrk(name, "\"\\>\n\r") == nullptr && std::strstr(name, "??") == nullptr;
}

int by_path(const void *a, const void *b)
{
    return std::strcmp(static_cast<const array *>(a)->path, static_cast<const array *>(b)->path);
}

// Writes the file path with the text that make() gives, unless the file
// already holds that text, so that its time changes only with its text.
// The input open as in guards against a name that is one of the inputs.
template <typename F> void write_if_changed(const char *path, std::FILE *in, F make)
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
        static unsigned char buf[64 * 1024];
        sha256 have;
        sha256_start(&have);
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, old)) > 0) {
            sha256_add(&have, buf, n);
        }
        const bool read = !std::ferror(old);
        std::fclose(old);
        char have_hex[65];
        sha256_hex(&have, have_hex);
        if (read && std::strcmp(want_hex, have_hex) == 0) {
            return;
        }
    }
    if (!make_parents(path)) {
        fatal("cannot make the folder of ", path, "\n");
    }
    const char *error = nullptr;
    std::FILE *out = dest_open(path, in, &error);
    if (out == nullptr) {
        fatal("cannot write ", path, "\n");
    }
    sink file = {out, nullptr};
    if (!make(&file)) {
        fatal("cannot read the files of ", path, "\n");
    }
    if (!dest_commit(out)) {
        fatal("cannot write ", path, "\n");
    }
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

// An embed's array: NAME from FILE, declared in HEADER.
void set_up_embed(array *a, const char *name, const char *file, const char *prefix)
{
    if (!is_identifier(name)) {
        fatal("the name '", name, "' is not a C identifier\n");
    }
    a->name = name;
    a->file = file;
    const char *slash = std::strrchr(file, '/');
    a->path = slash == nullptr ? file : slash + 1;
    set_link(a->link, prefix, name, "");
    set_link(a->size_link, prefix, name, "_size");
    set_link(a->original_link, prefix, name, "_original_size");
}

// A table's array: its path in the table, from --as or under base.
void set_up_table_file(array *a, const operand &o, const char *table, const char *base,
                       const char *given_base, const char *prefix)
{
    a->name = nullptr;
    a->file = o.text;
    const std::size_t base_len = std::strlen(base);
    if (o.as != nullptr) {
        a->path = o.as;
    } else {
        const char *p = pool_path(a->file);
        if (std::strncmp(p, base, base_len) != 0 ||
            (p[base_len] != '/' && base[base_len - 1] != '/') || p[base_len] == '\0') {
            fatal(a->file, " is not a file under ", given_base, "\n");
        }
        a->path = p + base_len + (p[base_len] == '/' ? 1 : 0);
    }
    char suffix[64];
    readable_suffix(a->path, suffix);
    set_link(a->link, prefix, table, suffix);
    a->size_link[0] = '\0';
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
    if (o.arrays_only && o.rows_only) {
        fatal("--arrays-only and --rows-only exclude each other\n");
    }
    if (!o.table && (o.arrays_only || o.rows_only)) {
        fatal("--arrays-only and --rows-only are for tables\n");
    }
    if (o.table && o.embeds) {
        fatal("--table and --embeds exclude each other\n");
    }
    // NAME FILE UNIT HEADER; UNIT (NAME FILE HEADER)...; NAME UNIT [HEADER] FILE...
    const std::size_t fixed = o.embeds ? 1 : o.table ? (o.arrays_only ? 2 : 3) : 4;
    const bool too_few = operand_count < fixed + (o.table || o.embeds ? 1 : 0);
    if (too_few || (!o.table && !o.embeds && operand_count != fixed) ||
        (o.embeds && (operand_count - 1) % 3 != 0)) {
        fatal(too_few ? "too few operands\n" : "too many operands\n", usage);
    }
    const char *name = o.embeds ? nullptr : operands[0].text;
    if (name != nullptr && !is_identifier(name)) {
        fatal("the name '", name, "' is not a C identifier\n");
    }
    const char *unit = operands[o.embeds ? 0 : o.table ? 1 : 2].text;
    const char *header = o.embeds || (o.table && o.arrays_only) ? nullptr
                         : o.table                              ? operands[2].text
                                                                : operands[3].text;
    const std::size_t file_count = o.embeds  ? (operand_count - 1) / 3
                                   : o.table ? operand_count - fixed
                                             : 1;

    static char prefix[256];
    if (o.prefix != nullptr) {
        if (std::strlen(o.prefix) >= sizeof prefix ||
            (o.prefix[0] != '\0' && !is_identifier(o.prefix))) {
            fatal("the prefix '", o.prefix, "' is not the start of a C identifier\n");
        }
        std::strcpy(prefix, o.prefix);
    } else {
        char hash[13];
        short_hash(unit, hash);
        std::snprintf(prefix, sizeof prefix, "hexloom_%s_", hash);
    }

    static char full_unit[path_max], unit_dir[path_max], full_header[path_max];
    static char base[path_max];
    full(unit, full_unit);
    parent_of(full_unit, unit_dir);
    full(o.base, base);

    // The arrays, as the command line gives them, so that --incbin-macros
    // numbers them in that order.
    const bool defines = !o.rows_only;
    std::FILE *guard = nullptr;
    for (std::size_t i = 0; i < file_count; i++) {
        array *a = &arrays[i];
        const operand &file = o.embeds  ? operands[2 + 3 * i]
                              : o.table ? operands[fixed + i]
                                        : operands[1];
        if (o.embeds) {
            set_up_embed(a, operands[1 + 3 * i].text, file.text, prefix);
            a->include = include_of(operands[3 + 3 * i].text, unit_dir);
        } else if (o.table) {
            set_up_table_file(a, file, name, base, o.base, prefix);
            a->include = nullptr;
        } else {
            set_up_embed(a, name, file.text, prefix);
            a->include = include_of(header, unit_dir);
        }
        const file_options f = options_of(file, o.file);
        a->how = f.how;
        a->align = f.align;
        a->nul = f.nul || o.table;
        a->section = f.section;
        a->gzip = f.gzip;
        if (a->how == method::directive && !directive_names(a->path)) {
            fatal("#embed <...> cannot name '", a->path, "': use --method assembler or fragment\n");
        }
        // Without macros the assembler names each file by its path as
        // given, which the compile resolves from its working directory.
        static char macros[max_files][40];
        a->incbin = nullptr;
        if (o.incbin_macros) {
            std::snprintf(macros[i], sizeof macros[i], "HEXLOOM_INCBIN_%zu", i);
            a->incbin = macros[i];
        }
        measure(a, defines, a->gzip, &guard);
    }

    unit_spec u = {};
    u.hidden = !o.visible;
    static char table_link[320], count_link[320], find_link[320];
    if (o.table) {
        u.table = name;
        if (header != nullptr) {
            u.include = include_of(header, unit_dir);
        }
        set_link(table_link, prefix, name, "");
        set_link(count_link, prefix, name, "_count");
        set_link(find_link, prefix, name, "_find");
        u.table_link = table_link;
        u.count_link = count_link;
        u.find_link = find_link;
        std::qsort(arrays, file_count, sizeof arrays[0], by_path);
        for (std::size_t i = 1; i < file_count; i++) {
            if (std::strcmp(arrays[i - 1].path, arrays[i].path) == 0) {
                fatal("two files have the path '", arrays[i].path, "' in the table ", name, "\n");
            }
        }
        if (!o.arrays_only) {
            u.rows = arrays;
            u.row_count = file_count;
        }
    }
    if (defines) {
        u.arrays = arrays;
        u.count = file_count;
    }
    // The unit's digest: the digests of the files whose bytes it embeds.
    sha256 key;
    sha256_start(&key);
    for (std::size_t i = 0; i < u.count; i++) {
        sha256_add(&key, u.arrays[i].digest, 64);
    }
    static char key_hex[65];
    sha256_hex(&key, key_hex);
    u.key = key_hex;

    write_if_changed(unit, guard, [&](sink *out) { return write_unit(out, &u); });
    for (std::size_t i = 0; !o.table && i < file_count; i++) {
        write_if_changed(o.embeds ? operands[3 + 3 * i].text : header, guard, [&](sink *out) {
            write_embed_header(out, &arrays[i], !o.visible);
            return true;
        });
    }
    if (o.table && header != nullptr) {
        write_if_changed(header, guard, [&](sink *out) {
            write_table_header(out, &u);
            return true;
        });
        static char type_header[path_max];
        full(header, full_header);
        parent_of(full_header, type_header);
        std::strcat(type_header, "/hexloom_file.h");
        write_if_changed(type_header, guard, [&](sink *out) {
            write_file_type_header(out);
            return true;
        });
    }
    std::fclose(guard);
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
