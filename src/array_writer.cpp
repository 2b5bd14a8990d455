#include "array_writer.h"

#include <array>
#include <cstring>

namespace
{

constexpr char header[] = "\t unsigned char bin_data[] = {";
constexpr char linebreak[] = "\r\n\t\t";
constexpr char trailer[] = "\n\t};\n";

constexpr int per_line = 6;
constexpr std::size_t block = 512;
constexpr std::size_t item_len = 8;
constexpr std::size_t break_len = sizeof linebreak - 1;

// The text of every possible item, "'\xNN', ", worked out at compile time
// so that the body loop copies 8 bytes per byte and never formats.
constexpr std::array<std::array<char, item_len>, 256> make_items()
{
    constexpr char digits[] = "0123456789abcdef";
    std::array<std::array<char, item_len>, 256> t{};
    for (int b = 0; b < 256; b++) {
        t[b] = {'\'', '\\', 'x', digits[b >> 4], digits[b & 15], '\'', ',', ' '};
    }
    return t;
}

constexpr auto items = make_items();

// The worst case for one block: every byte an item, plus a line break for
// each started line, one more than the block's share when it starts mid-line.
constexpr std::size_t text_max = block * item_len + (block / per_line + 2) * break_len;

void put(std::FILE *fout, const char *s, std::size_t n)
{
    // A short write sets the stream's error indicator; the caller reads it.
    std::fwrite(s, 1, n, fout);
}

} // namespace

void emit_header(std::FILE *fout)
{
    put(fout, header, sizeof header - 1);
}

std::int64_t emit_bytes(std::FILE *fin, std::FILE *fout)
{
    unsigned char buf[block];
    char text[text_max];
    std::int64_t totbytes = 0;
    // Items already on the current line, 0 to 5. It runs on across blocks,
    // so the layout depends only on a byte's position in the whole source.
    int col = 0;
    std::size_t nbytes;

    while ((nbytes = std::fread(buf, 1, block, fin)) > 0) {
        char *p = text;
        for (std::size_t i = 0; i < nbytes; i++) {
            if (col == 0) {
                std::memcpy(p, linebreak, break_len);
                p += break_len;
            }
            std::memcpy(p, items[buf[i]].data(), item_len);
            p += item_len;
            if (++col == per_line) {
                col = 0;
            }
        }
        totbytes += static_cast<std::int64_t>(nbytes);
        const std::size_t len = static_cast<std::size_t>(p - text);
        if (std::fwrite(text, 1, len, fout) != len) {
            break; // no point converting the rest into a broken stream
        }
    }
    return totbytes;
}

void emit_trailer(std::FILE *fout)
{
    put(fout, trailer, sizeof trailer - 1);
}
