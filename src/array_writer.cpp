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
constexpr std::size_t block_text_max = block * item_len + (block / per_line + 2) * break_len;

// The text of this many blocks is gathered before it goes to the stream in
// one write: about 140 KiB. A stream without a buffer of its own hands it
// straight to the system with no copy, and writes this large keep the
// per-call cost of a file system (measured on ext4) small.
constexpr std::size_t blocks_per_write = 32;

char *put_item(char *p, unsigned char byte)
{
    std::memcpy(p, items[byte].data(), item_len);
    return p + item_len;
}

char *put_break(char *p)
{
    std::memcpy(p, linebreak, break_len);
    return p + break_len;
}

// Writes the items of b[0..n) at p, with the line breaks that their
// positions call for. *col is the number of items already on the current
// line, 0 to 5; it runs on across blocks, so the layout depends only on a
// byte's position in the whole source, never on where a read ended.
char *put_block(char *p, const unsigned char *b, std::size_t n, int *col)
{
    const unsigned char *end = b + n;
    // Finish the line that the previous block left open.
    for (; *col != 0 && b != end; b++) {
        p = put_item(p, *b);
        *col = *col + 1 == per_line ? 0 : *col + 1;
    }
    // Whole lines, with no per-byte test for the line break.
    for (; end - b >= per_line; b += per_line) {
        p = put_break(p);
        p = put_item(p, b[0]);
        p = put_item(p, b[1]);
        p = put_item(p, b[2]);
        p = put_item(p, b[3]);
        p = put_item(p, b[4]);
        p = put_item(p, b[5]);
    }
    // Open the next line with what is left.
    if (b != end) {
        p = put_break(p);
        for (; b != end; b++) {
            p = put_item(p, *b);
            ++*col;
        }
    }
    return p;
}

bool put(std::FILE *fout, const char *s, std::size_t n)
{
    // A short write also sets the stream's error indicator for the caller.
    return std::fwrite(s, 1, n, fout) == n;
}

} // namespace

void emit_header(std::FILE *fout)
{
    put(fout, header, sizeof header - 1);
}

std::int64_t emit_bytes(std::FILE *fin, std::FILE *fout)
{
    unsigned char buf[block];
    char text[blocks_per_write * block_text_max];
    char *p = text;
    std::int64_t totbytes = 0;
    int col = 0;
    std::size_t nbytes;

    while ((nbytes = std::fread(buf, 1, block, fin)) > 0) {
        p = put_block(p, buf, nbytes, &col);
        totbytes += static_cast<std::int64_t>(nbytes);
        if (p > text + sizeof text - block_text_max) {
            if (!put(fout, text, static_cast<std::size_t>(p - text))) {
                return totbytes; // no point converting the rest into a broken stream
            }
            p = text;
        }
    }
    put(fout, text, static_cast<std::size_t>(p - text));
    return totbytes;
}

void emit_trailer(std::FILE *fout)
{
    put(fout, trailer, sizeof trailer - 1);
}
