// The line groups with AVX2, for x86 processors with GCC or Clang. Only the
// functions marked AVX2 use it, so the unit needs no build flag of its own,
// and they run only after a check that the processor has it.
//
// Eight lines are the fewest whose text (416 characters) fills whole 32-byte
// stores: 13 of them, made as line_groups_tables.h describes, so each store
// does twice the work of an SSSE3 one.
#include "line_groups.h"
#include "line_groups_tables.h"

#include <immintrin.h>

#include <utility>

#define AVX2 __attribute__((target("avx2")))

namespace
{

constexpr std::size_t group_lines = 8;
using tables = group_tables<group_lines, 32>;
constexpr tables tab = make_tables<group_lines, 32>();

AVX2 __m256i load(const std::uint8_t *p)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(p));
}

// The stores are spelled out through fold expressions, as in the SSSE3 unit
// and for the same reason: every store and register number is a constant.
template <std::size_t S, std::size_t R> AVX2 __m256i add_digits(__m256i v, const __m256i *digits)
{
    if constexpr (tab.uses[S][R]) {
        v = _mm256_or_si256(v, _mm256_shuffle_epi8(digits[R], load(tab.pick[S][R])));
    }
    return v;
}

template <std::size_t S, std::size_t... R>
AVX2 void put_store(char *p, const __m256i *digits, std::index_sequence<R...>)
{
    __m256i v = load(tab.text + S * 32);
    ((v = add_digits<S, R>(v, digits)), ...);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + S * 32), v);
}

template <std::size_t... S>
AVX2 void put_stores(char *p, const __m256i *digits, std::index_sequence<S...>)
{
    (put_store<S>(p, digits, std::make_index_sequence<tables::regs>{}), ...);
}

// The digits of 16 source bytes, in two registers of eight.
AVX2 void make_digits(__m256i *digits, const unsigned char *b, __m256i hex)
{
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    // The same 16 bytes in both lanes, so that every lane has every digit.
    const __m256i x =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(b)));
    // Shifting 16-bit lanes moves bits across bytes; the mask drops them.
    const __m256i hi = _mm256_shuffle_epi8(hex, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
    const __m256i lo = _mm256_shuffle_epi8(hex, _mm256_and_si256(x, nibble));
    digits[0] = _mm256_unpacklo_epi8(hi, lo);
    digits[1] = _mm256_unpackhi_epi8(hi, lo);
}

AVX2 void put_groups(char *p, const unsigned char *b, std::size_t n)
{
    const __m256i hex = load(tab.hex);
    static_assert(group_overread % tables::bytes == 0 && tables::text_len <= group_overwrite,
                  "a group must fit what the writer hands over and allows");
    // Whole groups, the last one only partly the caller's bytes.
    const unsigned char *end = b + n;
    for (; b < end; b += tables::bytes, p += tables::text_len) {
        __m256i digits[tables::regs];
        for (std::size_t r = 0; r < tables::regs; r += 2) {
            make_digits(digits + r, b + 8 * r, hex);
        }
        put_stores(p, digits, std::make_index_sequence<tables::stores>{});
    }
}

} // namespace

group_writer avx2_group_writer()
{
    return __builtin_cpu_supports("avx2") ? put_groups : nullptr;
}
