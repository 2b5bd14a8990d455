/* Prints the embed of made.txt, a string thanks to NUL. */
#include <stdio.h>

#include "hexloom/made.h"

int main(void)
{
    return fputs((const char *)made, stdout) < 0;
}
