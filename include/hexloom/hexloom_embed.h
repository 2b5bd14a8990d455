/* The macros of the units and headers that hexloom-embed writes: what is
   the same in every one of them, shipped with hexloom and included from
   its include folder, so that a generated file holds only what is its
   own. Nothing here is meant for a program's own use: the names end in _
   and may change with hexloom-embed, whose files check HEXLOOM_EMBED_H. */
#ifndef HEXLOOM_EMBED_H
#define HEXLOOM_EMBED_H 4

#include <stddef.h>

/* HEXLOOM_LINK_NAME_(<link name>) after a declaration gives the symbol its
   link name, unique to the target that defines it, while C and C++ code
   keep the name they declare. GCC and Clang take an asm label, which names
   the symbol as the assembler sees it, so it carries the platform's prefix
   for C names (_ on Mach-O and 32-bit Windows). Where the compiler has no
   asm labels (MSVC), HEXLOOM_ASM_LABELS_ is 0, HEXLOOM_LINK_NAME_() is
   empty, and a header declares the link names and makes each C name an
   alias of its own with internal linkage (no macro, which would rewrite a
   member or a local of the same name): a reference in C++, in C a pointer,
   or the size itself. HEXLOOM_C_(name, link) is the name by which a unit
   defines what a header declares: the C name where it has its link name
   by an asm label, else the link name. */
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
#define HEXLOOM_C_(name, link) name
#else
#define HEXLOOM_LINK_NAME_(link)
#define HEXLOOM_C_(name, link) link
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

/* HEXLOOM_IN_(elf, coff) puts a C object in a section of the user's, by its
   ELF or its COFF name. */
#if defined __ELF__ && defined __GNUC__
#define HEXLOOM_IN_(elf, coff) __attribute__((section(elf)))
#elif defined _WIN32 && defined __GNUC__
#define HEXLOOM_IN_(elf, coff) __attribute__((section(coff)))
#else
#define HEXLOOM_IN_(elf, coff)
#endif

/* Where no section is asked for, each object still has a section of its
   own on ELF, HEXLOOM_IN_RO_(HEXLOOM_RODATA_ ".<link name>"), as
   -fdata-sections would give: so that --gc-sections drops it alone, and so
   that GCC never puts one of 8 bytes or less in a small-data section
   (.srodata on RISC-V), which a linker script that names .rodata* leaves
   to be placed anywhere. A table's rows hold pointers, which a
   position-independent program relocates at load time: they go to
   HEXLOOM_RELRO_, read-only once relocated. GCC's AddressSanitizer
   (__SANITIZE_ADDRESS__) guards the objects of its own sections only, so
   there they stay in the compiler's; Clang's guards these too.

   avr-ld's script copies .rodata to RAM, with .data: on AVR the objects go
   to program memory (.progmem.data, in flash), and HEXLOOM_ROM_ declares
   them in avr-gcc's __flash address space where the compiler has it (GNU
   C), so that code reads them as any array, the compiler reading flash.
   avr-g++ and ISO C have no __flash: there HEXLOOM_ROM_READS_ is 0, and
   the objects are read as avr-libc's PROGMEM data (pgm_read_byte). The
   units themselves (HEXLOOM_UNIT_) define them as such data, never as
   __flash: avr-gcc puts a __flash object in .progmem.data whatever section
   it is given, where SECTION and --gc-sections could not reach it. */
#if defined HEXLOOM_UNIT_
#define HEXLOOM_IN_UNIT_ 1
#else
#define HEXLOOM_IN_UNIT_ 0
#endif
#if defined __AVR__
#define HEXLOOM_RODATA_ ".progmem.data"
#if !defined __cplusplus && !defined __STRICT_ANSI__ && defined __FLASH && !HEXLOOM_IN_UNIT_
#define HEXLOOM_ROM_ __flash
#define HEXLOOM_ROM_READS_ 1
#else
#define HEXLOOM_ROM_
#define HEXLOOM_ROM_READS_ 0
#endif
#else
#define HEXLOOM_RODATA_ ".rodata"
#define HEXLOOM_ROM_
#define HEXLOOM_ROM_READS_ 1
#endif
#if defined __PIC__
#define HEXLOOM_RELRO_ ".data.rel.ro"
#else
#define HEXLOOM_RELRO_ HEXLOOM_RODATA_
#endif
#if defined __ELF__ && defined __GNUC__ && !defined __SANITIZE_ADDRESS__
#define HEXLOOM_IN_RO_(elf) __attribute__((section(elf)))
#else
#define HEXLOOM_IN_RO_(elf)
#endif

#endif
