// hexloom-embed as a process: the units and headers it writes must compile
// under the strict flags of C and C++ projects with each method and hand
// back the files' bytes, in every object format it knows; its refusals are
// exact; and a file it would write the same is left alone.
#include "process.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace
{

const std::string usage =
    "usage: hexloom-embed [OPTION]... UNIT NAME FILE HEADER [[FILE-OPTION]... NAME FILE "
    "HEADER]...\n"
    "       hexloom-embed --table NAME [OPTION]... UNIT HEADER [[FILE-OPTION]... [--as PATH] "
    "FILE]...\n"
    "options: --arrays-only (no HEADER), --rows-only, --base DIR, --prefix P, --visible,\n"
    "         --compiler WORDS, --stamp FILE, @FILE (arguments, one a line), --\n"
    "file options: --method auto|assembler|directive|fragment|coff-x86|coff-x64|coff-arm64,\n"
    "         --align N|--no-align, --nul|--no-nul, --section NAME|--no-section,\n"
    "         --gzip|--no-gzip\n";

// The shipped headers that every unit and header includes.
const std::string shipped = " -I" HEXLOOM_SOURCE_DIR "/include";

Outcome embed(const std::string &dir, std::vector<std::string> args)
{
    Spawn r;
    r.dir = dir;
    r.args = std::move(args);
    return run_command(r);
}

Outcome sh(const std::string &dir, const std::string &script)
{
    Spawn r;
    r.dir = dir;
    return run_argv({"sh", "-c", script}, r);
}

// True if the program is on the PATH; a missing compiler leaves its cases
// out with a notice, unless every suite is required.
bool have(const std::string &program)
{
    const bool there = sh("/", "command -v " + program + " >/dev/null").status == 0;
    const char *all = std::getenv("HEXLOOM_REQUIRE_ALL");
    if (!there && all != nullptr && std::string(all) == "1") {
        ADD_FAILURE() << program << " is needed";
    } else if (!there) {
        std::printf("[ NOTICE ] %s not found: its cases are left out\n", program.c_str());
    }
    return there;
}

std::string hex(const std::string &bytes)
{
    std::string s;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        s += b;
    }
    return s;
}

// The program that prints an embed's bytes, after checking its alignment
// and its final 0.
const char embed_main[] = R"(#include <stdio.h>
#include "hexloom/data.h"
int main(void)
{
    size_t i;
    if (ALIGN != 0 && (unsigned long)(const void *)data % ALIGN != 0)
        return 2;
    if (NUL && data[data_size] != 0)
        return 3;
    for (i = 0; i < data_size; i++)
        printf("%02x", data[i]);
    return 0;
}
)";

struct Unit {
    const char *method;
    const char *compiler;
    std::string flags; // the unit's: the strictest sets of C and C++ projects
};

const char strict_c[] =
    "-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wcast-qual "
    "-Wundef -Wredundant-decls -Werror";
// What only clang has.
const char strict_clang[] = " -Wmissing-variable-declarations -Wcomma -Wextra-semi";
const std::string strict_cxx = "-x c++ -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion "
                               "-Wshadow -Wcast-qual -Wundef -Wold-style-cast "
                               "-Wzero-as-null-pointer-constant -Wredundant-decls -Werror";

// Every method in C and C++ under strict flags, old standards included,
// each with files whose bytes trip compilers up: every byte value, a first
// byte of 0xff (which clang 19's #embed gives as a negative int), an empty
// file with and without its 0.
TEST(Embed, UnitsHandBackTheBytes)
{
    const std::string c89 = std::string("-std=c89 ") + strict_c;
    const std::string c11 = std::string("-std=c11 ") + strict_c;
    const std::string cxx98 = "-std=c++98 " + strict_cxx;
    const std::string cxx17 = "-std=c++17 " + strict_cxx;
    const std::string c23 = std::string("-std=c2x ") + strict_c;
    const Unit units[] = {
        {"assembler", "gcc", c89},
        {"assembler", "g++", cxx98},
        {"assembler", "clang", c11 + strict_clang},
        {"auto", "gcc", c11},
        {"auto", "clang++", cxx17 + strict_clang},
        {"fragment", "gcc", c89},
        {"fragment", "g++", cxx98},
        {"fragment", "clang", c11 + strict_clang},
        {"directive", "clang-19", c11 + strict_clang + " --embed-dir=."},
        {"directive", "clang++-19", cxx17 + strict_clang + " --embed-dir=."},
        {"directive", "clang-19", c23 + strict_clang + " --embed-dir=."},
    };
    struct Data {
        std::string bytes;
        bool nul;
        unsigned align;
    };
    std::string every;
    for (int b = 0; b < 256; b++) {
        every += static_cast<char>(b);
    }
    const Data data[] = {{every + random_bytes(5000, 7), true, 4096},
                         {"\xff"
                          "A",
                          false, 16},
                         {"", true, 0},
                         {"", false, 0}};
    for (const Unit &u : units) {
        if (!have(u.compiler)) {
            continue;
        }
        for (const Data &d : data) {
            const std::string dir = make_temp_dir();
            write_file(dir + "/data.bin", d.bytes);
            write_file(dir + "/main.c", embed_main);
            std::vector<std::string> args = {"--compiler", u.compiler, "--method", u.method};
            if (d.nul) {
                args.push_back("--nul");
            }
            if (d.align != 0) {
                args.insert(args.end(), {"--align", std::to_string(d.align)});
            }
            args.insert(args.end(),
                        {"out/data.c", "data", "data.bin", "out/include/hexloom/data.h"});
            const Outcome w = embed(dir, args);
            ASSERT_EQ(w.status, 0) << w.err;
            EXPECT_EQ(w.out + w.err, "");
            const std::string what = std::string(u.method) + " " + u.compiler + " " + u.flags +
                                     ", " + std::to_string(d.bytes.size()) + " bytes";
            const std::string x =
                std::string(u.compiler).find("++") != std::string::npos ? "-x c++ " : "";
            const Outcome unit = sh(dir, std::string(u.compiler) + " " + u.flags + shipped +
                                             " -Iout/include -c out/data.c");
            ASSERT_EQ(unit.status, 0) << what << "\n" << unit.err;
            ASSERT_EQ(unit.err, "") << what;
            const Outcome cc = sh(dir, std::string(u.compiler) + " " + x + "-w -Iout/include" +
                                           shipped + " -DNUL=" + (d.nul ? "1" : "0") +
                                           " -DALIGN=" + std::to_string(d.align) +
                                           " main.c -x none data.o -o main");
            ASSERT_EQ(cc.status, 0) << what << "\n" << cc.err;
            const Outcome run = sh(dir, "./main");
            EXPECT_EQ(run.status, 0) << what;
            EXPECT_EQ(run.out, hex(d.bytes)) << what;
            remove_tree(dir);
        }
    }
}

