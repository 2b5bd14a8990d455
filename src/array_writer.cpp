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

char *put_item(char *p, unsigned char byte)
{
    std::memcpy(p, items[byte].data(), item_len);
    return p + item_len;
}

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
        const unsigned char *b = buf;
        const unsigned char *end = buf + nbytes;
        char *p = text;
        // Finish the line that the previous block left open.
        for (; col != 0 && b != end; b++) {
            p = put_item(p, *b);
            col = col + 1 == per_line ? 0 : col + 1;
        }
        // Whole lines, with no per-byte test for the line break.
        for (; end - b >= per_line; b += per_line) {
            std::memcpy(p, linebreak, break_len);
            p += break_len;
            for (int i = 0; i < per_line; i++) {
                p = put_item(p, b[i]);
            }
        }
        // Open the next line with what is left.
        if (b != end) {
            std::memcpy(p, linebreak, break_len);
            p += break_len;
            for (; b != end; b++) {
                p = put_item(p, *b);
                col++;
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
