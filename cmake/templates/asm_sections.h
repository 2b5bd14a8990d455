#ifndef HEXLOOM_ENTER_
/* The assembler's words for the object format. A visibility flag on the unit does not
   reach the labels of its assembly, so a hidden symbol says so in the assembly itself
   (HEXLOOM_HIDE_). ARM's assembler takes an at sign for a comment, so the symbol type is
   written with %. MinGW's assembler knows neither .pushsection nor .previous: there the
   data is followed by .text, where the compiler expects to be. Local labels are named,
   not numbered: under Intel syntax 1b is a number. */
#define HEXLOOM_STR2_(x) #x
#define HEXLOOM_STR_(x) HEXLOOM_STR2_(x)
#define HEXLOOM_PREFIX_ HEXLOOM_STR_(__USER_LABEL_PREFIX__)
#if defined __ELF__
#define HEXLOOM_ENTER_ ".pushsection .rodata\n"
#define HEXLOOM_LEAVE_ ".popsection\n"
#define HEXLOOM_HIDE_(s) ".hidden " s "\n"
#define HEXLOOM_TYPE_(s) ".type " s ", %object\n"
#define HEXLOOM_SIZE_OF_(s, n) ".size " s ", " n "\n"
#define HEXLOOM_LOCAL_ ".L"
#elif defined _WIN32
#define HEXLOOM_ENTER_ ".section .rdata,\"dr\"\n"
#define HEXLOOM_LEAVE_ ".text\n"
#define HEXLOOM_LOCAL_ ".L"
#elif defined __APPLE__ && defined __MACH__
#define HEXLOOM_ENTER_ ".pushsection __TEXT,__const\n"
#define HEXLOOM_LEAVE_ ".popsection\n"
#define HEXLOOM_HIDE_(s) ".private_extern " s "\n"
#define HEXLOOM_LOCAL_ "L"
#else
#error "hexloom: the ASSEMBLER method knows ELF, COFF and Mach-O objects only"
#endif
#ifndef HEXLOOM_TYPE_
#define HEXLOOM_TYPE_(s) ""
#define HEXLOOM_SIZE_OF_(s, n) ""
#endif
#ifndef HEXLOOM_HIDE_
#define HEXLOOM_HIDE_(s) ""
#endif
#endif