// The assembler's words of every object format: ELF on 64-bit ARM, on
// big-endian s390x and on a Cortex-M, where @ starts a comment; COFF for
// 64- and 32-bit Windows, whose C names have a prefix. The object must
// hold the bytes and the 0 after them.
TEST(Embed, AssemblerForEveryObjectFormat)
{
    const char *compilers[] = {"aarch64-linux-gnu-gcc", "s390x-linux-gnu-gcc",
                               "arm-none-eabi-gcc -mcpu=cortex-m4 -mthumb",
                               "x86_64-w64-mingw32-gcc-posix", "i686-w64-mingw32-gcc-posix"};
    const std::string bytes = "\x01\x80\xff marker of the bytes \xfe";
    for (const char *cc : compilers) {
        const std::string program = std::string(cc).substr(0, std::string(cc).find(' '));
        if (!have(program)) {
            continue;
        }
        const std::string dir = make_temp_dir();
        write_file(dir + "/data.bin", bytes);
        ASSERT_EQ(embed(dir, {"--method", "assembler", "--nul", "--align", "8", "data.c", "data",
                              "data.bin", "include/hexloom/data.h"})
                      .status,
                  0);
        const Outcome c = sh(dir, std::string(cc) + " -std=c99 " + strict_c + shipped +
                                      " -Iinclude -c data.c -o data.o");
        ASSERT_EQ(c.status, 0) << cc << "\n" << c.err;
        EXPECT_NE(read_file(dir + "/data.o").find(bytes + '\0'), std::string::npos) << cc;
        remove_tree(dir);
    }
}

// A table of files whose paths need every escape: quotes, a trigraph's
// ??=, a */ that would end a comment, a byte from 0x80 up, a space, a ]=;
// sorted bytewise, found by path, each with its 0, with files from outside
// the base named by --as.
TEST(Embed, TablesFindEveryFile)
{
    const std::pair<std::string, std::string> files[] = {
        {"www/index.html", "<html>"},
        {"www/q\"uote\?\?=.txt", "quotes"},
        {"www/x*/y.txt", "comment"},
        {"www/\xc3\xa9t\xc3\xa9/e.txt", "summer"},
        {"www/a b", ""},
        {"www/z]=", random_bytes(70000, 5)},
    };
    const char finder[] = R"(#include <stdio.h>
#include <string.h>
#include "hexloom/site.h"
int main(void)
{
    size_t i, j;
    for (i = 0; i < site_count; i++) {
        if (site_find(site[i].path) != &site[i] || site[i].data[site[i].size] != 0)
            return 2;
        printf("%s\n", site[i].path);
        for (j = 0; j < site[i].size; j++)
            printf("%02x", site[i].data[j]);
        printf("\n");
    }
    return site_find("www/index.html") == NULL && site_find("nothing") == NULL ? 0 : 3;
}
)";
    struct Row {
        const char *method;
        const char *compiler;
        const char *split; // "": one unit; else the arrays and the rows apart
    };
    const Row rows[] = {
        {"assembler", "gcc", ""}, {"fragment", "g++", ""}, {"auto", "clang", "split"}};
    for (const Row &row : rows) {
        if (!have(row.compiler)) {
            continue;
        }
        const std::string dir = make_temp_dir();
        std::map<std::string, std::string> want;
        for (const auto &f : files) {
            sh(dir, "mkdir -p \"$(dirname '" + f.first + "')\"");
            write_file(dir + "/" + f.first, f.second);
            want[f.first.substr(4)] = f.second;
        }
        write_file(dir + "/elsewhere.txt", "outside");
        want["made/by/build.txt"] = "outside";
        write_file(dir + "/finder.c", finder);
        std::vector<std::string> names;
        for (const auto &f : files) {
            names.push_back(f.first);
        }
        std::vector<std::string> head = {"--table",    "site",       "--base",   "www",
                                         "--compiler", row.compiler, "--method", row.method};
        std::vector<std::string> list = names;
        list.insert(list.end(), {"--as", "made/by/build.txt", "elsewhere.txt"});
        std::vector<std::string> units;
        if (std::string(row.split).empty()) {
            std::vector<std::string> args = head;
            args.insert(args.end(), {"out/site.c", "out/hexloom/site.h"});
            args.insert(args.end(), list.begin(), list.end());
            const Outcome w = embed(dir, args);
            ASSERT_EQ(w.status, 0) << w.err;
            units = {"out/site.c"};
        } else {
            // As the CMake functions split them: the arrays in two units,
            // the rows in a third, one prefix for all.
            for (int k = 0; k < 2; k++) {
                std::vector<std::string> args = head;
                args.insert(args.begin(), {"--arrays-only", "--prefix", "p_"});
                args.push_back("out/unit" + std::to_string(k) + ".c");
                const std::size_t half = list.size() / 2 - 1;
                args.insert(args.end(), list.begin() + (k == 0 ? 0 : static_cast<long>(half)),
                            k == 0 ? list.begin() + static_cast<long>(half) : list.end());
                const Outcome w = embed(dir, args);
                ASSERT_EQ(w.status, 0) << w.err;
                units.push_back("out/unit" + std::to_string(k) + ".c");
            }
            std::vector<std::string> args = head;
            args.insert(args.begin(), {"--rows-only", "--prefix", "p_"});
            args.insert(args.end(), {"out/site.c", "out/hexloom/site.h"});
            args.insert(args.end(), list.begin(), list.end());
            ASSERT_EQ(embed(dir, args).status, 0);
            units.push_back("out/site.c");
        }
        std::string sources;
        std::string text = read_file(dir + "/out/hexloom/site.h");
        for (const std::string &u : units) {
            sources += " " + u;
            text += read_file(dir + "/" + u);
        }
        // The files hold only ASCII: comments name a byte from 0x80 up as
        // \xNN, which cl.exe on a double-byte code page would warn of.
        for (const char c : text) {
            ASSERT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7e))
                << row.method << ": byte " << static_cast<int>(c);
        }
        EXPECT_NE(text.find(" \\xc3\\xa9t\\xc3\\xa9/e.txt"), std::string::npos) << row.method;
        const std::string flags =
            std::string(row.compiler) == "g++" ? strict_cxx : std::string(strict_c);
        const Outcome cc = sh(dir, std::string(row.compiler) + " " + flags + shipped +
                                       " -Iout finder.c" + sources + " -o finder");
        ASSERT_EQ(cc.status, 0) << row.method << "\n" << cc.err;
        const Outcome run = sh(dir, "./finder");
        EXPECT_EQ(run.status, 0) << row.method;
        // Each file's array names it, for maps and nm.
        EXPECT_NE(sh(dir, "nm finder").out.find("_site_index_html_"), std::string::npos);
        std::string expected;
        for (const auto &w : want) {
            expected += w.first + "\n" + hex(w.second) + "\n";
        }
        EXPECT_EQ(run.out, expected) << row.method;
        remove_tree(dir);
    }
}

