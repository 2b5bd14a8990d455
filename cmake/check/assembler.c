/* The check of the assembler's way (hexloomMethod.cmake): check.bin and a
   final 0 as one array, in the words of the shipped hexloom/hexloom_asm.h
   that every unit of --method assembler is made of. The compile command
   defines HEXLOOM_CHECK_FILE as the file's name, an assembler's string. */
#include "hexloom/hexloom_asm.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverlength-strings"
__asm__(HEXLOOM_ASM_ARRAY_(".rodata.hexloom_check", ".rdata", 16, hexloom_check, HEXLOOM_HIDE_,
                           HEXLOOM_CHECK_FILE)
        HEXLOOM_ASM_NUL_
        HEXLOOM_ASM_END_(hexloom_check)
        HEXLOOM_ASM_SIZE_(hexloom_check, hexloom_check_size, HEXLOOM_HIDE_)
        HEXLOOM_LEAVE_);
#pragma GCC diagnostic pop
