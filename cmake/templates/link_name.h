/* HEXLOOM_LINK_NAME_(<link name>) after a declaration gives the symbol its
   link name, unique to the target that defines it, while C and C++ code
   keep the name they declare. GCC and Clang take an asm label, which
   names the symbol as the assembler sees it, so it carries the platform's
   prefix for C names (_ on Mach-O and 32-bit Windows): HEXLOOM_LABEL_()
   spells it. Where the compiler has no asm labels (MSVC),
   HEXLOOM_ASM_LABELS_ is 0, HEXLOOM_LINK_NAME_() is empty, and the header
   defines each C name as a macro for its link name instead. */
#ifndef HEXLOOM_LINK_NAME_
#ifndef HEXLOOM_ASM_LABELS_
#if defined __GNUC__ || defined __clang__
#define HEXLOOM_ASM_LABELS_ 1
#else
#define HEXLOOM_ASM_LABELS_ 0
#endif
#endif
#define HEXLOOM_STRING2_(x) #x
#define HEXLOOM_STRING_(x) HEXLOOM_STRING2_(x)
#define HEXLOOM_LABEL_(link) HEXLOOM_STRING_(__USER_LABEL_PREFIX__) #link
#if HEXLOOM_ASM_LABELS_
#define HEXLOOM_LINK_NAME_(link) __asm__(HEXLOOM_LABEL_(link))
#else
#define HEXLOOM_LINK_NAME_(link)
#endif
#endif
