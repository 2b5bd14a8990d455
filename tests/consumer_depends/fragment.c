/* Prints the fragment of made.txt. */
#include <stdio.h>

#include "made.inc"

int main(void)
{
    return fwrite(bin_data, 1, sizeof bin_data, stdout) != sizeof bin_data;
}
