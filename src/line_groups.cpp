// Picks the widest vector unit that the build has and the processor can run.
#include "line_groups.h"

group_writer find_group_writer()
{
    // The build defines HEXLOOM_UNIT_<NAME> as 1 for each unit it compiles
    // in and 0 for the others. A unit left out is named only in a discarded
    // statement, which needs no definition of it.
    if constexpr (HEXLOOM_UNIT_AVX2) {
        if (const group_writer w = avx2_group_writer()) {
            return w;
        }
    }
    if constexpr (HEXLOOM_UNIT_SSSE3) {
        if (const group_writer w = ssse3_group_writer()) {
            return w;
        }
    }
    return nullptr;
}
