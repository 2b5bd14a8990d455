// Injected I/O faults, in-process: streams whose reads or writes fail after
// a given number of bytes (glibc's fopencookie), run through the driver's
// convert() as main() runs it. Each fault must end the run through fatal()
// with the right message and status 1, print no summary, and leave no
// destination file behind.
#include "array_writer.h"
#include "driver.h"
#include "platform.h"
#include "process.h"
#include "reference.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{

// A source that delivers its bytes up to fail_at, then fails with EIO.
struct Source {
    std::string data;
    std::size_t pos;
    std::size_t fail_at;
};

ssize_t source_read(void *cookie, char *buf, std::size_t n)
{
    Source *s = static_cast<Source *>(cookie);
    if (s->pos >= s->fail_at && s->pos < s->data.size()) {
        errno = EIO;
        return -1;
    }
    n = std::min({n, s->data.size() - s->pos, s->fail_at - s->pos});
    std::memcpy(buf, s->data.data() + s->pos, n);
    s->pos += n;
    return static_cast<ssize_t>(n);
}

std::FILE *open_source(Source *s)
{
    cookie_io_functions_t io = {source_read, nullptr, nullptr, nullptr};
    return fopencookie(s, "rb", io);
}

// A destination that passes bytes on to a real file until fail_at bytes
// have gone through, then fails as a full disk does; or whose close fails.
struct Sink {
    std::FILE *real;
    std::size_t written;
    std::size_t fail_at;
    bool fail_close;
};

ssize_t sink_write(void *cookie, const char *buf, std::size_t n)
{
    Sink *s = static_cast<Sink *>(cookie);
    const std::size_t room = s->fail_at - s->written;
    const std::size_t take = std::min(n, room);
    std::fwrite(buf, 1, take, s->real);
    s->written += take;
    if (take < n) {
        errno = ENOSPC;
        return take > 0 ? static_cast<ssize_t>(take) : -1;
    }
    return static_cast<ssize_t>(n);
}

int sink_close(void *cookie)
{
    Sink *s = static_cast<Sink *>(cookie);
    std::fclose(s->real);
    if (s->fail_close) {
        errno = EIO;
        return -1;
    }
    return 0;
}

enum class Buffering {
    none, // as the driver opens a destination
    whole // everything waits for the final flush in fclose
};

std::FILE *open_sink(Sink *s, const std::string &path, Buffering b)
{
    s->real = std::fopen(path.c_str(), "wb");
    cookie_io_functions_t io = {nullptr, sink_write, nullptr, sink_close};
    std::FILE *f = fopencookie(s, "wb", io);
    if (b == Buffering::none) {
        std::setvbuf(f, nullptr, _IONBF, 0);
    } else {
        std::setvbuf(f, nullptr, _IOFBF, 1 << 24);
    }
    return f;
}

const std::size_t never = static_cast<std::size_t>(-1);

struct Fault {
    const char *name;
    std::size_t source_size;
    std::size_t read_fails_at;
    std::size_t write_fails_at;
    bool close_fails;
    Buffering buffering;
    const char *message;
};

const std::size_t n = 50000;
// The seed of the source that run_with() converts.
const unsigned source_seed = 5;

// clang-format off
const Fault faults[] = {
    {"ReadFailsMidStream", n, 3000, never, false, Buffering::none, "Error reading input file.\n"},
    {"ReadFailsAtOnce", n, 0, never, false, Buffering::none, "Error reading input file.\n"},
    {"WriteFailsOnHeader", n, never, 10, false, Buffering::none, "Error writing output file.\n"},
    {"WriteFailsMidBody", n, never, 100000, false, Buffering::none, "Error writing output file.\n"},
    {"WriteFailsOnTrailer", n, never, std::size_t(array_size(n) - 3), false, Buffering::none, "Error writing output file.\n"},
    {"WriteFailsAtFinalFlush", n, never, std::size_t(array_size(n) - 1), false, Buffering::whole, "Error writing output file.\n"},
    {"CloseFails", n, never, never, true, Buffering::whole, "Error writing output file.\n"},
};
// clang-format on

