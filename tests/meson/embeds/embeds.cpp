// Writes every embed, and every file of the table, to the file named by its
// operand: a line with the name or path and the size, the bytes, and a
// line end; for the NUL embed and the table's files the 0 after the bytes
// too. Exits with 3 if a lookup by path fails and 4 if the aligned embed
// is not aligned.
#include "bytes.h"
#include "bytes_fragment.h"
#include "empty.h"
#include "empty_fragment.h"
#include "levels.h"
#include "text.h"

#include <cstdint>
#include <cstdio>

namespace
{

void put(std::FILE *f, const char *name, std::size_t size, const unsigned char *data,
         std::size_t count)
{
    std::fprintf(f, "%s %zu\n", name, size);
    std::fwrite(data, 1, count, f);
    std::fputc('\n', f);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        return 2;
    }
    std::FILE *f = std::fopen(argv[1], "wb");
    if (f == nullptr) {
        return 1;
    }
    put(f, "bytes", bytes_size, bytes, bytes_size);
    put(f, "bytes_fragment", bytes_fragment_size, bytes_fragment, bytes_fragment_size);
    put(f, "text", text_size, text, text_size + 1);
    put(f, "empty", empty_size, empty, empty_size);
    put(f, "empty_fragment", empty_fragment_size, empty_fragment, empty_fragment_size);
    std::fprintf(f, "levels %zu\n", levels_count);
    for (std::size_t i = 0; i < levels_count; i++) {
        put(f, levels[i].path, levels[i].size, levels[i].data, levels[i].size + 1);
        if (levels_find(levels[i].path) != &levels[i]) {
            return 3;
        }
    }
    if (levels_find("sub dir") != nullptr || levels_find("") != nullptr) {
        return 3;
    }
    if (reinterpret_cast<std::uintptr_t>(bytes) % 64 != 0) {
        return 4;
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
