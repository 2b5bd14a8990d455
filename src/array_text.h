// The pieces of the array text, shared by the writer and its vector unit so
// that the format is spelled out in one place: the header, then the items,
// per_line to a line and each line led by a line break, then the trailer.
#ifndef HEXLOOM_ARRAY_TEXT_H
#define HEXLOOM_ARRAY_TEXT_H

#include <array>
#include <cstddef>

constexpr char header[] = "\t unsigned char bin_data[] = {";
constexpr char trailer[] = "\n\t};\n";
constexpr char linebreak[] = "\r\n\t\t";
constexpr std::size_t break_len = sizeof linebreak - 1;
constexpr int per_line = 6;
constexpr std::size_t item_len = 8;

using item = std::array<char, item_len>;

// The text of the item for one byte, "'\xNN', ".
constexpr item item_text(unsigned byte)
{
    constexpr char digits[] = "0123456789abcdef";
    return {'\'', '\\', 'x', digits[(byte >> 4) & 15], digits[byte & 15], '\'', ',', ' '};
}

#endif
