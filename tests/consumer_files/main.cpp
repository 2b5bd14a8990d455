// files <www dir> <made dir> <path>...: checks the table site against the
// files <www dir>/<path>, given in the table's order, the table made against
// <made dir>/copy.txt, and that each library reads its own table site.
// Prints what is wrong to stderr and fails.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "hexloom/made.h"
#include "hexloom/site.h"

int who_a();
int who_b();

namespace
{

int failures = 0;

void fail(const std::string &what, const std::string &path)
{
    std::cerr << what << ": " << path << '\n';
    ++failures;
}

// The file's bytes must be the row's, followed by a 0.
void same_bytes(const hexloom_file &row, const std::string &dir, std::uintptr_t align)
{
    std::ifstream in(dir + "/" + row.path, std::ios::binary);
    if (!in) {
        fail("cannot read", row.path);
        return;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    if (bytes.size() != row.size ||
        (row.size > 0 && std::memcmp(bytes.data(), row.data, row.size) != 0))
        fail("not the file's bytes", row.path);
    if (row.data[row.size] != 0)
        fail("no 0 after the bytes", row.path);
    if (reinterpret_cast<std::uintptr_t>(row.data) % align != 0)
        fail("not aligned", row.path);
}

} // namespace

int main(int argc, char **argv)
{
    const char *const absent[] = {"",          "missing",    "www/", "www/index.html",
                                  "index.htm", "index.html/"};
    if (argc < 3 || site_count != static_cast<std::size_t>(argc - 3)) {
        std::cerr << "site has " << site_count << " files, not " << argc - 3 << '\n';
        return 1;
    }
    for (std::size_t i = 0; i < site_count; ++i) {
        const char *path = argv[i + 3];
        if (std::strcmp(site[i].path, path) != 0)
            fail("out of order or another path", site[i].path);
        if (site_find(path) != &site[i])
            fail("not found", path);
        same_bytes(site[i], argv[1], 64);
    }
    for (const char *path : absent) {
        if (site_find(path) != nullptr)
            fail("found", path);
    }
    if (made_count != 1 || std::strcmp(made[0].path, "copy.txt") != 0 ||
        made_find("copy.txt") != made)
        fail("the table made is not copy.txt alone", made[0].path);
    same_bytes(made[0], argv[2], 1);
    if (who_a() != 'a' || who_b() != 'b') {
        std::cerr << "the libraries read " << who_a() << " and " << who_b()
                  << ", not 'a' and 'b'\n";
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
