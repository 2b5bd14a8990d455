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
// each started line, one more than the block's share when it starts mid-line;
// with a vector unit, the bytes carried into the block come on top.
constexpr std::size_t block_text_max =
    (block + group_overread) * item_len + ((block + group_overread) / per_line + 2) * break_len;

// The text of every group of group_overread bytes fills whole vector
// stores of this many bytes, which are fastest where they do not cross a
// cache line: the writer keeps each character of the text at its offset in
// the array text modulo this.
constexpr std::size_t store_align = 32;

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

// The length of the text of n bytes that start a line.
constexpr std::size_t text_len(std::size_t n)
{
    return n * item_len + (n + per_line - 1) / per_line * break_len;
}

static_assert(group_overread % per_line == 0 && text_len(group_overread) % store_align == 0,
              "a run of group_overread bytes must be whole lines and whole stores");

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
    // Whole lines, with no per-byte test for the line break; the inner loop
    // has a constant count, which the compiler unrolls.
    for (; end - b >= per_line; b += per_line) {
        p = put_break(p);
        for (int i = 0; i < per_line; i++) {
            p = put_item(p, b[i]);
        }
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
    // The bytes that the vector unit left for the next block, a block, and
    // the bytes that the unit reads past them.
    unsigned char buf[group_overread + block + group_overread] = {};
    unsigned char *const fresh = buf + group_overread;
    // One chunk, the text of the block that crossed its end, and what a
    // vector unit writes past that, after room to start the text at its
    // offset in the array text modulo store_align. Static, so that it does
    // not need a stack larger than a small limit allows.
    alignas(store_align) static char text[store_align + chunk + block_text_max + group_overwrite];
    // The unwritten text starts at text + lead.
    std::size_t lead = 0;
    char *p = text;
    std::int64_t totbytes = 0;
    int col = 0;
    std::size_t carry = 0;
    std::size_t nbytes;
    const group_writer groups = find_group_writer();

    // The first write only reaches the next chunk boundary. Streams with no
    // position, such as pipes, have no boundaries to keep.
    const auto pos = ftello(fout);
    std::size_t want = chunk - (pos > 0 ? static_cast<std::size_t>(pos) % chunk : 0);

    while ((nbytes = std::fread(fresh, 1, block, fin)) > 0) {
        totbytes += static_cast<std::int64_t>(nbytes);
        if (groups != nullptr) {
            // The unit takes whole runs of group_overread bytes, so that each
            // of its groups starts where a group starts in the whole source,
            // its text starts where a group's text starts modulo
            // store_align, and none of its work is thrown away. It works on
            // the bytes carried from the previous block and this block's
            // together, and carries what is left to the next one.
            unsigned char *b = fresh - carry;
            const std::size_t n = carry + nbytes;
            carry = n % group_overread;
            groups(p, b, n - carry);
            p += text_len(n - carry);
            std::memmove(fresh - carry, b + n - carry, carry);
        } else {
            p = put_block(p, fresh, nbytes, &col);
        }
        if (static_cast<std::size_t>(p - text) - lead >= want) {
            if (!put(fout, text + lead, want)) {
                return totbytes; // no point converting the rest into a broken stream
            }
            // The rest goes to the place that keeps each character's offset
            // in the array text modulo store_align.
            const std::size_t rest = static_cast<std::size_t>(p - text) - lead - want;
            const std::size_t next = (lead + want) % store_align;
            std::memmove(text + next, text + lead + want, rest);
            lead = next;
            p = text + lead + rest;
            want = chunk;
        }
    }
    if (carry > 0) {
        groups(p, fresh - carry, carry);
        p += text_len(carry);
    }
    put(fout, text + lead, static_cast<std::size_t>(p - text) - lead);
    return totbytes;
}

void emit_trailer(std::FILE *fout)
{
    put(fout, trailer, sizeof trailer - 1);
}
