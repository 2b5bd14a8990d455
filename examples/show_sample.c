/* Embeds examples/sample.txt through the fragment that hexloom made of it,
   then prints the array's size, its bytes in hex, and the text itself. */
#include <stdio.h>

#include "sample.inc"

int main(void)
{
    size_t i;

    printf("sizeof bin_data = %lu\n", (unsigned long)sizeof bin_data);
    for (i = 0; i < sizeof bin_data; i++)
        printf("%02x%s", bin_data[i], (i + 1) % 16 == 0 || i + 1 == sizeof bin_data ? "\n" : " ");
    fwrite(bin_data, 1, sizeof bin_data, stdout);
    return 0;
}
