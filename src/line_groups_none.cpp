/*
 * Finds no vector unit, so emit_bytes converts every block through put_block.
 */
#include "line_groups.h"

group_writer find_group_writer()
{
    return nullptr;
}
