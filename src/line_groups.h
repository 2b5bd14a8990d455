// Optional vector units for the writer's hot loop: the text of whole groups
// of four lines at a time. The build compiles in the units that the target
// compiler can build (line_groups_<feature>.cpp), and line_groups.cpp picks
// one at run time; the writer's portable loop covers the rest and is used
// alone where there is no unit or the processor lacks what each one needs.
#ifndef HEXLOOM_LINE_GROUPS_H
#define HEXLOOM_LINE_GROUPS_H

#include "array_text.h"

// Four lines of per_line items, each led by its line break.
constexpr std::size_t group_bytes = 4 * per_line;
constexpr std::size_t group_text = 4 * (break_len + per_line * item_len);

// Writes the text of n groups read from b at p, each line led by its line
// break, exactly as the portable loop would, and returns the end of it.
using group_writer = char *(*)(char *p, const unsigned char *b, std::size_t n);

// The best unit's writer, or nullptr where the build or the processor has none.
group_writer find_group_writer();

// Each unit's writer, or nullptr where the processor lacks its feature.
group_writer ssse3_group_writer();

#endif
