// SHA-256, for the digests that the generated units carry: a unit's text
// changes whenever the bytes it embeds change, so that a compiler cache
// that hashes the unit, or its preprocessed text, tells the two apart.
#ifndef HEXLOOM_SHA256_H
#define HEXLOOM_SHA256_H

#include <cstddef>
#include <cstdint>

// The state of one digest, fed in any number of pieces.
struct sha256 {
    std::uint32_t h[8];
    unsigned char block[64];
    std::size_t used;     // bytes waiting in block
    std::uint64_t length; // bytes fed so far
};

void sha256_start(sha256 *s);
void sha256_add(sha256 *s, const void *data, std::size_t n);
// Writes the digest as 64 lowercase hexadecimal digits and a NUL.
void sha256_hex(sha256 *s, char out[65]);

#endif
