// The C compiler as the client: a fragment made by the command must compile
// as strict C89 and C99 and hand back the source's bytes exactly.
#include "process.h"
#include "reference.h"

#include <gtest/gtest.h>

namespace
{

const char client[] = "#include <stdio.h>\n"
                      "#include \"fragment.inc\"\n"
                      "int main(int argc, char **argv)\n"
                      "{\n"
                      "    FILE *f;\n"
                      "    if (argc != 2 || (f = fopen(argv[1], \"wb\")) == NULL)\n"
                      "        return 2;\n"
                      "    if (fwrite(bin_data, 1, sizeof bin_data, f) != sizeof bin_data)\n"
                      "        return 3;\n"
                      "    return fclose(f) != 0;\n"
                      "}\n";

class CClient : public testing::TestWithParam<const char *>
{
};

TEST_P(CClient, CompilesStrictAndHandsBackTheBytes)
{
    const std::string dir = make_temp_dir();
    write_file(dir + "/client.c", client);
    // Sizes around the line (6) and block (512) lengths; an empty source
    // would give an empty initialiser, which strict C rejects.
    for (std::size_t n : {1u, 5u, 6u, 7u, 12u, 255u, 256u, 511u, 512u, 513u, 1025u, 3073u}) {
        const std::string src = random_bytes(n, static_cast<unsigned>(n) + 11);
        write_file(dir + "/data.bin", src);
        Spawn r;
        r.dir = dir;
        r.args = {"data.bin", "fragment.inc"};
        Outcome made = run_command(r);
        ASSERT_EQ(made.status, 0) << made.err;

        Outcome cc = run_argv({HEXLOOM_CC, std::string("-std=") + GetParam(), "-pedantic", "-Wall",
                               "-Wextra", "-Werror", "-o", "client", "client.c"},
                              r);
        ASSERT_EQ(cc.status, 0) << "n=" << n << "\n" << cc.out << cc.err;

        Outcome back = run_argv({dir + "/client", "back.bin"}, r);
        ASSERT_EQ(back.status, 0) << "n=" << n;
        EXPECT_EQ(read_file(dir + "/back.bin"), src) << "n=" << n;
    }
    remove_tree(dir);
}

INSTANTIATE_TEST_SUITE_P(Std, CClient, testing::Values("c89", "c99"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace

int main(int argc, char **argv)
{
    return cli_main(argc, argv);
}
