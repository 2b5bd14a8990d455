#include "array_writer.h"
#include "array_text.h"
#include "line_groups.h"

#include <array>
#include <cstring>

namespace
{

constexpr std::size_t block = 512;

// The text of every possible item, worked out at compile time so that the
// body loop copies one item's text per byte and never formats.
constexpr std::array<item, 256> make_items()
{
    std::array<item, 256> t{};
    for (unsigned b = 0; b < 256; b++) {
        t[b] = item_text(b);
    }
    return t;
}

constexpr auto items = make_items();

// The worst case for one block: every byte an item, plus a line break for
// each started line, one more than the block's share when it starts mid-line.
constexpr std::size_t block_text_max = block * item_len + (block / per_line + 2) * break_len;

// The text goes out in writes of this size that end on multiples of it in
// the destination. Page-cache file systems take writes that are aligned to
// their large pages more cheaply than the same bytes at other offsets (the
// measurement is in bench/README.md), and the buffer stays small enough to
// keep the process's memory fixed and low.
constexpr std::size_t chunk = 128 * 1024;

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
// byte's position in the whole source, never on where a read ended. groups
// is the vector unit's writer, or nullptr.
char *put_block(char *p, const unsigned char *b, std::size_t n, int *col, group_writer groups)
{
    const unsigned char *end = b + n;
    // Finish the line that the previous block left open.
    for (; *col != 0 && b != end; b++) {
        p = put_item(p, *b);
        *col = *col + 1 == per_line ? 0 : *col + 1;
    }
    if (groups != nullptr && b != end) {
        // The unit does all the rest, as a line start, in its own groups.
        const std::size_t rest = static_cast<std::size_t>(end - b);
        groups(p, b, rest);
        *col = static_cast<int>(rest % per_line);
        return p + rest * item_len + (rest + per_line - 1) / per_line * break_len;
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
    // A block, and the bytes that a vector unit reads past it.
    unsigned char buf[block + group_overread] = {};
    // One chunk, the text of the block that crossed its end, and what a
    // vector unit writes past that. Static, so that it does not need a stack
    // larger than a small limit allows.
    static char text[chunk + block_text_max + group_overwrite];
    char *p = text;
    std::int64_t totbytes = 0;
    int col = 0;
    std::size_t nbytes;
    const group_writer groups = find_group_writer();

    // The first write only reaches the next chunk boundary. Streams with no
    // position, such as pipes, have no boundaries to keep.
    const auto pos = ftello(fout);
    std::size_t want = chunk - (pos > 0 ? static_cast<std::size_t>(pos % chunk) : 0);

    while ((nbytes = std::fread(buf, 1, block, fin)) > 0) {
        p = put_block(p, buf, nbytes, &col, groups);
        totbytes += static_cast<std::int64_t>(nbytes);
        if (static_cast<std::size_t>(p - text) >= want) {
            if (!put(fout, text, want)) {
                return totbytes; // no point converting the rest into a broken stream
            }
            std::size_t rest = static_cast<std::size_t>(p - text) - want;
            std::memmove(text, text + want, rest);
            p = text + rest;
            want = chunk;
        }
    }
    put(fout, text, static_cast<std::size_t>(p - text));
    return totbytes;
}

void emit_trailer(std::FILE *fout)
{
    put(fout, trailer, sizeof trailer - 1);
}
