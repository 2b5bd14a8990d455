/* Prints the embeds of a COFF object that hexloom-embed writes, a line
   each: alpha and its 0, beta, whether beta is on its 4096-byte boundary,
   and the size of the gzip stream gamma before compression; delta, which
   nothing uses, the linker leaves out. Compiled as C and as C++. */
#include "../print.h"
#include "hexloom/alpha.h"
#include "hexloom/beta.h"
#include "hexloom/gamma.h"

int main(void)
{
    const unsigned char aligned = (unsigned char)((size_t)beta % 4096 == 0);

    print(alpha, alpha_size + 1);
    print(beta, beta_size);
    print(&aligned, 1);
    printf("%u\n", (unsigned)gamma_original_size);
    return 0;
}
