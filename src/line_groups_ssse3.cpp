// The line groups with SSSE3, for x86 processors with GCC or Clang. Only the
// functions marked SSSE3 use it, so the unit needs no build flag of its own,
// and they run only after a check that the processor has it.
//
// Four lines are the fewest whose text fills whole vector stores. Each store
// is a constant template (line breaks, quotes, commas, blanks) with the hex
// digits of its items shuffled in: the digits of all the group's bytes are
// made at once, a register of bytes per instruction, and a shuffle puts each
// one where its item has it.
#include "line_groups.h"

#include <tmmintrin.h>

#include <cstdint>
#include <utility>

#define SSSE3 __attribute__((target("ssse3")))

namespace
{

constexpr std::size_t lanes = 16;
constexpr std::size_t stores = group_text / lanes;
static_assert(group_text % lanes == 0, "a group must fill whole vector stores");

// The digit registers: 8 source bytes each, as high digit, low digit pairs.
constexpr std::size_t digit_regs = group_bytes / 8;

// Where in an item the high and the low digit stand: where an item's text
// changes with the byte's high or low half.
constexpr std::size_t digit_at(unsigned changed)
{
    const item zero = item_text(0);
    const item other = item_text(changed);
    std::size_t at = 0;
    while (zero[at] == other[at]) {
        at++;
    }
    return at;
}
constexpr std::size_t high_at = digit_at(0xf0);
constexpr std::size_t low_at = digit_at(0x0f);

struct tables {
    // The text of a group with 0 in place of every digit.
    alignas(lanes) std::uint8_t text[group_text];
    // For each store and digit register, the digit each character takes
    // from that register, or 0x80 (the shuffle's zero) for none.
    alignas(lanes) std::uint8_t pick[stores][digit_regs][lanes];
    bool uses[stores][digit_regs];
    // The digit for each value of a half byte.
    alignas(lanes) std::uint8_t hex[lanes];
};

constexpr tables make_tables()
{
    tables t{};
    for (auto &store : t.pick) {
        for (auto &reg : store) {
            for (auto &lane : reg) {
                lane = 0x80;
            }
        }
    }
    const item blank = item_text(0);
    std::size_t at = 0;
    for (std::size_t g = 0; g < group_bytes; g++) {
        if (g % per_line == 0) {
            for (std::size_t k = 0; k < break_len; k++) {
                t.text[at++] = static_cast<std::uint8_t>(linebreak[k]);
            }
        }
        for (std::size_t k = 0; k < item_len; k++) {
            const std::size_t pos = at + k;
            const bool high = k == high_at;
            if (high || k == low_at) {
                const std::size_t reg = g / 8;
                t.pick[pos / lanes][reg][pos % lanes] =
                    static_cast<std::uint8_t>(2 * (g % 8) + (high ? 0 : 1));
                t.uses[pos / lanes][reg] = true;
            } else {
                t.text[pos] = static_cast<std::uint8_t>(blank[k]);
            }
        }
        at += item_len;
    }
    for (unsigned v = 0; v < lanes; v++) {
        t.hex[v] = static_cast<std::uint8_t>(item_text(v)[low_at]);
    }
    return t;
}

constexpr tables tab = make_tables();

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
    __m128i v = load(tab.text + S * lanes);
    ((v = add_digits<S, R>(v, digits)), ...);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + S * lanes), v);
}

template <std::size_t... S>
SSSE3 void put_stores(char *p, const __m128i *digits, std::index_sequence<S...>)
{
    (put_store<S>(p, digits, std::make_index_sequence<digit_regs>{}), ...);
}

SSSE3 char *put_groups(char *p, const unsigned char *b, std::size_t n)
{
    const __m128i hex = load(tab.hex);
    const __m128i nibble = _mm_set1_epi8(0x0f);
    for (; n > 0; n--, b += group_bytes, p += group_text) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
        const __m128i x1 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(b + 16));
        // Shifting 16-bit lanes moves bits across bytes; the mask drops them.
        const __m128i hi0 = _mm_shuffle_epi8(hex, _mm_and_si128(_mm_srli_epi16(x0, 4), nibble));
        const __m128i lo0 = _mm_shuffle_epi8(hex, _mm_and_si128(x0, nibble));
        const __m128i hi1 = _mm_shuffle_epi8(hex, _mm_and_si128(_mm_srli_epi16(x1, 4), nibble));
        const __m128i lo1 = _mm_shuffle_epi8(hex, _mm_and_si128(x1, nibble));
        const __m128i digits[digit_regs] = {
            _mm_unpacklo_epi8(hi0, lo0), _mm_unpackhi_epi8(hi0, lo0), _mm_unpacklo_epi8(hi1, lo1)};
        put_stores(p, digits, std::make_index_sequence<stores>{});
    }
    return p;
}

} // namespace

group_writer ssse3_group_writer()
{
    return __builtin_cpu_supports("ssse3") ? put_groups : nullptr;
}
