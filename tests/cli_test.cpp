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

// One row of the table. Each row names only what differs from these
// defaults: a run that must succeed, print nothing, and leave no "out".
struct Case {
    const char *name = "";
    Needs needs = Needs::nothing;
    std::function<void(const std::string &dir)> setup = nullptr;
    std::function<void(Spawn &)> io = nullptr;
    std::vector<std::string> args = {};
    int status = 0;
    int signal = 0; // the signal that must end the run, if any
    std::string out = "";
    std::string err = "";
    // The file to check afterwards; nullopt bytes means it must not exist.
    const char *dest = "out";
    std::optional<std::string> dest_bytes = std::nullopt;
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
    // clang-format off
    return {
        // The command line.
        {.name = "NoOperands", .setup = in_abc, .status = 1, .err = usage},
        {.name = "OneOperand", .setup = in_abc, .args = {"in"}, .status = 1, .err = usage, .dest = "in", .dest_bytes = abc},
        {.name = "ThreeOperands", .setup = in_abc, .args = {"in", "out", "extra"}, .status = 1, .err = usage},
        {.name = "FourOperands", .setup = in_abc, .args = {"in", "out", "x", "y"}, .status = 1, .err = usage},

        // Conversions.
        {.name = "WorkedExample", .setup = in_abc, .args = {"in", "out"}, .out = summary(3), .dest_bytes = abc_array},
        {.name = "EmptySource", .setup = files({{"in", ""}}), .args = {"in", "out"}, .out = summary(0), .dest_bytes = reference_array("")},
        {.name = "CountHasNoSeparators", .setup = files({{"in", big}}), .args = {"in", "out"}, .out = summary(10000), .dest_bytes = reference_array(big)},
        {.name = "LongerDestinationIsEmptied", .setup = files({{"in", abc}, {"out", old_tail}}), .args = {"in", "out"}, .out = summary(3), .dest_bytes = abc_array},
        {.name = "DashNamesAreFiles", .setup = files({{"-x", abc}}), .args = {"-x", "--"}, .out = summary(3), .dest = "--", .dest_bytes = abc_array},
        {.name = "PercentNamesAreNotFormats", .setup = files({{"%s%n%x", abc}}), .args = {"%s%n%x", "%n%s"}, .out = summary(3), .dest = "%n%s", .dest_bytes = abc_array},
        {.name = "NonUtf8Names", .needs = Needs::byte_names, .setup = files({{"\xff\xfe", abc}}), .args = {"\xff\xfe", "\xc3\x28"}, .out = summary(3), .dest = "\xc3\x28", .dest_bytes = abc_array},
        {.name = "PipeAsSource", .needs = Needs::linux_fs, .io = pipe_in, .args = {"/dev/stdin", "out"}, .out = summary(10000), .dest_bytes = reference_array(big)},

        // Sources that cannot be opened leave the destination alone.
        {.name = "MissingSource", .setup = files({{"out", "keep"}}), .args = {"nope", "out"}, .status = 1, .err = bad_input, .dest_bytes = "keep"},
        {.name = "MissingSourceCreatesNothing", .args = {"nope", "out"}, .status = 1, .err = bad_input},
        {.name = "MissingPercentSource", .args = {"%s%n", "out"}, .status = 1, .err = bad_input},
        {.name = "DirectoryAsSource", .setup = mkdir_d, .args = {"d", "out"}, .status = 1, .err = bad_input},
        {.name = "EmptySourceName", .args = {"", "out"}, .status = 1, .err = bad_input},
        {.name = "SourceNameTooLong", .args = {long_name, "out"}, .status = 1, .err = bad_input},

        // Destinations that cannot be opened.
        {.name = "DestinationInMissingDirectory", .setup = in_abc, .args = {"in", "nodir/out"}, .status = 1, .err = bad_output, .dest = "nodir/out"},
        {.name = "DirectoryAsDestination", .setup = then(in_abc, mkdir_d), .args = {"in", "d"}, .status = 1, .err = bad_output, .dest = "in", .dest_bytes = abc},
        {.name = "EmptyDestinationName", .setup = in_abc, .args = {"in", ""}, .status = 1, .err = bad_output, .dest = "in", .dest_bytes = abc},
        {.name = "DestinationNameTooLong", .setup = in_abc, .args = {"in", long_name}, .status = 1, .err = bad_output, .dest = "in", .dest_bytes = abc},

        // The same file under four spellings; the source must survive.
        {.name = "SameName", .setup = in_abc, .args = {"in", "in"}, .status = 1, .err = same, .dest = "in", .dest_bytes = abc},
        {.name = "SameFileOtherPath", .setup = in_abc, .args = {"in", "./in"}, .status = 1, .err = same, .dest = "in", .dest_bytes = abc},
        {.name = "SameFileHardLink", .setup = hard_link, .args = {"in", "h"}, .status = 1, .err = same, .dest = "in", .dest_bytes = abc},
        {.name = "SameFileSymbolicLink", .setup = sym_link, .args = {"in", "s"}, .status = 1, .err = same, .dest = "in", .dest_bytes = abc},

        // Write and read failures: the message, no summary, no truncated file.
        {.name = "FullDisk", .needs = Needs::linux_fs, .setup = in_abc, .args = {"in", "/dev/full"}, .status = 1, .out = progress, .err = bad_write, .dest = "in", .dest_bytes = abc},
        {.name = "FileCannotGrow", .needs = Needs::linux_fs, .setup = files({{"in", big}}), .io = [](Spawn &r) { r.fsize_limit = 4096; }, .args = {"in", "out"}, .status = 1, .out = progress, .err = bad_write},
        {.name = "ReadFailure", .needs = Needs::linux_fs, .args = {"/proc/self/mem", "out"}, .status = 1, .out = progress, .err = bad_read},
        {.name = "StdoutFull", .needs = Needs::linux_fs, .setup = in_abc, .io = [](Spawn &r) { r.stdout_path = "/dev/full"; }, .args = {"in", "out"}, .status = 1, .err = bad_stdout, .dest_bytes = abc_array},

        // A reader that hangs up, as in `hexloom big /dev/stdout | head -c 10`, after the header
        // (written before the progress line). By default the
        // command dies of SIGPIPE like any filter; with SIGPIPE ignored it reports the write.
        {.name = "ReaderHangsUp", .needs = Needs::linux_fs, .setup = files({{"in", big_source}}), .io = hang_up, .args = {"in", "/dev/stdout"}, .status = -1, .signal = SIGPIPE, .out = "\t unsigned", .dest = "in", .dest_bytes = big_source},
        {.name = "ReaderHangsUpSigpipeIgnored", .needs = Needs::linux_fs, .setup = files({{"in", big_source}}), .io = hang_up_ignored, .args = {"in", "/dev/stdout"}, .status = 1, .out = "\t unsigned", .err = bad_write, .dest = "in", .dest_bytes = big_source},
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
