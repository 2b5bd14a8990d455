/* The alpha library: the first byte and the size of its own logo. */
#include "hexloom/logo.h"
#include "libs.h"

LIBS_API unsigned alpha_first(void)
{
    return logo[0];
}

LIBS_API size_t alpha_size(void)
{
    return logo_size;
}
