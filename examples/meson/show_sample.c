/* Writes back the bytes of sample.txt, embedded by meson.build. */
#include <stdio.h>

#include "sample.inc"

int main(void)
{
    fwrite(bin_data, 1, sizeof bin_data, stdout);
    return 0;
}
