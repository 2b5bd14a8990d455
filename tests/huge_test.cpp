// Sizes past 2^31 bytes, beyond a 32-bit count or file offset: a sparse
// source of 2^31 + 5 bytes, converted to /dev/null and through pipes, and a
// destination past 2 GiB.
#include "process.h"

#include <gtest/gtest.h>

#include "reference.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// The build asks for 64-bit file offsets; without them there is no huge file.
static_assert(sizeof(off_t) >= 8, "needs 64-bit file offsets");

namespace
{

// A fresh directory for each case, removed with what the case left in it.
class InTempDir : public testing::Test
{
  protected:
    void SetUp() override
    {
        dir = make_temp_dir();
    }
    void TearDown() override
    {
        if (!dir.empty()) {
            remove_tree(dir);
        }
    }
    std::string dir;
};

// Writes a file of `zeros` zero bytes that take no disk space, then `tail`.
void make_sparse(const std::string &path, off_t zeros, const std::string &tail)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, zeros), 0);
    ASSERT_EQ(lseek(fd, 0, SEEK_END), zeros);
    ASSERT_EQ(write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    ASSERT_EQ(close(fd), 0);
}

class Huge : public InTempDir
{
  protected:
    void SetUp() override
    {
        if (testing_windows()) {
            GTEST_SKIP() << "needs Linux pipes and devices";
        }
        InTempDir::SetUp();
        path = dir + "/huge.bin";
        // 2^31 zeros, then five letters to show where the data ends.
        make_sparse(path, off_t{1} << 31, "hello");
    }
    std::string path;
};

TEST_F(Huge, CountsPastTwoGibibytes)
{
    Spawn r;
    r.args = {path, "/dev/null"};
    Outcome o = run_command(r);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, text_lines("hexloom converting...\n\nTotal bytes processed: 2147483653\n"));
    EXPECT_EQ(o.err, "");
}

TEST_F(Huge, PipedThroughEndsWithTheRightLastLine)
{
    // 2^31 + 5 = 6 * 357913942 + 1: the five letters end the last full line
    // after two zeros, and the last line holds the final 'o' alone.
    std::string tool;
    for (const std::string &word : command_under_test()) {
        tool += "'" + word + "' ";
    }
    const std::string tail =
        "'\\x00', '\\x00', '\\x68', '\\x65', '\\x6c', '\\x6c', \r\n\t\t'\\x6f', \n\t};\n";
    Spawn r;
    Outcome o = run_argv({"bash", "-c",
                          "set -o pipefail; cat '" + path + "' | " + tool +
                              "/dev/stdin /dev/fd/3 3>&1 >/dev/null | tail -c " +
                              std::to_string(tail.size())},
                         r);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, tail);
    EXPECT_EQ(o.err, "");
}

// Reads n bytes of the file at path from offset at.
std::string read_at(const std::string &path, off_t at, std::size_t n)
{
    std::string s(n, '\0');
    const int fd = open(path.c_str(), O_RDONLY);
    const ssize_t got = fd < 0 ? -1 : pread(fd, s.data(), n, at);
    if (fd >= 0) {
        close(fd);
    }
    s.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return s;
}

// Runs the command in dir on source and dest, which must succeed with the
// summary for count bytes.
void expect_converted(const std::string &dir, const char *source, const char *dest,
                      const std::string &count)
{
    Spawn r;
    r.dir = dir;
    r.args = {source, dest};
    Outcome o = run_command(r);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, text_lines("hexloom converting...\n\nTotal bytes processed: " + count + "\n"));
    EXPECT_EQ(o.err, "");
}

// The bytes that the file system holding path can still give.
std::uint64_t free_bytes(const std::string &path)
{
    struct statvfs fs;
    if (statvfs(path.c_str(), &fs) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

// A destination past 2 GiB, beyond a 32-bit file offset: 250000002 source
// bytes make 2166666703 bytes of text. The case directory holds it only
// while the case runs. On a disk without room for it the case is skipped,
// and says so, rather than fill the disk that the other tests build on.
TEST_F(InTempDir, DestinationPastTwoGibibytesIsWrittenWhole)
{
    // Whole lines of zeros, then two lines of letters.
    const std::string tail = "hello, world";
    const off_t n = 250000002;
    const std::uint64_t room = array_size(n) + (std::uint64_t{1} << 30);
    const std::uint64_t have = free_bytes(dir);
    if (have < room) {
        GTEST_SKIP() << "needs " << room << " bytes free in " << dir << ", has " << have;
    }
    make_sparse(dir + "/src.bin", n - static_cast<off_t>(tail.size()), tail);
    expect_converted(dir, "src.bin", "out.c", "250000002");

    const std::string dest = dir + "/out.c";
    struct stat st;
    ASSERT_EQ(stat(dest.c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), array_size(n));

    // The text across the 2 GiB mark is that of zeros, and the end is the
    // tail's, so no stretch was lost or written twice on the way.
    const std::string empty = reference_array("");
    const std::size_t header = empty.find('{') + 1;
    const std::string six_zeros = reference_array(std::string(6, '\0'));
    const std::string line = six_zeros.substr(header, six_zeros.size() - empty.size());
    const off_t mark = (off_t{1} << 31) - 50;
    const auto phase = static_cast<std::size_t>((mark - static_cast<off_t>(header)) % line.size());
    const std::string at_mark = (line + line + line).substr(phase, 100);
    EXPECT_EQ(read_at(dest, mark, at_mark.size()), at_mark);
    const std::string end = reference_array(tail).substr(header);
    EXPECT_EQ(read_at(dest, st.st_size - static_cast<off_t>(end.size()), end.size()), end);
}

// An existing destination past 2 GiB is opened and emptied like any other.
TEST_F(InTempDir, DestinationPastTwoGibibytesIsReplaced)
{
    write_file(dir + "/abc.txt", "abc");
    make_sparse(dir + "/out.c", off_t{1} << 31, "hello");
    expect_converted(dir, "abc.txt", "out.c", "3");
    EXPECT_EQ(read_file(dir + "/out.c"), reference_array("abc"));
}

// A source past 2 GiB is still known as the destination when named twice:
// a size that a 32-bit stat could not hold must not hide its identity.
TEST_F(InTempDir, SourcePastTwoGibibytesIsNotItsOwnDestination)
{
    const off_t zeros = off_t{1} << 31;
    make_sparse(dir + "/huge.bin", zeros, "hello");
    Spawn r;
    r.dir = dir;
    r.args = {"huge.bin", "./huge.bin"};
    Outcome o = run_command(r);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, text_lines("Input and output are the same file.\n"));
    struct stat st;
    ASSERT_EQ(stat((dir + "/huge.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, zeros + 5);
    EXPECT_EQ(read_at(dir + "/huge.bin", zeros, 5), "hello");
}

} // namespace

int main(int argc, char **argv)
{
    return cli_main(argc, argv);
}