// Each array in a section of its own on ELF, in read-only data or under
// the name that --section gives, with every method; so a linker drops the
// ones that nothing uses.
TEST(Embed, SectionsOfTheirOwn)
{
    if (!have("gcc") || !have("readelf")) {
        return;
    }
    const struct {
        const char *method;
        const char *section;
        const char *want;
    } cases[] = {
        {"assembler", nullptr, ".rodata.p_data"},
        {"assembler", ".assets", ".assets.p_data"},
        {"fragment", ".assets", ".assets.p_data"},
        {"auto", ".ext_flash", ".ext_flash.p_data"},
    };
    for (const auto &c : cases) {
        const std::string dir = make_temp_dir();
        write_file(dir + "/data.bin", "section's bytes");
        std::vector<std::string> args = {"--compiler", "gcc",    "--prefix", "p_",       "--method",
                                         c.method,     "data.c", "data",     "data.bin", "data.h"};
        if (c.section != nullptr) {
            args.insert(args.begin() + 4, {"--section", c.section});
        }
        ASSERT_EQ(embed(dir, args).status, 0);
        ASSERT_EQ(sh(dir, std::string("gcc ") + strict_c + shipped + " -c data.c").status, 0);
        const Outcome sections = sh(dir, "readelf -SW data.o");
        EXPECT_NE(sections.out.find(std::string(" ") + c.want + " "), std::string::npos)
            << c.method << "\n"
            << sections.out;
        remove_tree(dir);
    }
}

// Every object of an embed (its bytes, size and size before compression)
// and of a table (its files, rows, paths and count) in a section of its
// own, named after it, under the name that --section gives or in read-only
// data, with every method and on every processor: never in small data
// (.srodata, which GCC gives objects of 8 bytes or less on RISC-V, and a
// linker script that names .rodata* leaves to be placed anywhere), nor in
// the compiler's read-only data (RAM on AVR, and no section asked for).
// The assembler's size goes into the section of its bytes.
TEST(Embed, EveryObjectInItsSection)
{
    struct Target {
        const char *compiler; // and its flags
        const char *objdump;
        const char *rodata;
        const char *relro; // the rows' section where none is asked for
    };
    const Target targets[] = {
        {"gcc -fPIC", "objdump", ".rodata", ".data.rel.ro"},
        {"riscv64-unknown-elf-gcc -march=rv32imac -mabi=ilp32", "riscv64-unknown-elf-objdump",
         ".rodata", ".rodata"},
        {"avr-gcc -mmcu=atmega328p", "avr-objdump", ".progmem.data", ".progmem.data"},
        {"avr-g++ -mmcu=atmega328p -x c++", "avr-objdump", ".progmem.data", ".progmem.data"},
    };
    const char *methods[] = {"assembler", "fragment"};
    for (const Target &t : targets) {
        const std::string program =
            std::string(t.compiler).substr(0, std::string(t.compiler).find(' '));
        if (!have(program) || !have(t.objdump) || !have("gzip")) {
            continue;
        }
        for (const char *m : methods) {
            for (const char *section : {static_cast<const char *>(nullptr), ".assets"}) {
                const std::string dir = make_temp_dir();
                write_file(dir + "/v.txt", "1.2.3");
                write_file(dir + "/page.html", "<html>small</html>");
                ASSERT_EQ(sh(dir, "gzip -n -k page.html").status, 0);
                std::vector<std::string> in;
                if (section != nullptr) {
                    in = {"--section", section};
                }
                std::vector<std::string> a = {"--prefix", "p_", "--method", m};
                a.insert(a.end(), in.begin(), in.end());
                a.insert(a.end(), {"e.c", "version", "v.txt", "version.h", "--nul", "--gzip",
                                   "page", "page.html.gz", "page.h"});
                ASSERT_EQ(embed(dir, a).status, 0);
                std::vector<std::string> b = {"--table", "site", "--prefix", "p_", "--method", m};
                b.insert(b.end(), in.begin(), in.end());
                b.insert(b.end(),
                         {"t.c", "site.h", "v.txt", "--gzip", "--as", "p.html", "page.html.gz"});
                ASSERT_EQ(embed(dir, b).status, 0);
                const std::string what = std::string(t.compiler) + " " + m + " " +
                                         (section != nullptr ? section : "(none)");
                const std::string flags = std::string(t.compiler).find("++") != std::string::npos
                                              ? strict_cxx
                                              : std::string(strict_c);
                const Outcome cc = sh(dir, std::string(t.compiler) + " -Os " + flags + shipped +
                                               " -I. -c e.c t.c");
                ASSERT_EQ(cc.status, 0) << what << "\n" << cc.err;
                // name size: each allocated section that holds bytes.
                const Outcome h =
                    sh(dir, std::string(t.objdump) +
                                " -h e.o t.o | awk '/^ +[0-9]/ { n = $2; s = $3; "
                                "getline; if ($0 ~ /ALLOC/ && s !~ /^0+$/) print n }'");
                ASSERT_EQ(h.status, 0);
                const std::string want =
                    std::string(section != nullptr ? section : t.rodata) + ".p_";
                const std::string rows = section != nullptr ? want : std::string(t.relro) + ".p_";
                std::string objects = "\n";
                std::size_t start = 0;
                for (std::size_t end; (end = h.out.find('\n', start)) != std::string::npos;
                     start = end + 1) {
                    const std::string name = h.out.substr(start, end - start);
                    if (name.compare(0, 5, ".text") == 0 || name == ".eh_frame" ||
                        name == ".riscv.attributes") {
                        continue;
                    }
                    const std::string &in = name == rows + "site" ? rows : want;
                    EXPECT_EQ(name.compare(0, in.size(), in), 0) << what << ": " << name;
                    objects += name.substr(in.size() - 2) + "\n";
                }
                // Each object by its name: the bytes, sizes, rows, paths
                // and count; the assembler's sizes lie with their bytes.
                const bool c = std::string(m) != "assembler";
                std::vector<std::string> expected = {"p_version", "p_page", "p_page_original_size",
                                                     "p_site", "p_site_count"};
                if (c) {
                    expected.insert(expected.end(), {"p_version_size", "p_page_size"});
                }
                for (const char *f : {"p_html_", "v_txt_"}) {
                    // The file's array is named by its path and a digest.
                    const std::size_t at = objects.find(std::string("\np_site_") + f);
                    ASSERT_NE(at, std::string::npos) << what << "\n" << objects;
                    const std::string link = objects.substr(at + 1, 7 + std::strlen(f) + 12);
                    expected.insert(expected.end(), {link, link + "_path"});
                }
                for (const std::string &one : expected) {
                    EXPECT_NE(objects.find("\n" + one + "\n"), std::string::npos)
                        << what << ": " << one << objects;
                }
                remove_tree(dir);
            }
        }
    }
}

