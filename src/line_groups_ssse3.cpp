// The line groups with SSSE3, for x86 processors with GCC or Clang. Only the
// functions marked SSSE3 use it, so the unit needs no build flag of its own,
// and they run only after a check that the processor has it.
//
// Four lines are the fewest whose text (208 characters) fills whole 16-byte
// stores: 13 of them, made as line_groups_tables.h describes.
#include "line_groups.h"
#include "line_groups_tables.h"

#include <tmmintrin.h>

#include <utility>

#define SSSE3 __attribute__((target("ssse3")))

namespace
{

constexpr std::size_t group_lines = 4;
using tables = group_tables<group_lines, 16>;
constexpr tables tab = make_tables<group_lines, 16>();

SSSE3 __m128i load(const std::uint8_t *p)
{
    return _mm_load_si128(reinterpret_cast<const __m128i *>(p));
}

// The stores are spelled out through fold expressions over index sequences
// rather than written as a loop over stores with a loop over registers
// inside. That way every store and register number is a constant: each
// store's template and shuffle masks are fixed loads, a register that a
// store does not use drops out at compile time, and the digits stay in
// registers. Neither GCC 12 nor Clang 14 unrolls the plain two-level loop,
// which keeps its run-time tests of tab.uses and runs several times slower
// (the measurement is in the commit that added this note), so keep the
// folds.
template <std::size_t S, std::size_t R> SSSE3 __m128i add_digits(__m128i v, const __m128i *digits)
{
    if constexpr (tab.uses[S][R]) {
        v = _mm_or_si128(v, _mm_shuffle_epi8(digits[R], load(tab.pick[S][R])));
    }
    return v;
}

template <std::size_t S, std::size_t... R>
SSSE3 void put_store(char *p, const __m128i *digits, std::index_sequence<R...>)
{
    __m128i v = load(tab.text + S * 16);
    ((v = add_digits<S, R>(v, digits)), ...);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + S * 16), v);
}

template <std::size_t... S>
SSSE3 void put_stores(char *p, const __m128i *digits, std::index_sequence<S...>)
{
    (put_store<S>(p, digits, std::make_index_sequence<tables::regs>{}), ...);
}

SSSE3 void put_groups(char *p, const unsigned char *b, std::size_t n)
{
    const __m128i hex = load(tab.hex);
    const __m128i nibble = _mm_set1_epi8(0x0f);
    static_assert(group_overread % tables::bytes == 0 && tables::text_len <= group_overwrite,
                  "a group must fit what the writer hands over and allows");
    // Whole groups, the last one only partly the caller's bytes.
    const unsigned char *end = b + n;
    for (; b < end; b += tables::bytes, p += tables::text_len) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
        const __m128i x1 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(b + 16));
        // Shifting 16-bit lanes moves bits across bytes; the mask drops them.
        const __m128i hi0 = _mm_shuffle_epi8(hex, _mm_and_si128(_mm_srli_epi16(x0, 4), nibble));
        const __m128i lo0 = _mm_shuffle_epi8(hex, _mm_and_si128(x0, nibble));
        const __m128i hi1 = _mm_shuffle_epi8(hex, _mm_and_si128(_mm_srli_epi16(x1, 4), nibble));
        const __m128i lo1 = _mm_shuffle_epi8(hex, _mm_and_si128(x1, nibble));
        const __m128i digits[tables::regs] = {
            _mm_unpacklo_epi8(hi0, lo0), _mm_unpackhi_epi8(hi0, lo0), _mm_unpacklo_epi8(hi1, lo1)};
        put_stores(p, digits, std::make_index_sequence<tables::stores>{});
    }
}

} // namespace

group_writer ssse3_group_writer()
{
    return __builtin_cpu_supports("ssse3") ? put_groups : nullptr;
}
