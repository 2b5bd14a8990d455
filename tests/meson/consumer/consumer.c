/* Writes the embedded bytes.bin back to the file named by its operand. */
#include <stdio.h>

#include "every_byte.inc"

int main(int argc, char **argv)
{
    FILE *f;

    if (argc != 2)
        return 2;
    f = fopen(argv[1], "wb");
    if (f == NULL || fwrite(bin_data, 1, sizeof bin_data, f) != sizeof bin_data || fclose(f) != 0)
        return 1;
    return 0;
}
