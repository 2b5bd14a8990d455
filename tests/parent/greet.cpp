// Writes the embedded greeting to standard output.
#include <cstdio>

#include "hexloom/greeting.h"

int main()
{
    return std::fwrite(greeting, 1, greeting_size, stdout) == greeting_size ? 0 : 1;
}
