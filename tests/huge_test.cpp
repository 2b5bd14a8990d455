// Sources past 2^31 bytes, beyond a 32-bit count: a sparse file of
// 2^31 + 5 bytes, converted to /dev/null and through pipes.
#include "process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

// The build asks for 64-bit file offsets; without them there is no huge file.
static_assert(sizeof(off_t) >= 8, "needs 64-bit file offsets");

namespace
{

class Huge : public testing::Test
{
  protected:
    void SetUp() override
    {
        if (testing_windows()) {
            GTEST_SKIP() << "needs Linux pipes and devices";
        }
        dir = make_temp_dir();
        path = dir + "/huge.bin";
        // 2^31 bytes of zeros that take no disk space, then five letters to
        // show where the data ends.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 1LL << 31), 0);
        ASSERT_EQ(lseek(fd, 0, SEEK_END), 1LL << 31);
        ASSERT_EQ(write(fd, "hello", 5), 5);
        ASSERT_EQ(close(fd), 0);
    }
    void TearDown() override
    {
        if (!dir.empty()) {
            remove_tree(dir);
        }
    }
    std::string dir;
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

} // namespace

int main(int argc, char **argv)
{
    return cli_main(argc, argv);
}
