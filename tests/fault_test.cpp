// Injected I/O faults, in-process: streams whose reads or writes fail after
// a given number of bytes (glibc's fopencookie), run through the driver's
// open_dest() and convert() as main() runs them, the writes going through
// the stream that open_dest() returned. Each fault must end the run through
// fatal() with the right message and status 1, print no summary, and leave
// the destination's directory as it was: an old destination kept, a new one
// absent, no temporary.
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
#include <dirent.h>
#include <map>
#include <tuple>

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

// A destination that passes bytes on to the stream that the driver opened
// until fail_at bytes have gone through, then fails as a full disk does;
// or whose close fails. Closing it closes the driver's stream, as
// dest_commit() expects of a stream that writes into it.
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
    const int closed = std::fclose(s->real);
    if (s->fail_close) {
        errno = EIO;
        return -1;
    }
    return closed;
}

enum class Buffering {
    none, // as the driver opens a destination
    whole // everything waits for the final flush in fclose
};

std::FILE *open_sink(Sink *s, Buffering b)
{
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
// What an existing destination holds before the run.
const std::string old_bytes = "the old destination\n";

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

// Runs the conversion as main() does, on a source and a destination with
// fault f, its standard output going to the file out.
[[noreturn]] void run_with(const Fault &f, const std::string &dest, const std::string &out)
{
    if (std::freopen(out.c_str(), "w", stdout) == nullptr) {
        std::abort();
    }
    Source src = {random_bytes(f.source_size, source_seed), 0, f.read_fails_at};
    std::FILE *fin = open_source(&src);
    Sink sink = {open_dest(dest.c_str(), fin), 0, f.write_fails_at, f.close_fails};
    convert(fin, open_sink(&sink, f.buffering));
    std::exit(0);
}

// The names in dir, with what each file holds.
std::map<std::string, std::string> contents(const std::string &dir)
{
    std::map<std::string, std::string> files;
    DIR *d = opendir(dir.c_str());
    while (const dirent *e = d != nullptr ? readdir(d) : nullptr) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") {
            files[name] = read_file(dir + "/" + name);
        }
    }
    if (d != nullptr) {
        closedir(d);
    }
    return files;
}

// A fresh directory for the destination and another for standard output,
// so that the first holds only what the run left there.
class InDirs : public testing::Test
{
  protected:
    void SetUp() override
    {
        dir = make_temp_dir();
        aside = make_temp_dir();
        dest = dir + "/out";
        out = aside + "/stdout";
    }
    void TearDown() override
    {
        remove_tree(dir);
        remove_tree(aside);
    }
    std::string dir, aside, dest, out;
};

// Each fault on a new destination and on an existing one.
class Faults : public InDirs, public testing::WithParamInterface<std::tuple<Fault, bool>>
{
};

TEST_P(Faults, EndThroughFatalAndLeaveTheOldDestination)
{
    const auto &[f, existing] = GetParam();
    std::map<std::string, std::string> before;
    if (existing) {
        write_file(dest, old_bytes);
        before["out"] = old_bytes;
    }
    EXPECT_EXIT(run_with(f, dest, out), testing::ExitedWithCode(1), testing::StrEq(f.message));
    EXPECT_EQ(contents(dir), before) << "the destination's directory changed";
    EXPECT_EQ(read_file(out), "hexloom converting...\n") << "no summary after a failure";
}

INSTANTIATE_TEST_SUITE_P(Injected, Faults,
                         testing::Combine(testing::ValuesIn(faults), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Fault, bool>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Existing" : "New");
                         });

class Steps : public InDirs, public testing::WithParamInterface<bool>
{
};

TEST_P(Steps, WithoutFaultsTheSameStepsSucceed)
{
    if (GetParam()) {
        write_file(dest, old_bytes);
    }
    const std::string src_bytes = random_bytes(n, source_seed);
    const Fault healthy = {"Healthy", n, never, never, false, Buffering::none, ""};
    EXPECT_EXIT(run_with(healthy, dest, out), testing::ExitedWithCode(0), testing::StrEq(""));
    const std::map<std::string, std::string> want = {{"out", reference_array(src_bytes)}};
    EXPECT_EQ(contents(dir), want);
    EXPECT_EQ(read_file(out),
              "hexloom converting...\n\nTotal bytes processed: " + std::to_string(n) + "\n");
}

// Another program (or another run) puts a file of its own under the
// destination's name at the last moment, between the final check and the
// rename: that file stays, the run fails, and no temporary remains.
std::string flip_dir;

void put_theirs()
{
    write_file(flip_dir + "/theirs", "their file\n");
    if (std::rename((flip_dir + "/theirs").c_str(), (flip_dir + "/out").c_str()) != 0) {
        std::abort();
    }
}

TEST_P(Steps, NameFlippedBeforeTheRenameIsKept)
{
    if (GetParam()) {
        write_file(dest, old_bytes);
    }
    flip_dir = dir;
    dest_before_rename = put_theirs;
    const Fault healthy = {"Healthy", n, never, never, false, Buffering::none, ""};
    EXPECT_EXIT(run_with(healthy, dest, out), testing::ExitedWithCode(1),
                testing::StrEq("Error writing output file.\n"));
    dest_before_rename = nullptr;
    const std::map<std::string, std::string> want = {{"out", "their file\n"}};
    EXPECT_EQ(contents(dir), want);
    EXPECT_EQ(read_file(out), "hexloom converting...\n");
}

INSTANTIATE_TEST_SUITE_P(Destination, Steps, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "Existing" : "New";
                         });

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
    Sink sink = {std::fopen((dir + "/out").c_str(), "wb"), 0, 100, false};
    std::FILE *fin = open_source(&src);
    std::FILE *fout = open_sink(&sink, Buffering::none);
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
