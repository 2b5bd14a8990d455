// Writes every embed back to <name>.out and prints its name and size;
// fails if the aligned one is not aligned or a NUL one lacks its 0.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

#include "hexloom/big.h"
#include "hexloom/empty.h"
#include "hexloom/every_byte.h"
#include "hexloom/notes.h"

namespace
{

bool put(const std::string &name, const unsigned char *data, std::size_t size)
{
    std::ofstream out(name + ".out", std::ios::binary);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    out.close();
    std::cout << name << ' ' << size << '\n';
    return !out.fail();
}

} // namespace

int main()
{
    if (reinterpret_cast<std::uintptr_t>(big) % 4096 != 0) {
        std::cerr << "big is not aligned on 4096 bytes\n";
        return 1;
    }
    if (notes[notes_size] != 0 || empty[empty_size] != 0) {
        std::cerr << "a NUL embed does not end in 0\n";
        return 1;
    }
    const bool ok = put("every_byte", every_byte, every_byte_size) && put("big", big, big_size) &&
                    put("notes", notes, notes_size) && put("empty", empty, empty_size);
    return ok ? 0 : 1;
}
