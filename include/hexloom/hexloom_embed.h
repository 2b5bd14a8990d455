/* The macros of the units and headers that hexloom-embed writes: what is
   the same in every one of them, shipped with hexloom and included from
   its include folder, so that a generated file holds only what is its
   own. Nothing here is meant for a program's own use: the names end in _
   and may change with hexloom-embed, whose files check HEXLOOM_EMBED_H. */
#ifndef HEXLOOM_EMBED_H
#define HEXLOOM_EMBED_H 2

#include <stddef.h>

/* HEXLOOM_LINK_NAME_(<link name>) after a declaration gives the symbol its
   link name, unique to the target that defines it, while C and C++ code
   keep the name they declare. GCC and Clang take an asm label, which names
   the symbol as the assembler sees it, so it carries the platform's prefix
   for C names (_ on Mach-O and 32-bit Windows). Where the compiler has no
   asm labels (MSVC), HEXLOOM_ASM_LABELS_ is 0, HEXLOOM_LINK_NAME_() is
   empty, and a header defines each C name as a macro for its link name
   instead. */
#ifndef HEXLOOM_ASM_LABELS_
#if defined __GNUC__ || defined __clang__
#define HEXLOOM_ASM_LABELS_ 1
#else
#define HEXLOOM_ASM_LABELS_ 0
#endif
#endif
#define HEXLOOM_STR2_(x) #x
#define HEXLOOM_STR_(x) HEXLOOM_STR2_(x)
#if HEXLOOM_ASM_LABELS_
#define HEXLOOM_LINK_NAME_(link) __asm__(HEXLOOM_STR_(__USER_LABEL_PREFIX__) #link)
#else
#define HEXLOOM_LINK_NAME_(link)
#endif

/* HEXLOOM_HIDDEN_ keeps a symbol inside its module (ELF, Mach-O), whatever
   flags the units are compiled with; a MinGW DLL is told by the unit
   itself. HEXLOOM_EXTERN_ declares with C linkage. */
#if defined __GNUC__ && !defined _WIN32 && !defined __CYGWIN__
#define HEXLOOM_HIDDEN_ __attribute__((visibility("hidden")))
#else
#define HEXLOOM_HIDDEN_
#endif
#ifdef __cplusplus
#define HEXLOOM_EXTERN_ extern "C"
#else
#define HEXLOOM_EXTERN_ extern
#endif
#if defined __cplusplus && __cplusplus >= 201103L
#define HEXLOOM_NULL_ nullptr
#else
#define HEXLOOM_NULL_ NULL
#endif

/* HEXLOOM_ALIGNED_(n) puts a definition on an n-byte boundary, in the
   spelling that the compiler takes. */
#if defined __cplusplus && __cplusplus >= 201103L
#define HEXLOOM_ALIGNED_(n) alignas(n)
#elif !defined __cplusplus && defined __STDC_VERSION__ && __STDC_VERSION__ >= 201112L
#define HEXLOOM_ALIGNED_(n) _Alignas(n)
#elif defined _MSC_VER
#define HEXLOOM_ALIGNED_(n) __declspec(align(n))
#else
#define HEXLOOM_ALIGNED_(n) __attribute__((aligned(n)))
#endif

/* HEXLOOM_IN_(elf, coff) puts a C definition in a section of the user's,
   by its ELF or its COFF name. */
#if defined __ELF__ && defined __GNUC__
#define HEXLOOM_IN_(elf, coff) __attribute__((section(elf)))
#elif defined _WIN32 && defined __GNUC__
#define HEXLOOM_IN_(elf, coff) __attribute__((section(coff)))
#else
#define HEXLOOM_IN_(elf, coff)
#endif

#endif
