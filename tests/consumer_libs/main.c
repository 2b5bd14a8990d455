/* Prints the first byte and the size of each library's logo. */
#include <stdio.h>

#include "libs.h"

int main(void)
{
    printf("alpha %02x %lu\n", alpha_first(), (unsigned long)alpha_size());
    printf("beta %02x %lu\n", beta_first(), (unsigned long)beta_size());
    return 0;
}
