// store_floor SOURCE DEST: the cost of hexloom's reads, stores and writes
// with no formatting at all, as the floor that the writer is measured
// against. It reads SOURCE in the same 512-byte blocks from the same 16 KiB
// stream buffer, fills as many bytes of text per block as hexloom makes
// (8 per byte and 4 per started line) with memset, and hands the text to
// an unbuffered DEST in the same chunks, ending on the same multiples of
// DEST's position. What it writes is not array text: only its length is.
//
// store_floor SOURCE DEST beside: the same into a temporary beside DEST,
// renamed over DEST once it is closed, as `mv -f` does within one file
// system: the floor for a destination that is written beside and renamed.
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

constexpr std::size_t block = 512;
constexpr std::size_t per_line = 6;
constexpr std::size_t item_len = 8;
constexpr std::size_t break_len = 4;
constexpr std::size_t block_text_max = block * item_len + (block / per_line + 2) * break_len;

#ifndef FLOOR_CHUNK
#define FLOOR_CHUNK (128 * 1024)
#endif
constexpr std::size_t chunk = FLOOR_CHUNK;

char inbuf[16 * 1024];
unsigned char buf[block];
char text[chunk + block_text_max];

} // namespace

int main(int argc, char **argv)
{
    const bool beside = argc == 4 && std::strcmp(argv[3], "beside") == 0;
    if (argc != 3 && !beside) {
        std::fputs("store_floor source dest [beside]\n", stderr);
        return 2;
    }
    const std::string temporary = std::string(argv[2]) + ".floor-tmp";
    const char *written = beside ? temporary.c_str() : argv[2];
    std::FILE *fin = std::fopen(argv[1], "rb");
    std::FILE *fout = fin != nullptr ? std::fopen(written, "wb") : nullptr;
    if (fout == nullptr) {
        std::perror("store_floor");
        return 1;
    }
    std::setvbuf(fin, inbuf, _IOFBF, sizeof inbuf);
    std::setvbuf(fout, nullptr, _IONBF, 0);

    char *p = text;
    std::size_t col = 0;
    std::size_t nbytes;
    const long pos = std::ftell(fout);
    std::size_t want = chunk - (pos > 0 ? static_cast<std::size_t>(pos) % chunk : 0);
    while ((nbytes = std::fread(buf, 1, block, fin)) > 0) {
        // The line breaks that this block starts: one for each position
        // that is a multiple of six.
        const std::size_t breaks =
            (col + nbytes + per_line - 1) / per_line - (col + per_line - 1) / per_line;
        col = (col + nbytes) % per_line;
        const std::size_t n = nbytes * item_len + breaks * break_len;
        std::memset(p, buf[0], n);
        p += n;
        if (static_cast<std::size_t>(p - text) >= want) {
            if (std::fwrite(text, 1, want, fout) != want) {
                return 1;
            }
            const std::size_t rest = static_cast<std::size_t>(p - text) - want;
            std::memmove(text, text + want, rest);
            p = text + rest;
            want = chunk;
        }
    }
    const std::size_t rest = static_cast<std::size_t>(p - text);
    const bool ok = std::fwrite(text, 1, rest, fout) == rest && std::fclose(fout) == 0;
    std::fclose(fin);
    return ok && (!beside || std::rename(written, argv[2]) == 0) ? 0 : 1;
}
