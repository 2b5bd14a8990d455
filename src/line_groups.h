// Optional vector units for the writer's hot loop: the text of whole groups
// of lines at a time. The build compiles in the units that the target
// compiler can build (line_groups_<feature>.cpp), and line_groups.cpp picks
// the widest one that the processor runs; the writer's portable loop covers
// the rest and is used alone where there is no unit or the processor lacks
// what each one needs.
#ifndef HEXLOOM_LINE_GROUPS_H
#define HEXLOOM_LINE_GROUPS_H

#include "array_text.h"

// The text of one whole line: its line break and six items.
constexpr std::size_t line_text = break_len + per_line * item_len;

// Writes the text of as many whole groups as `lines` lines read from b hold
// at p, each line led by its line break, exactly as the portable loop would,
// and returns the number of lines written.
using group_writer = std::size_t (*)(char *p, const unsigned char *b, std::size_t lines);

// The best unit's writer, or nullptr where the build or the processor has none.
group_writer find_group_writer();

// Each unit's writer, or nullptr where the processor lacks its feature.
group_writer avx2_group_writer();
group_writer ssse3_group_writer();

#endif
