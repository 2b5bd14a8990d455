/* One of two libraries whose embeds have the same names: print_one() and
   print_two() each print their own. */
#include "hexloom/blob.h"
#include "print.h"

#define NAME2(lib) print_##lib
#define NAME(lib) NAME2(lib)

extern "C" void NAME(LIB)(void);

void NAME(LIB)(void)
{
    print(blob, blob_size);
}
