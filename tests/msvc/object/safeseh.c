/* A program of no library at all, linked with /SAFESEH, which takes only
   objects that say they are safe for it: its status is alpha's first
   byte. */
#include "hexloom/alpha.h"

int main(void)
{
    return alpha[0];
}
