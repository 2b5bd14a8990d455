/* The beta library: the first byte and the size of its own logo. */
#include "hexloom/logo.h"
#include "libs.h"

LIBS_API unsigned beta_first(void)
{
    return logo[0];
}

LIBS_API size_t beta_size(void)
{
    return logo_size;
}
