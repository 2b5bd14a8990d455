/* A DLL with an embed of its own, printed by the function it exports; the
   embed's 64-byte alignment is printed too, as a byte of 0 or 1. */
#include "hexloom/blob.h"
#include "print.h"

__declspec(dllexport) void print_dll(void);

void print_dll(void)
{
    unsigned char aligned = (unsigned char)((size_t)blob % 64 == 0);

    print(blob, blob_size);
    print(&aligned, 1);
}
