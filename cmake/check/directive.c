/* The check of #embed (hexloomMethod.cmake): check.bin and a final 0 as
   one array, with the macros of the shipped hexloom/hexloom_embed.h that
   the units of --method directive use, and their directive, which reads
   the file from the directory that --embed-dir names. Clang warns on
   #embed before C23 and gives a first byte from 0x80 up as a negative int,
   which those units silence on the directive only. */
#include "hexloom/hexloom_embed.h"

HEXLOOM_EXTERN_ const unsigned char hexloom_check[];
HEXLOOM_ALIGNED_(16) const unsigned char hexloom_check[] = {
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wc23-extensions"
#pragma clang diagnostic ignored "-Wsign-conversion"
#ifdef __cplusplus
#pragma clang diagnostic ignored "-Wc++11-narrowing"
#endif
#endif
#embed <check.bin> suffix(, 0) if_empty(0)
#ifdef __clang__
#pragma clang diagnostic pop
#endif
};
