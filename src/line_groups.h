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

// The widest unit's group of lines, as the bounds of what a unit touches
// past the bytes it is given. The writer also hands the unit whole runs of
// group_overread bytes, all but the last time, so every unit's group of
// bytes divides it.
constexpr std::size_t group_lines_max = 8;
constexpr std::size_t group_overread = group_lines_max * per_line;
constexpr std::size_t group_overwrite = group_lines_max * line_text;

// Writes at p the text of the n bytes at b, whose first item starts a line:
// each line led by its line break, exactly as the portable loop would. A
// unit works in whole groups of lines, so it reads up to group_overread
// bytes past b + n, whose values do not matter, and writes up to
// group_overwrite characters past the end of the text of the n bytes.
using group_writer = void (*)(char *p, const unsigned char *b, std::size_t n);

// The best unit's writer, or nullptr where the build or the processor has none.
group_writer find_group_writer();

// Each unit's writer, or nullptr where the processor lacks its feature.
group_writer avx2_group_writer();
group_writer ssse3_group_writer();

#endif