// Runs the conversion on a source and destination with fault f, its standard
// output going to the file out.
[[noreturn]] void run_with(const Fault &f, const std::string &dest, const std::string &out)
{
    if (std::freopen(out.c_str(), "w", stdout) == nullptr) {
        std::abort();
    }
    Source src = {random_bytes(f.source_size, source_seed), 0, f.read_fails_at};
    Sink sink = {nullptr, 0, f.write_fails_at, f.close_fails};
    std::FILE *fin = open_source(&src);
    std::FILE *fout = open_sink(&sink, dest, f.buffering);
    // The real file behind the sink is what a failure must discard.
    arm_discard(sink.real, dest.c_str());
    convert(fin, fout);
    std::exit(0);
}

void PrintTo(const Fault &f, std::ostream *os)
{
    *os << f.name;
}

class Faults : public testing::TestWithParam<Fault>
{
};

TEST_P(Faults, EndThroughFatalAndLeaveNoDestination)
{
    const Fault &f = GetParam();
    const std::string dir = make_temp_dir();
    const std::string dest = dir + "/out";
    const std::string out = dir + "/stdout";
    EXPECT_EXIT(run_with(f, dest, out), testing::ExitedWithCode(1), testing::StrEq(f.message));
    bool exists = true;
    read_file(dest, &exists);
    EXPECT_FALSE(exists) << "the incomplete destination was left behind";
    EXPECT_EQ(read_file(out), "hexloom converting...\n") << "no summary after a failure";
    remove_tree(dir);
}

INSTANTIATE_TEST_SUITE_P(Injected, Faults, testing::ValuesIn(faults),
                         [](const testing::TestParamInfo<Fault> &info) { return info.param.name; });

TEST(Faults, WithoutFaultsTheSameStepsSucceed)
{
    const std::string dir = make_temp_dir();
    const std::string dest = dir + "/out";
    const std::string src_bytes = random_bytes(n, source_seed);
    const Fault healthy = {"Healthy", n, never, never, false, Buffering::none, ""};
    EXPECT_EXIT(run_with(healthy, dest, dir + "/stdout"), testing::ExitedWithCode(0),
                testing::StrEq(""));
    EXPECT_EQ(read_file(dest), reference_array(src_bytes));
    EXPECT_EQ(read_file(dir + "/stdout"),
              "hexloom converting...\n\nTotal bytes processed: " + std::to_string(n) + "\n");
    remove_tree(dir);
}

TEST(Faults, WhatAFailingReadDeliveredIsConverted)
{
    Source src = {random_bytes(n, 6), 0, 3000};
    std::FILE *fin = open_source(&src);
    char *mem = nullptr;
    std::size_t len = 0;
    std::FILE *fout = open_memstream(&mem, &len);
    EXPECT_EQ(emit_bytes(fin, fout), 3000);
    EXPECT_TRUE(std::ferror(fin));
    std::fclose(fout);
    EXPECT_EQ(std::string(mem, len) + "\n\t};\n",
              reference_array(src.data.substr(0, 3000)).substr(30));
    std::free(mem);
    std::fclose(fin);
}

TEST(Faults, ConversionStopsAtTheFirstBrokenWrite)
{
    // Converting the rest of a large source into a broken stream would only
    // waste time: the loop must stop at the first failed write.
    const std::string dir = make_temp_dir();
    Source src = {random_bytes(4 << 20, 7), 0, never};
    Sink sink = {nullptr, 0, 100, false};
    std::FILE *fin = open_source(&src);
    std::FILE *fout = open_sink(&sink, dir + "/out", Buffering::none);
    EXPECT_LT(emit_bytes(fin, fout), 64 * 1024);
    EXPECT_TRUE(std::ferror(fout));
    std::fclose(fout);
    std::fclose(fin);
    remove_tree(dir);
}

} // namespace

int main(int argc, char **argv)
{
    return cli_main(argc, argv);
}
