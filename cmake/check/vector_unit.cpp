// A program of one vector unit, which the build's check of the unit links:
// the unit asks the processor what it has through the compiler's runtime
// (__builtin_cpu_supports), which not every toolchain that compiles the
// unit links (clang-cl's lld-link and link.exe have no __cpu_model).
// HEXLOOM_CHECK_WRITER names the unit's writer.
#include "line_groups.h"

int main()
{
    return HEXLOOM_CHECK_WRITER() != nullptr ? 0 : 1;
}