// AddressSanitizer reports a read past an array that C defines, with gcc
// (which guards the objects of a section of the user's only where
// -fsanitize-sections names it, and so keeps its own sections for the
// others) and with clang 19, in read-only data and in a --section.
TEST(Embed, AddressSanitizerSeesTheArrays)
{
    const char reader[] = R"(#include <stdio.h>
#include "data.h"
int main(int argc, char **argv)
{
    (void)argv;
    printf("%d\n", data[data_size + (size_t)argc - 1]);
    return 0;
}
)";
    struct Case {
        const char *compiler;
        const char *section;
        const char *flags;
    };
    const Case cases[] = {
        {"gcc", nullptr, ""},
        {"gcc", ".assets", " -fsanitize-sections=.assets.*"},
        {"clang-19", nullptr, ""},
        {"clang-19", ".assets", ""},
    };
    for (const Case &c : cases) {
        if (!have(c.compiler)) {
            continue;
        }
        const std::string dir = make_temp_dir();
        write_file(dir + "/data.bin", "sixteen bytes...");
        write_file(dir + "/main.c", reader);
        std::vector<std::string> args = {"--method", "fragment"};
        if (c.section != nullptr) {
            args.insert(args.end(), {"--section", c.section});
        }
        args.insert(args.end(), {"data.c", "data", "data.bin", "data.h"});
        ASSERT_EQ(embed(dir, args).status, 0);
        const std::string what =
            std::string(c.compiler) + " " + (c.section != nullptr ? c.section : "(none)");
        const Outcome cc = sh(dir, std::string(c.compiler) + " -fsanitize=address" + c.flags +
                                       shipped + " -I. main.c data.c -o main");
        ASSERT_EQ(cc.status, 0) << what << "\n" << cc.err;
        const Outcome run = sh(dir, "ASAN_OPTIONS=detect_leaks=0 ./main");
        EXPECT_NE(run.status, 0) << what;
        EXPECT_NE(run.err.find("global-buffer-overflow"), std::string::npos) << what << "\n"
                                                                             << run.err;
        remove_tree(dir);
    }
}

// On an ATmega328P, run in simavr: the embeds and the table's rows, paths
// and count lie in program memory with every method, and a program reads
// them as any array in GNU C (avr-gcc's __flash), and through avr-libc's
// pgm_read_* in ISO C and C++; the table's search finds its files. The
// program writes what it read to the UART, which simavr prints at the end
// of a line.
TEST(Embed, AvrReadsProgramMemory)
{
    if (!have("avr-gcc") || !have("avr-g++") || !have("simavr")) {
        return;
    }
    const char reader[] = R"(#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>
#include "hexloom/data.h"
#include "hexloom/site.h"
#ifdef PGM
#define BYTE(p) pgm_read_byte(p)
#define SIZE(s) pgm_read_word(&(s))
#define PATH(f) ((const char *)pgm_read_ptr(&(f)->path))
#define DATA(f) ((const unsigned char *)pgm_read_ptr(&(f)->data))
#define FSIZE(f) pgm_read_word(&(f)->size)
#define ROW const struct hexloom_file *
#else
#define BYTE(p) (*(p))
#define SIZE(s) (s)
#define PATH(f) ((f)->path)
#define DATA(f) ((f)->data)
#define FSIZE(f) ((f)->size)
#define ROW const __flash struct hexloom_file *
#endif
static void put(char c)
{
    while (!(UCSR0A & (1 << UDRE0))) {
    }
    UDR0 = (unsigned char)c;
}
static void hex(unsigned v)
{
    put("0123456789abcdef"[(v >> 4) & 15]);
    put("0123456789abcdef"[v & 15]);
}
int main(void)
{
    size_t i, j;
    ROW f;
    UCSR0B = 1 << TXEN0;
    put('[');
    for (i = 0; i < SIZE(data_size); i++)
        hex(BYTE(&data[i]));
    for (i = 0; i < SIZE(site_count); i++) {
        f = &site[i];
        put(' ');
        for (j = 0; BYTE(&PATH(f)[j]) != 0; j++)
            put((char)BYTE(&PATH(f)[j]));
        put('=');
        for (j = 0; j < FSIZE(f); j++)
            hex(BYTE(&DATA(f)[j]));
    }
    f = site_find("b.txt");
    put(' ');
    put(f != 0 && f == &site[1] ? 'y' : 'n');
    put(site_find("c.txt") != 0 ? 'y' : 'n');
    put(']');
    put('\n');
    cli();
    sleep_mode();
    return 0;
}
)";
    const std::string bytes = std::string("\x00\x80\xff", 3) + "data";
    const std::string want = "[" + hex(bytes) + " a.txt=" + hex("aa") +
                             " b.txt=" + hex(std::string("b\x00", 2)) + " yn]";
    struct Reader {
        const char *compiler;
        const char *flags;
    };
    const Reader readers[] = {{"avr-gcc", "-std=gnu11"},
                              {"avr-gcc", "-std=c11 -DPGM"},
                              {"avr-g++", "-x c++ -std=c++11 -DPGM"}};
    for (const char *m : {"assembler", "fragment"}) {
        for (const Reader &r : readers) {
            const std::string dir = make_temp_dir();
            write_file(dir + "/data.bin", bytes);
            write_file(dir + "/a.txt", "aa");
            write_file(dir + "/b.txt", std::string("b\x00", 2));
            write_file(dir + "/main.c", reader);
            ASSERT_EQ(
                embed(dir, {"--method", m, "out/data.c", "data", "data.bin", "out/hexloom/data.h"})
                    .status,
                0);
            ASSERT_EQ(embed(dir, {"--table", "site", "--method", m, "out/site.c",
                                  "out/hexloom/site.h", "a.txt", "b.txt"})
                          .status,
                      0);
            const std::string what = std::string(m) + " " + r.compiler + " " + r.flags;
            // The units as C, under strict flags; the reader as given.
            const Outcome units =
                sh(dir, std::string("avr-gcc -mmcu=atmega328p -Os -std=c11 ") + strict_c + shipped +
                            " -Iout -c out/data.c out/site.c");
            ASSERT_EQ(units.status, 0) << what << "\n" << units.err;
            const Outcome cc =
                sh(dir, std::string(r.compiler) + " -mmcu=atmega328p -Os " + r.flags + shipped +
                            " -Iout main.c -x none data.o" + " site.o -o main.elf");
            ASSERT_EQ(cc.status, 0) << what << "\n" << cc.err;
            // Nothing of hexloom's in RAM: no data to copy there.
            EXPECT_EQ(sh(dir, "avr-nm main.elf | grep -i ' [dbr] .*hexloom'").out, "") << what;
            const Outcome run = sh(dir, "timeout 20 simavr -m atmega328p -f 16000000 main.elf");
            EXPECT_NE((run.out + run.err).find(want), std::string::npos) << what << "\n"
                                                                         << run.out << run.err;
            remove_tree(dir);
        }
    }
}

