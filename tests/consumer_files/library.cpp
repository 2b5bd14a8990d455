// The first byte of who.txt in this library's own table named site.
#include "hexloom/site.h"

int WHO();

int WHO()
{
    const hexloom_file *who = site_find("who.txt");
    return who == nullptr || site_count != 1 ? -1 : who->data[0];
}
