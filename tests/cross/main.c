/* Prints the embed, the fragment and the table's one file, as hex on a line
   each, so that the build's program shows under an emulator what it holds.
   A build without the fragment prints the embed in its place. */
#include <stdio.h>

#include "hexloom/cross_bytes.h"
#include "hexloom/cross_table.h"

#ifdef CROSS_EMBEDS_ONLY
#define bin_data cross_bytes
#define fragment_size cross_bytes_size
#else
extern unsigned char bin_data[];
extern const size_t fragment_size;
#endif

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
    print(cross_table_find("bytes.bin")->data, cross_table_find("bytes.bin")->size);
    return 0;
}