// A gzip stream, embedded and in a table: the bytes as they are, the size
// before compression from the stream's end, and the table's flag.
TEST(Embed, GzipStreams)
{
    if (!have("gcc") || !have("gzip")) {
        return;
    }
    const std::string dir = make_temp_dir();
    const std::string text = random_bytes(3000, 9);
    write_file(dir + "/page.html", text);
    ASSERT_EQ(sh(dir, "gzip -n -9 -k page.html").status, 0);
    const char reader[] = R"(#include <stdio.h>
#include "page.h"
#include "site.h"
int main(void)
{
    const struct hexloom_file *f = site_find("page.html");
    printf("%lu %lu %lu %u %lu %lu\n", (unsigned long)page_size, (unsigned long)page_original_size,
           (unsigned long)f->size, f->flags, (unsigned long)f->original_size,
           (unsigned long)(f->flags == HEXLOOM_FILE_GZIP && f->data[0] == 0x1f));
    return 0;
}
)";
    write_file(dir + "/reader.c", reader);
    ASSERT_EQ(embed(dir, {"--table", "site", "site.c", "site.h", "--gzip", "--as", "page.html",
                          "page.html.gz"})
                  .status,
              0);
    // The size before compression is C beside the assembler's bytes too.
    for (const char *method : {"fragment", "assembler"}) {
        ASSERT_EQ(
            embed(dir, {"--method", method, "--gzip", "page.c", "page", "page.html.gz", "page.h"})
                .status,
            0);
        const Outcome cc =
            sh(dir, std::string("gcc ") + strict_c + shipped + " reader.c page.c site.c -o r");
        ASSERT_EQ(cc.status, 0) << method << "\n" << cc.err;
        const std::string gz = read_file(dir + "/page.html.gz");
        const std::string n = std::to_string(gz.size());
        const std::string m = std::to_string(text.size());
        EXPECT_EQ(sh(dir, "./r").out, n + " " + m + " " + n + " 1 " + m + " 1\n") << method;
    }
    write_file(dir + "/plain.txt", "not gzip at all, but long enough");
    const Outcome refused = embed(dir, {"--gzip", "plain.c", "plain", "plain.txt", "plain.h"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "hexloom-embed: plain.txt is not a gzip stream\n");
    remove_tree(dir);
}

// Many embeds in one unit, each with the options given before it, or
// those of the whole line; each with its own header. Hidden, they stay out
// of a shared library's exports without any flag of the compile's, with
// each method.
TEST(Embed, EmbedsShareAUnit)
{
    if (!have("gcc") || !have("nm")) {
        return;
    }
    const std::string dir = make_temp_dir();
    write_file(dir + "/a.bin", "first");
    write_file(dir + "/b.bin", "second");
    write_file(dir + "/c.bin", "");
    const char reader[] = R"(#include <stdio.h>
#include "a.h"
#include "b.h"
#include "c.h"
int show(void)
{
    return printf("%.*s %d %lu %.*s %lu\n", (int)a_size, (const char *)a, a[a_size],
                  (unsigned long)(const void *)b % 64, (int)b_size, (const char *)b,
                  (unsigned long)c_size);
}
)";
    write_file(dir + "/reader.c", reader);
    write_file(dir + "/main.c", "int show(void);\nint main(void) { return show() < 0; }\n");
    const struct {
        const char *method;
    } rows[] = {{"assembler"}, {"fragment"}, {"auto"}};
    for (const auto &row : rows) {
        const Outcome w = embed(dir, {"--compiler", "gcc", "--method", row.method, "units.c",
                                      "--nul", "a", "a.bin", "a.h", "--no-nul", "--align", "64",
                                      "b", "b.bin", "b.h", "--no-align", "c", "c.bin", "c.h"});
        ASSERT_EQ(w.status, 0) << w.err;
        const Outcome cc = sh(dir, std::string("gcc ") + strict_c + shipped +
                                       " -fPIC -shared reader.c units.c -o libr.so && gcc main.c "
                                       "-L. -lr -o m");
        ASSERT_EQ(cc.status, 0) << row.method << "\n" << cc.err;
        const Outcome run = sh(dir, "LD_LIBRARY_PATH=. ./m");
        EXPECT_EQ(run.out, "first 0 0 second 0\n") << row.method;
        const Outcome exports = sh(dir, "nm -D --defined-only libr.so");
        EXPECT_EQ(exports.out.find("hexloom_"), std::string::npos) << row.method << exports.out;
        EXPECT_NE(exports.out.find(" show"), std::string::npos);
    }
    remove_tree(dir);
}

