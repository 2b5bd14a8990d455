/* The fragment of the cross-build tests, with its size beside it. */
#include <stddef.h>

#include "bytes.inc"

const size_t fragment_size = sizeof bin_data;
