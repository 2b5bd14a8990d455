/* Prints the embed, then the fragment, as hex on a line each, so that the
   build's program shows under an emulator what it holds. */
#include <stdio.h>

#include "hexloom/cross_bytes.h"

extern unsigned char bin_data[];
extern const size_t fragment_size;

static void print(const unsigned char *data, size_t size)
{
    size_t i;

    for (i = 0; i < size; i++)
        printf("%02x", data[i]);
    putchar('\n');
}

int main(void)
{
    print(cross_bytes, cross_bytes_size);
    print(bin_data, fragment_size);
    return 0;
}
