/* Prints each embedded file as "<label> <size>: <bytes in hex>". */
#include <stdio.h>

#include "hexloom/blob.h"
#include "hexloom/pages.h"

#include "frag.inc"

const char *word(void);

static void show(const char *label, const unsigned char *data, size_t size)
{
    size_t i;

    /* C89's printf has no conversion for size_t, so the cast makes the argument match %lu. */
    printf("%s %lu:", label, (unsigned long)size);
    for (i = 0; i < size; i++)
        printf(" %02x", data[i]);
    printf("\n");
}

int main(void)
{
    size_t i;

    show("blob", blob, blob_size);
    for (i = 0; i < pages_count; i++)
        show(pages[i].path, pages[i].data, pages[i].size);
    /* bin_data is an array defined by the included fragment, so sizeof yields its byte count here. */
    show("fragment", bin_data, sizeof bin_data);
    printf("%s\n", word());
    return 0;
}
