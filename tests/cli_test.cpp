// The command as a process: one row per case. Each case runs in a fresh
// temporary directory and checks the exit status, the exact standard output
// and error, and the exact bytes of the destination (or that there is none).
#include "process.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const std::string usage = "hexloom source dest\n";
const std::string bad_input = "Error opening input file.\n";
const std::string bad_output = "Error opening output file.\n";
const std::string bad_read = "Error reading input file.\n";
const std::string bad_write = "Error writing output file.\n";
const std::string bad_stdout = "Error writing standard output.\n";
const std::string same = "Input and output are the same file.\n";
const std::string progress = "hexloom converting...\n";

std::string summary(long long n)
{
    return progress + "\nTotal bytes processed: " + std::to_string(n) + "\n";
}

const std::string abc = "abc";
const std::string abc_array = reference_array(abc);
const std::string big = random_bytes(10000, 3);
// Far more array text than a pipe holds.
const std::string big_source = random_bytes(1 << 20, 4);

enum class Needs {
    nothing,
    linux_fs,   // devices, /proc, resource limits: not faked elsewhere
    byte_names, // file names that are any bytes; Windows names are UTF-16
};

struct Case {
    const char *name;
    std::function<void(const std::string &dir)> setup;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    // The file to check afterwards; nullopt bytes means it must not exist.
    const char *dest;
    std::optional<std::string> dest_bytes;
    Needs needs = Needs::nothing;
    std::function<void(Spawn &)> io = nullptr;
    int signal = 0; // the signal that must end the run, if any
};

std::function<void(const std::string &)> files(std::vector<std::pair<std::string, std::string>> fs)
{
    return [fs](const std::string &dir) {
        for (const auto &f : fs) {
            write_file(dir + "/" + f.first, f.second);
        }
    };
}

std::function<void(const std::string &)> then(std::function<void(const std::string &)> a,
                                              std::function<void(const std::string &)> b)
{
    return [a, b](const std::string &dir) {
        a(dir);
        b(dir);
    };
}

auto mkdir_d = [](const std::string &dir) { ASSERT_EQ(mkdir((dir + "/d").c_str(), 0755), 0); };
auto in_abc = files({{"in", abc}});

const std::string long_name(5000, 'n');

std::vector<Case> cases()
{
    const std::string old_tail(1000, '#');
    // link() takes paths from the test's own directory; a symbolic link's
    // text is read from the link's directory.
    auto hard_link = then(in_abc, [](const std::string &d) {
        ASSERT_EQ(link((d + "/in").c_str(), (d + "/h").c_str()), 0);
    });
    auto sym_link =
        then(in_abc, [](const std::string &d) { ASSERT_EQ(symlink("in", (d + "/s").c_str()), 0); });
    auto pipe_in = [](Spawn &r) {
        r.stdin_pipe = true;
        r.stdin_data = big;
    };
    auto hang_up = [](Spawn &r) { r.stdout_keep = 10; };
    auto hang_up_ignored = [](Spawn &r) {
        r.stdout_keep = 10;
        r.ignore_sigpipe = true;
    };
    const Needs lx = Needs::linux_fs;
    // clang-format off
    return {
        // name, setup, operands, status, stdout, stderr, file to check, its bytes, needs, io, signal

        // The command line.
        {"NoOperands", in_abc, {}, 1, "", usage, "out", std::nullopt},
        {"OneOperand", in_abc, {"in"}, 1, "", usage, "in", abc},
        {"ThreeOperands", in_abc, {"in", "out", "extra"}, 1, "", usage, "out", std::nullopt},
        {"FourOperands", in_abc, {"in", "out", "x", "y"}, 1, "", usage, "out", std::nullopt},

        // Conversions.
        {"WorkedExample", in_abc, {"in", "out"}, 0, summary(3), "", "out", abc_array},
        {"EmptySource", files({{"in", ""}}), {"in", "out"}, 0, summary(0), "", "out", reference_array("")},
        {"CountHasNoSeparators", files({{"in", big}}), {"in", "out"}, 0, summary(10000), "", "out", reference_array(big)},
        {"LongerDestinationIsEmptied", files({{"in", abc}, {"out", old_tail}}), {"in", "out"}, 0, summary(3), "", "out", abc_array},
        {"DashNamesAreFiles", files({{"-x", abc}}), {"-x", "--"}, 0, summary(3), "", "--", abc_array},
        {"PercentNamesAreNotFormats", files({{"%s%n%x", abc}}), {"%s%n%x", "%n%s"}, 0, summary(3), "", "%n%s", abc_array},
        {"NonUtf8Names", files({{"\xff\xfe", abc}}), {"\xff\xfe", "\xc3\x28"}, 0, summary(3), "", "\xc3\x28", abc_array, Needs::byte_names},
        {"PipeAsSource", nullptr, {"/dev/stdin", "out"}, 0, summary(10000), "", "out", reference_array(big), lx, pipe_in},

        // Sources that cannot be opened leave the destination alone.
        {"MissingSource", files({{"out", "keep"}}), {"nope", "out"}, 1, "", bad_input, "out", "keep"},
        {"MissingSourceCreatesNothing", nullptr, {"nope", "out"}, 1, "", bad_input, "out", std::nullopt},
        {"MissingPercentSource", nullptr, {"%s%n", "out"}, 1, "", bad_input, "out", std::nullopt},
        {"DirectoryAsSource", mkdir_d, {"d", "out"}, 1, "", bad_input, "out", std::nullopt},
        {"EmptySourceName", nullptr, {"", "out"}, 1, "", bad_input, "out", std::nullopt},
        {"SourceNameTooLong", nullptr, {long_name, "out"}, 1, "", bad_input, "out", std::nullopt},

        // Destinations that cannot be opened.
        {"DestinationInMissingDirectory", in_abc, {"in", "nodir/out"}, 1, "", bad_output, "nodir/out", std::nullopt},
        {"DirectoryAsDestination", then(in_abc, mkdir_d), {"in", "d"}, 1, "", bad_output, "in", abc},
        {"EmptyDestinationName", in_abc, {"in", ""}, 1, "", bad_output, "in", abc},
        {"DestinationNameTooLong", in_abc, {"in", long_name}, 1, "", bad_output, "in", abc},

        // The same file under four spellings; the source must survive.
        {"SameName", in_abc, {"in", "in"}, 1, "", same, "in", abc},
        {"SameFileOtherPath", in_abc, {"in", "./in"}, 1, "", same, "in", abc},
        {"SameFileHardLink", hard_link, {"in", "h"}, 1, "", same, "in", abc},
        {"SameFileSymbolicLink", sym_link, {"in", "s"}, 1, "", same, "in", abc},

        // Write and read failures: the message, no summary, no truncated file.
        {"FullDisk", in_abc, {"in", "/dev/full"}, 1, progress, bad_write, "in", abc, lx},
        {"FileCannotGrow", files({{"in", big}}), {"in", "out"}, 1, progress, bad_write, "out", std::nullopt, lx, [](Spawn &r) { r.fsize_limit = 4096; }},
        {"ReadFailure", nullptr, {"/proc/self/mem", "out"}, 1, progress, bad_read, "out", std::nullopt, lx},
        {"StdoutFull", in_abc, {"in", "out"}, 1, "", bad_stdout, "out", abc_array, lx, [](Spawn &r) { r.stdout_path = "/dev/full"; }},

        // A reader that hangs up, as in `hexloom big /dev/stdout | head -c 10`, after the header
        // (written before the progress line). By default the
        // command dies of SIGPIPE like any filter; with SIGPIPE ignored it reports the write.
        {"ReaderHangsUp", files({{"in", big_source}}), {"in", "/dev/stdout"}, -1, "\t unsigned", "", "in", big_source, lx, hang_up, SIGPIPE},
        {"ReaderHangsUpSigpipeIgnored", files({{"in", big_source}}), {"in", "/dev/stdout"}, 1, "\t unsigned", bad_write, "in", big_source, lx, hang_up_ignored},
    };
    // clang-format on
}

