/* The one output of the msvc suite's programs: bytes as hex on a line of
   their own, through msvcrt's printf, declared here as the stand-in has no
   C library headers of its own that compile under clang-cl. */
#ifndef MSVC_PRINT_H
#define MSVC_PRINT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
int __cdecl printf(const char *format, ...);
#ifdef __cplusplus
}
#endif

static void print(const unsigned char *bytes, size_t size)
{
    size_t i;

    for (i = 0; i < size; i++)
        printf("%02x", bytes[i]);
    printf("\n");
}

#endif
