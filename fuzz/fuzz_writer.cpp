// libFuzzer target: the fuzz input is the source, fed to the writer through
// an in-memory stream. The text that comes out is decoded again by a strict
// parser of the format, which must give back the input exactly.
#include "array_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

const char header[] = "\t unsigned char bin_data[] = {";
const char linebreak[] = "\r\n\t\t";
const char trailer[] = "\n\t};\n";

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "format violated: %s\n", what);
        std::abort();
    }
}

bool take(const std::string &t, std::size_t *at, const char *piece)
{
    const std::size_t n = std::strlen(piece);
    if (t.compare(*at, n, piece) != 0) {
        return false;
    }
    *at += n;
    return true;
}

int hex(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1; // upper case is not the format
}

// Decodes header, items with a line break before every sixth, and trailer;
// anything else anywhere aborts.
std::string decode(const std::string &t)
{
    std::string bytes;
    std::size_t at = 0;
    check(take(t, &at, header), "header");
    while (at < t.size() && t.compare(at, std::strlen(trailer), trailer) != 0) {
        if (bytes.size() % 6 == 0) {
            check(take(t, &at, linebreak), "line break before every sixth item");
        }
        check(take(t, &at, "'\\x"), "item opening");
        check(at + 2 <= t.size(), "two digits");
        const int hi = hex(t[at]);
        const int lo = hex(t[at + 1]);
        check(hi >= 0 && lo >= 0, "lowercase hex digits");
        at += 2;
        check(take(t, &at, "', "), "item closing");
        bytes += static_cast<char>(hi * 16 + lo);
    }
    check(take(t, &at, trailer), "trailer");
    check(at == t.size(), "nothing after the trailer");
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // fmemopen refuses an empty buffer on some C libraries.
    std::FILE *fin = size > 0 ? fmemopen(const_cast<std::uint8_t *>(data), size, "rb")
                              : std::fopen("/dev/null", "rb");
    check(fin != nullptr, "open the input");
    char *mem = nullptr;
    std::size_t len = 0;
    std::FILE *fout = open_memstream(&mem, &len);
    check(fout != nullptr, "open the output");

    emit_header(fout);
    const std::int64_t count = emit_bytes(fin, fout);
    emit_trailer(fout);
    check(!std::ferror(fin) && !std::ferror(fout), "no stream errors");
    check(std::fclose(fout) == 0, "close the output");
    std::fclose(fin);

    const std::string text(mem, len);
    std::free(mem);
    check(count == static_cast<std::int64_t>(size), "count");
    check(text.size() == 35 + 8 * size + 4 * ((size + 5) / 6), "size 35 + 8n + 4 ceil(n/6)");
    check(decode(text) == std::string(reinterpret_cast<const char *>(data), size),
          "decoded bytes equal the input");
    return 0;
}
