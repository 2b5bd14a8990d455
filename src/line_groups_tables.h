// The constant tables that the x86 vector units build their stores from.
//
// A group of whole lines fills whole vector stores exactly. Each store is a
// constant template (line breaks, quotes, commas, blanks) with the hex
// digits of its items shuffled in. The digits of the group's bytes are made
// in registers of eight source bytes each, as high digit, low digit pairs,
// with the same sixteen digits in every 16-byte lane of the register,
// because the byte shuffle never crosses a lane; a store then takes its
// digits from the one or two registers that its items' bytes fall in.
#ifndef HEXLOOM_LINE_GROUPS_TABLES_H
#define HEXLOOM_LINE_GROUPS_TABLES_H

#include "line_groups.h"

#include <cstdint>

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

// The tables for groups of `lines` lines written in stores of `width` bytes.
template <std::size_t lines, std::size_t width> struct group_tables {
    static constexpr std::size_t bytes = lines * per_line;
    static constexpr std::size_t text_len = lines * line_text;
    static constexpr std::size_t stores = text_len / width;
    static constexpr std::size_t regs = bytes / 8;
    static_assert(text_len % width == 0, "a group must fill whole vector stores");
    static_assert(bytes % 8 == 0, "a group must fill whole digit registers");

    // The text of a group with 0 in place of every digit.
    alignas(width) std::uint8_t text[text_len];
    // For each store and digit register, the digit each character takes
    // from that register, or 0x80 (the shuffle's zero) for none.
    alignas(width) std::uint8_t pick[stores][regs][width];
    bool uses[stores][regs];
    // The digit for each value of a half byte, in every lane.
    alignas(width) std::uint8_t hex[width];
};

template <std::size_t lines, std::size_t width> constexpr group_tables<lines, width> make_tables()
{
    using tables = group_tables<lines, width>;
    constexpr std::size_t high_at = digit_at(0xf0);
    constexpr std::size_t low_at = digit_at(0x0f);
    constexpr std::size_t lane = 16;
    tables t{};
    for (auto &store : t.pick) {
        for (auto &reg : store) {
            for (auto &c : reg) {
                c = 0x80;
            }
        }
    }
    const item blank = item_text(0);
    std::size_t at = 0;
    for (std::size_t g = 0; g < tables::bytes; g++) {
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
                t.pick[pos / width][reg][pos % width] =
                    static_cast<std::uint8_t>(2 * (g % 8) + (high ? 0 : 1));
                t.uses[pos / width][reg] = true;
            } else {
                t.text[pos] = static_cast<std::uint8_t>(blank[k]);
            }
        }
        at += item_len;
    }
    for (std::size_t v = 0; v < width; v++) {
        t.hex[v] = static_cast<std::uint8_t>(item_text(static_cast<unsigned>(v % lane))[low_at]);
    }
    return t;
}

#endif
