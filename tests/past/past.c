/* Reads the byte just past the embed "bytes", which AddressSanitizer must
   report: under it, hexloom-embed writes the bytes as an array that C
   defines and the sanitizer guards, not through the assembler, which it
   does not see. The index comes from the command line, so no compiler
   can tell the read is past the end and drop it. */
#include <stdio.h>
#include <stdlib.h>

#include "bytes.h"

int main(int argc, char **argv)
{
    size_t i = argc > 1 ? (size_t)strtoul(argv[1], NULL, 10) : 0;

    printf("%d\n", bytes[i]);
    return 0;
}
