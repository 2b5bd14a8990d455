/* Writes every embed back to <name>.out and prints its name and size;
   fails if the aligned one is not aligned or a NUL one lacks its 0. */
#include <stdint.h>
#include <stdio.h>

#include "hexloom/big.h"
#include "hexloom/empty.h"
#include "hexloom/every_byte.h"
#include "hexloom/notes.h"

static int put(const char *name, const unsigned char *data, size_t size)
{
    char path[64];
    FILE *f;

    sprintf(path, "%s.out", name);
    f = fopen(path, "wb");
    if (f == NULL || fwrite(data, 1, size, f) != size || fclose(f) != 0)
        return 1;
    printf("%s %lu\n", name, (unsigned long)size);
    return 0;
}

int main(void)
{
    if ((uintptr_t)big % 4096 != 0) {
        fputs("big is not aligned on 4096 bytes\n", stderr);
        return 1;
    }
    if (notes[notes_size] != 0 || empty[empty_size] != 0) {
        fputs("a NUL embed does not end in 0\n", stderr);
        return 1;
    }
    return put("every_byte", every_byte, every_byte_size) || put("big", big, big_size) ||
           put("notes", notes, notes_size) || put("empty", empty, empty_size);
}
