/* Two fragments in one program: each defines bin_data, so a macro gives
   each array a name of its own while its fragment is included. */
#include <stdio.h>

#define bin_data greeting
static const
#include <greeting.txt.inc>
#undef bin_data

#define bin_data farewell
static const
#include <farewell.txt.inc>
#undef bin_data

int main(void)
{
    fwrite(greeting, 1, sizeof greeting, stdout);
    fwrite(farewell, 1, sizeof farewell, stdout);
    return 0;
}
