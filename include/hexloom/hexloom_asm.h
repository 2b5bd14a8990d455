/* The assembler's words of the units that hexloom-embed writes for
   --method assembler, shipped with hexloom beside hexloom_embed.h. An
   array is one top-level __asm__ of these strings:

     HEXLOOM_ASM_ARRAY_(elf, coff, align, link, hide, file)
       the section (its ELF and its COFF name), the boundary, the label
       link, exported or hidden as hide (HEXLOOM_HIDE_ or HEXLOOM_SHOW_)
       says, and the bytes of file (an assembler's string) by .incbin;
     HEXLOOM_ASM_NUL_      a 0 after them, where the array has one;
     HEXLOOM_ASM_END_(link)   the array's size for the symbol table;
     HEXLOOM_ASM_SIZE_(link, size_link, hide)   an embed's size object,
       from the two labels: a size made in C from them is no constant
       expression in C, and C++ would compute it at run time in writable
       data;
     HEXLOOM_LEAVE_        back to where the compiler was.

   Each array has a section of its own on ELF, as -fdata-sections gives, so
   that the linker drops one that nothing uses; on COFF a COMDAT of its own,
   named <section>$<link name>, which the linker places in <section>, and
   drops with /OPT:REF (or --gc-sections) where nothing uses it. A visibility flag on the
   unit does not reach the labels of its assembly, so a hidden symbol says
   so in the assembly itself. ARM's assembler takes an at sign for a
   comment, so the symbol type is written with %. MinGW's assembler knows
   neither .pushsection nor .previous: there the data is followed by .text,
   where the compiler expects to be. Local labels are named, not numbered:
   under Intel syntax 1b is a number. */
#ifndef HEXLOOM_ASM_H
#define HEXLOOM_ASM_H 2

#include "hexloom_embed.h"

#if !defined __GNUC__ && !defined __clang__
#error "hexloom-embed: the assembler's way needs GCC or Clang: name another with --method"
#endif

#define HEXLOOM_PREFIX_ HEXLOOM_STR_(__USER_LABEL_PREFIX__)
#if defined __ELF__
#define HEXLOOM_ENTER_(elf, coff) ".pushsection " elf ",\"a\"\n"
#define HEXLOOM_LEAVE_ ".popsection\n"
#define HEXLOOM_HIDE_(s) ".hidden " s "\n"
#define HEXLOOM_TYPE_(s) ".type " s ", %object\n"
#define HEXLOOM_SIZE_OF_(s, n) ".size " s ", " n "\n"
#define HEXLOOM_LOCAL_ ".L"
#elif defined _WIN32
#define HEXLOOM_ENTER_(elf, coff) ".section " coff ",\"dr\"\n.linkonce one_only\n"
#define HEXLOOM_LEAVE_ ".text\n"
#define HEXLOOM_LOCAL_ ".L"
#elif defined __APPLE__ && defined __MACH__
#define HEXLOOM_ENTER_(elf, coff) ".pushsection __TEXT,__const\n"
#define HEXLOOM_LEAVE_ ".popsection\n"
#define HEXLOOM_HIDE_(s) ".private_extern " s "\n"
#define HEXLOOM_LOCAL_ "L"
#else
#error "hexloom-embed: the assembler's way knows ELF, COFF and Mach-O objects only"
#endif
#ifndef HEXLOOM_TYPE_
#define HEXLOOM_TYPE_(s) ""
#define HEXLOOM_SIZE_OF_(s, n) ""
#endif
#ifndef HEXLOOM_HIDE_
#define HEXLOOM_HIDE_(s) ""
#endif
#define HEXLOOM_SHOW_(s) ""
#if __SIZEOF_SIZE_T__ == 8
#define HEXLOOM_SIZE_T_ ".quad"
#elif __SIZEOF_SIZE_T__ == 4
#define HEXLOOM_SIZE_T_ ".long"
#elif __SIZEOF_SIZE_T__ == 2
#define HEXLOOM_SIZE_T_ ".short"
#else
#error "hexloom-embed: size_t is neither 2, 4 nor 8 bytes wide here"
#endif

#define HEXLOOM_ASM_LABEL_(link, hide)                                                            \
    ".globl " HEXLOOM_PREFIX_ #link "\n" hide(HEXLOOM_PREFIX_ #link)                              \
        HEXLOOM_TYPE_(HEXLOOM_PREFIX_ #link) HEXLOOM_PREFIX_ #link ":\n"
#define HEXLOOM_ASM_ARRAY_(elf, coff, align, link, hide, file)                                    \
    HEXLOOM_ENTER_(elf, coff)                                                                     \
    ".balign " #align "\n" HEXLOOM_ASM_LABEL_(link, hide) ".incbin " file "\n" HEXLOOM_LOCAL_ #link \
    "_end:\n"
#define HEXLOOM_ASM_NUL_ ".byte 0\n"
#define HEXLOOM_ASM_END_(link) HEXLOOM_SIZE_OF_(HEXLOOM_PREFIX_ #link, ". - " HEXLOOM_PREFIX_ #link)
#define HEXLOOM_ASM_SIZE_(link, size_link, hide)                                                  \
    ".balign " HEXLOOM_STR_(__SIZEOF_SIZE_T__) "\n" HEXLOOM_ASM_LABEL_(size_link, hide)           \
        HEXLOOM_SIZE_T_ " " HEXLOOM_LOCAL_ #link "_end - " HEXLOOM_PREFIX_ #link "\n"             \
        HEXLOOM_SIZE_OF_(HEXLOOM_PREFIX_ #size_link, HEXLOOM_STR_(__SIZEOF_SIZE_T__))

#endif