// Each refusal, with its exact message, and nothing written: the command
// line's shape, names that would not compile or would take the place of
// hexloom's own, options that hold for nothing, and outputs that are
// inputs, each other, or no regular file.
TEST(Embed, Refusals)
{
    const std::string e = "hexloom-embed: ";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, e + "too few operands\n" + usage},
        {{"u.c", "data", "data.bin", "h.h", "more"},
         e + "the operands are not UNIT and NAME FILE HEADER triples\n" + usage},
        {{"--frob", "u.c", "data", "data.bin", "h.h"}, e + "unknown option --frob\n" + usage},
        {{"u.c", "data", "data.bin", "h.h", "--align"}, e + "--align needs a value\n" + usage},
        {{"u.c", "data", "data.bin", "--prefix", "p", "h.h"},
         e + "--prefix must come before the operands\n" + usage},
        {{"u.c", "1data", "data.bin", "h.h"}, e + "the name '1data' is not a C identifier\n"},
        {{"u.c", "int", "data.bin", "h.h"},
         e + "the name 'int' is a keyword of C or C++, or a name of <stddef.h>\n"},
        {{"u.c", "class", "data.bin", "h.h"},
         e + "the name 'class' is a keyword of C or C++, or a name of <stddef.h>\n"},
        {{"u.c", "size_t", "data.bin", "h.h"},
         e + "the name 'size_t' is a keyword of C or C++, or a name of <stddef.h>\n"},
        {{"u.c", "_Foo", "data.bin", "h.h"},
         e + "the name '_Foo' is reserved to the implementation\n"},
        {{"--table", "hexloom_file", "u.c", "h.h", "data.bin"},
         e + "the name 'hexloom_file' is reserved for hexloom's own code\n"},
        {{"u.c", "HEXLOOM_NULL_", "data.bin", "h.h"},
         e + "the name 'HEXLOOM_NULL_' is reserved for hexloom's own code\n"},
        {{"u.c", "data", "data.bin", "h.h", "data", "data.bin", "g.h"},
         e + "the name 'data' is given twice\n"},
        // Every embed also defines NAME_size, and a gzip stream's
        // NAME_original_size.
        {{"u.c", "data", "data.bin", "h.h", "data_size", "data.bin", "g.h"},
         e + "the name 'data_size' is also defined by the embed 'data'\n"},
        {{"u.c", "data_original_size", "data.bin", "g.h", "--gzip", "data", "data.bin", "h.h"},
         e + "the name 'data_original_size' is also defined by the embed 'data'\n"},
        {{"u.c", "data", "none.bin", "h.h"}, e + "cannot read none.bin\n"},
        {{"u.c", "data", "dir", "h.h"}, e + "cannot read dir\n"},
        {{"data.bin", "data", "data.bin", "h.h"}, e + "the output data.bin is one of the inputs\n"},
        {{"u.c", "data", "data.bin", "link.bin"}, e + "the output link.bin is one of the inputs\n"},
        // The unit of the second embed's file: every input counts, not the first alone.
        {{"b.bin", "a", "data.bin", "a.h", "b", "b.bin", "b.h"},
         e + "the output b.bin is one of the inputs\n"},
        {{"u.c", "data", "data.bin", "u.c"}, e + "u.c and u.c are the same file\n"},
        {{"u.c", "data", "data.bin", "./dir/../u.c"},
         e + "u.c and ./dir/../u.c are the same file\n"},
        {{"fifo", "data", "data.bin", "h.h"}, e + "fifo is not a regular file\n"},
        {{"--align", "3", "u.c", "data", "data.bin", "h.h"},
         e + "--align 3 is not a power of two from 1 to 268435456\n"},
        {{"--section", ".x;y", "u.c", "data", "data.bin", "h.h"},
         e + "--section '.x;y' is not a section's name\n"},
        {{"--method", "incbin", "u.c", "data", "data.bin", "h.h"},
         e + "no method 'incbin': auto, assembler, directive, fragment, coff-x86, coff-x64 or "
             "coff-arm64\n"},
        {{"--method", "coff-x64", "u.obj", "a", "data.bin", "a.h", "--method", "coff-x86", "b",
          "data.bin", "b.h"},
         e + "a COFF object holds the files of one --method coff-...: data.bin\n"},
        {{"--method", "coff-x64", "u.obj", "a", "data.bin", "a.h", "--method", "fragment", "b",
          "data.bin", "b.h"},
         e + "a COFF object holds the files of one --method coff-...: data.bin\n"},
        {{"--method", "coff-arm64", "--align", "16384", "u.obj", "a", "data.bin", "a.h"},
         e + "--align 16384 is more than COFF objects take (8192)\n"},
        {{"--table", "t", "--method", "coff-x64", "u.c", "h.h", "data.bin"},
         e + "a table's rows are C: --method coff-... is for --arrays-only\n"},
        {{"--method", "directive", "u.c", "data", "a>b.bin", "h.h"},
         e + "#embed <...> cannot name 'a>b.bin': use --method assembler or fragment\n"},
        {{"u.c", "data", "data.bin", "h.h", "--gzip"}, e + "--gzip holds for no file after it\n"},
        {{"--table", "t", "u.c", "h.h", "data.bin", "--nul"},
         e + "--nul holds for no file after it\n"},
        {{"--table", "t", "--base", "dir", "u.c", "h.h", "data.bin"},
         e + "data.bin is not a file under dir\n"},
        {{"--table", "t", "u.c", "h.h", "--as", "p", "data.bin", "--as", "p", "a>b.bin"},
         e + "two files have the path 'p' in the table t\n"},
        {{"--table", "t", "u.c", "h.h", "data.bin", "--as", "p"},
         e + "--as p names no file after it\n"},
        {{"--as", "p", "u.c", "data", "data.bin", "h.h"},
         e + "--as p is for the files of a table\n"},
        {{"--rows-only", "u.c", "data", "data.bin", "h.h"},
         e + "--arrays-only and --rows-only are for tables\n"},
        {{"@nul.args"}, e + "the arguments in nul.args hold a NUL byte\n"},
    };
    for (const auto &c : cases) {
        const std::string dir = make_temp_dir();
        write_file(dir + "/data.bin", "bytes");
        write_file(dir + "/b.bin", "more bytes");
        write_file(dir + "/a>b.bin", "bytes");
        write_file(dir + "/nul.args", std::string("u.c\nda\0ta\ndata.bin\nh.h\n", 22));
        sh(dir, "mkdir dir && mkfifo fifo && ln data.bin link.bin");
        const Outcome w = embed(dir, c.args);
        EXPECT_EQ(w.status, 1) << c.err;
        EXPECT_EQ(w.out, "");
        EXPECT_EQ(w.err, c.err);
        EXPECT_EQ(sh(dir, "ls -A").out, "a>b.bin\nb.bin\ndata.bin\ndir\nfifo\nlink.bin\nnul.args\n")
            << c.err;
        remove_tree(dir);
    }
}