// Names the case in gtest's listings instead of dumping its bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class Table : public testing::TestWithParam<Case>
{
};

TEST_P(Table, Run)
{
    const Case &c = GetParam();
    if (c.needs == Needs::linux_fs && (testing_windows() || access("/dev/full", W_OK) != 0 ||
                                       access("/proc/self/mem", F_OK) != 0)) {
        GTEST_SKIP() << "needs Linux devices";
    }
    if (c.needs == Needs::byte_names && testing_windows()) {
        GTEST_SKIP() << "needs file names of any bytes";
    }
    const std::string dir = make_temp_dir();
    if (c.setup) {
        c.setup(dir);
    }
    Spawn r;
    r.args = c.args;
    r.dir = dir;
    if (c.io) {
        c.io(r);
    }
    const Outcome o = run_command(r);

    bool dest_exists = false;
    const std::string dest = read_file(dir + "/" + c.dest, &dest_exists);
    const std::string want_out = text_lines(c.out);
    const std::string want_err = text_lines(c.err);
    const bool dest_ok = c.dest_bytes ? dest_exists && dest == *c.dest_bytes : !dest_exists;
    if (o.status != c.status || o.signal != c.signal || o.out != want_out || o.err != want_err ||
        !dest_ok) {
        std::string args;
        for (const std::string &a : c.args) {
            args += " " + escaped(a, 60);
        }
        ADD_FAILURE() << "case " << c.name << ": hexloom" << args << "\n"
                      << "  status: " << o.status << " (signal " << o.signal << "), want "
                      << c.status << " (signal " << c.signal << ")\n"
                      << "  stdout: " << escaped(o.out) << "\n"
                      << "    want: " << escaped(want_out) << "\n"
                      << "  stderr: " << escaped(o.err) << "\n"
                      << "    want: " << escaped(want_err) << "\n"
                      << "  " << c.dest << ": "
                      << (dest_exists ? escaped(dest) : std::string("(absent)")) << "\n"
                      << "    want: "
                      << (c.dest_bytes ? escaped(*c.dest_bytes) : std::string("(absent)"));
    }
    remove_tree(dir);
}

INSTANTIATE_TEST_SUITE_P(Cli, Table, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

} // namespace

int main(int argc, char **argv)
{
    return cli_main(argc, argv);
}
