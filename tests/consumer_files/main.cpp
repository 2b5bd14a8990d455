// Prints each row of the tables site and made as "<table> <path in hex>
// <size>" and writes its bytes to <table><index>.out, for the test to
// compare with the files; checks what needs no file: each path finds its
// row, paths that are not in site find nothing, each file's bytes end in a
// 0 and those of site are aligned on 64 bytes, and each library reads its
// own table site. Prints what is wrong to stderr and fails.
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>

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

void put(const std::string &table, std::size_t index, const hexloom_file &row,
         const hexloom_file *found, std::uintptr_t align)
{
    std::cout << table << ' ' << std::hex << std::setfill('0');
    for (const char *c = row.path; *c != '\0'; ++c)
        std::cout << std::setw(2) << static_cast<unsigned>(static_cast<unsigned char>(*c));
    std::cout << std::dec << ' ' << row.size << '\n';
    std::ofstream out(table + std::to_string(index) + ".out", std::ios::binary);
    out.write(reinterpret_cast<const char *>(row.data), static_cast<std::streamsize>(row.size));
    out.close();
    if (out.fail())
        fail("cannot write", row.path);
    if (found != &row)
        fail("not found", row.path);
    if (row.data[row.size] != 0)
        fail("no 0 after the bytes", row.path);
    if (reinterpret_cast<std::uintptr_t>(row.data) % align != 0)
        fail("not aligned", row.path);
}

} // namespace

int main()
{
    const char *const absent[] = {"",          "missing",    "www/", "www/index.html",
                                  "index.htm", "index.html/"};
    for (std::size_t i = 0; i < site_count; ++i)
        put("site", i, site[i], site_find(site[i].path), 64);
    for (std::size_t i = 0; i < made_count; ++i)
        put("made", i, made[i], made_find(made[i].path), 1);
    for (const char *path : absent) {
        if (site_find(path) != nullptr)
            fail("found", path);
    }
    if (who_a() != 'a' || who_b() != 'b') {
        std::cerr << "the libraries read " << who_a() << " and " << who_b()
                  << ", not 'a' and 'b'\n";
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