// What auto stands for, decided from the compile's words before the unit is
// written: the assembler only where the compile is shown to run here, the
// bytes as C for anything that may send it elsewhere or that nothing knows.
TEST(Embed, AutoTakesTheAssemblerOnlyForALocalCompile)
{
    if (!have("gcc") || !have("ccache")) {
        return;
    }
    const std::string dir = make_temp_dir();
    write_file(dir + "/data.bin", "bytes");
    // A wrapper nobody has heard of, a script under a compiler's name, a
    // masquerade folder of ccache's, and one with a distcc behind it.
    ASSERT_EQ(sh(dir, "mkdir wrap ccache both && printf '#!/bin/sh\\nexec gcc \"$@\"\\n' >wrap/gcc "
                      "&& chmod +x wrap/gcc && cp wrap/gcc wrap/ccwrap && "
                      "ln -s \"$(command -v ccache)\" ccache/gcc && ln -s \"$(command -v ccache)\" "
                      "both/gcc && printf '#!/bin/sh\\nexec distcc \"$@\"\\n' >both/distcc && "
                      "chmod +x both/distcc && mkdir both/d && ln -s ../distcc both/d/gcc && "
                      "mkdir win && cp /usr/bin/true win/clang-cl.exe && "
                      "cp /usr/bin/true win/cl.exe")
                  .status,
              0);
    const std::string path = std::getenv("PATH") == nullptr ? "" : std::getenv("PATH");
    const struct {
        std::vector<std::string> env;
        const char *compiler; // null: no --compiler
        const char *want;     // "asm" or "C"
    } cases[] = {
        {{}, nullptr, "C"},
        {{}, "gcc", "asm"},
        {{}, "cc -O2 -Wall", "asm"},
        {{}, "gcc -fsanitize=address,undefined", "C"},
        {{}, "distcc gcc", "C"},
        {{}, "ccache distcc gcc", "C"},
        {{}, "icecc gcc", "C"},
        {{}, "ccache gcc", "asm"},
        {{}, "x86_64-w64-mingw32-gcc-posix", have("x86_64-w64-mingw32-gcc-posix") ? "asm" : "C"},
        {{"CCACHE_PREFIX=distcc"}, "ccache gcc", "C"},
        {{}, "wrap/ccwrap", "C"},
        {{}, "wrap/gcc", "C"},
        {{"PATH=" + dir + "/ccache:" + path}, "gcc", "asm"},
        {{"PATH=" + dir + "/both:" + dir + "/both/d:" + path}, "gcc", "C"},
        // clang-cl is Clang, which has the assembler; cl.exe has none, and
        // takes AddressSanitizer as /fsanitize=address, as clang-cl does.
        {{}, "win/clang-cl.exe /O2", "asm"},
        {{}, "win/clang-cl.exe /fsanitize=address", "C"},
        {{}, "win/cl.exe /O2", "C"},
    };
    for (const auto &c : cases) {
        Spawn r;
        r.dir = dir;
        r.wrapper = {"env"};
        r.wrapper.insert(r.wrapper.end(), c.env.begin(), c.env.end());
        r.args = {"u.c", "data", "data.bin", "h.h"};
        if (c.compiler != nullptr) {
            r.args.insert(r.args.begin(), {"--compiler", c.compiler});
        }
        const Outcome w = run_command(r);
        const std::string what = c.compiler == nullptr ? "no --compiler" : c.compiler;
        ASSERT_EQ(w.status, 0) << what << "\n" << w.err;
        const std::string unit = read_file(dir + "/u.c");
        const bool asm_unit = unit.find(".incbin") != std::string::npos;
        EXPECT_EQ(asm_unit ? "asm" : "C", std::string(c.want)) << what;
    }
    remove_tree(dir);
}

// A table may take any name that is refused nowhere, such as the names of
// its search's own parameter and locals in another's code: the search still
// finds every file, with no warning of a name hidden.
TEST(Embed, TableNamesHideNothing)
{
    if (!have("gcc")) {
        return;
    }
    for (const char *name : {"path", "low", "high", "middle", "order", "a", "x"}) {
        const std::string dir = make_temp_dir();
        write_file(dir + "/one.txt", "1");
        write_file(dir + "/two.txt", "22");
        const std::string t = name;
        write_file(dir + "/main.c", "#include \"t.h\"\nint main(void)\n{\n    return " + t +
                                        "_find(\"two.txt\") == &" + t + "[1] && " + t +
                                        "_find(\"one.txt\") == &" + t + "[0] && " + t +
                                        "_count == 2 ? 0 : 1;\n}\n");
        ASSERT_EQ(embed(dir, {"--table", name, "t.c", "t.h", "one.txt", "two.txt"}).status, 0);
        const Outcome cc = sh(dir, std::string("gcc ") + strict_c + " -Wshadow" + shipped +
                                       " main.c t.c -o m && ./m");
        EXPECT_EQ(cc.status, 0) << name << "\n" << cc.err;
        EXPECT_EQ(cc.err, "") << name;
        remove_tree(dir);
    }
}

// An @FILE's arguments, one a line, whether the lines end in LF or in CR LF
// as a response file written on Windows does, the last with no line end.
TEST(Embed, ArgumentFileLines)
{
    for (const char *end : {"\n", "\r\n"}) {
        const std::string dir = make_temp_dir();
        write_file(dir + "/data bin", "bytes");
        const std::string e = end;
        write_file(dir + "/a.args", "--nul" + e + "u.c" + e + "data" + e + "data bin" + e + "h.h");
        const Outcome w = embed(dir, {"@a.args"});
        EXPECT_EQ(w.status, 0) << w.err;
        EXPECT_EQ(w.err, "");
        EXPECT_NE(read_file(dir + "/h.h").find(" unsigned char data[] HEXLOOM_LINK_NAME_"),
                  std::string::npos);
        remove_tree(dir);
    }
}

struct stat stat_of(const std::string &path)
{
    struct stat st = {};
    stat(path.c_str(), &st);
    return st;
}

bool same_file_and_time(const struct stat &a, const struct stat &b)
{
    return a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A run that would write the same text leaves the files as they were, so
// that nothing compiles again; a new byte, of the same size, is a new
// unit (its digest), while the header stays. The stamp is touched each
// time, for build tools that go by times alone.
TEST(Embed, WritesOnlyWhatChanged)
{
    const std::string dir = make_temp_dir();
    write_file(dir + "/data.bin", "first");
    const std::vector<std::string> args = {"--method", "assembler", "--stamp",  "stamp",
                                           "u.c",      "data",      "data.bin", "h.h"};
    ASSERT_EQ(embed(dir, args).status, 0);
    const std::string unit = read_file(dir + "/u.c");
    const struct stat unit_was = stat_of(dir + "/u.c");
    const struct stat header_was = stat_of(dir + "/h.h");
    sh(dir, "touch -d '2001-01-01' stamp");
    ASSERT_EQ(embed(dir, args).status, 0);
    EXPECT_TRUE(same_file_and_time(unit_was, stat_of(dir + "/u.c")));
    EXPECT_TRUE(same_file_and_time(header_was, stat_of(dir + "/h.h")));
    EXPECT_GT(stat_of(dir + "/stamp").st_mtim.tv_sec, 978307200);

    write_file(dir + "/data.bin", "fir$t");
    ASSERT_EQ(embed(dir, args).status, 0);
    EXPECT_NE(read_file(dir + "/u.c"), unit);
    EXPECT_TRUE(same_file_and_time(header_was, stat_of(dir + "/h.h")));
    // The assembler's copy of the old bytes is gone, that of the new is there,
    // beside the file whose lock runs on the unit take turns by.
    EXPECT_EQ(sh(dir, "ls -A; ls u.c.blobs").out,
              "data.bin\nh.h\nstamp\nu.c\nu.c.blobs\n" +
                  sh(dir, "sha256sum <data.bin").out.substr(0, 64) + "\nlock\n");
    // A copy cut short, as a crash may leave one, is made again.
    const std::string copy = "u.c.blobs/" + sh(dir, "sha256sum <data.bin").out.substr(0, 64);
    write_file(dir + "/" + copy, "fi");
    ASSERT_EQ(embed(dir, args).status, 0);
    EXPECT_EQ(read_file(dir + "/" + copy), "fir$t");

    // A killed run's temporary there goes too, but a file that no run made
    // stays, even the input itself, on this run and the next.
    const std::string old_copy = sh(dir, "ls u.c.blobs").out.substr(0, 64);
    write_file(dir + "/u.c.blobs/" + old_copy + ".hexloom-tmp-AbC123", "fir");
    write_file(dir + "/u.c.blobs/own.bin", "own");
    for (int run = 0; run < 2; run++) {
        ASSERT_EQ(
            embed(dir, {"--method", "assembler", "u.c", "data", "u.c.blobs/own.bin", "h.h"}).status,
            0);
        EXPECT_EQ(sh(dir, "ls u.c.blobs").out,
                  sh(dir, "sha256sum <u.c.blobs/own.bin").out.substr(0, 64) + "\nlock\nown.bin\n");
    }
    remove_tree(dir);
}

// A run that finds its unit replaced by another run, between its look and
// its rename, says so, and leaves the other run's unit; runs on one unit
// at once, each from a file of its own, leave one run's whole unit, and
// each that fails says that another run replaced its unit or header.
TEST(Embed, AnotherRunReplacedTheUnit)
{
    const std::string dir = make_temp_dir();
    write_file(dir + "/data.bin", "bytes");
    if (command_under_test().size() == 1 && have("strace")) {
        // RENAME_NOREPLACE's answer where another run put its unit first.
        Spawn r;
        r.dir = dir;
        r.args = {"u.c", "data", "data.bin", "h.h"};
        r.wrapper = {"strace", "-qq",       "-E", "ASAN_OPTIONS=detect_leaks=0",
                     "-o",     "/dev/null", "-e", "inject=renameat2:error=EEXIST:when=1",
                     "--"};
        const Outcome o = run_command(r);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "hexloom-embed: another run replaced u.c\n");
        EXPECT_EQ(sh(dir, "ls -A").out, "data.bin\n");
    }
    constexpr int runs = 8;
    for (int i = 0; i < runs; i++) {
        write_file(dir + "/" + std::to_string(i) + ".bin", random_bytes(1 << 18, 80 + unsigned(i)));
    }
    // The bytes as C, and the assembler's unit, which names a copy in
    // u.c.blobs/ that each run makes and prunes.
    const std::vector<std::vector<std::string>> methods = {{}, {"--compiler", "gcc"}};
    for (const std::vector<std::string> &method : methods) {
        const auto args = [&](int i) {
            std::vector<std::string> a = method;
            a.insert(a.end(), {"u.c", "data", std::to_string(i) + ".bin", "h.h"});
            return a;
        };
        std::vector<std::string> units;
        for (int i = 0; i < runs; i++) {
            ASSERT_EQ(embed(dir, args(i)).status, 0);
            units.push_back(read_file(dir + "/u.c"));
        }
        for (int round = 0; round < 4; round++) {
            std::vector<Outcome> o(runs);
            std::vector<std::thread> threads;
            for (int i = 0; i < runs; i++) {
                threads.emplace_back([&, i] { o[std::size_t(i)] = embed(dir, args(i)); });
            }
            for (std::thread &t : threads) {
                t.join();
            }
            // A run may lose the race for the header as well as for the unit.
            const std::string got = read_file(dir + "/u.c");
            bool whole = false;
            int succeeded = 0;
            for (int i = 0; i < runs; i++) {
                const Outcome &x = o[std::size_t(i)];
                whole = whole || got == units[std::size_t(i)];
                succeeded += x.status == 0 ? 1 : 0;
                if (x.status != 0) {
                    EXPECT_TRUE(x.err == "hexloom-embed: another run replaced u.c\n" ||
                                x.err == "hexloom-embed: another run replaced h.h\n")
                        << "round " << round << ": " << x.err;
                }
            }
            EXPECT_TRUE(whole) << "round " << round;
            EXPECT_GT(succeeded, 0) << "round " << round;
            // The copy that the unit reads is there.
            const std::size_t at = got.find("u.c.blobs/");
            if (!method.empty() && at != std::string::npos) {
                const std::string blob = got.substr(at, 10 + 64);
                EXPECT_EQ(sh(dir, "test -f '" + blob + "'").status, 0)
                    << "round " << round << ": " << blob << " is gone";
            }
        }
    }
    remove_tree(dir);
}

} // namespace

// The command under test is the one named after the test's own flags, or
// the one that the build made.
int main(int argc, char **argv)
{
    std::vector<char *> args(argv, argv + argc);
    static char built[] = HEXLOOM_EMBED_EXE;
    if (argc == 1 || argv[argc - 1][0] == '-') {
        args.push_back(built);
    }
    args.push_back(nullptr);
    return cli_main(static_cast<int>(args.size()) - 1, args.data());
}
