/* Writes back sample.txt and the files of the table texts, embedded by
   meson.build: sample as a string, the table's files in the order of their
   paths, looked up by path. */
#include <stdio.h>

#include "sample.h"
#include "texts.h"

int main(void)
{
    const char *paths[] = {"hello.txt", "more/bye.txt"};
    size_t i;

    fputs((const char *)sample, stdout);
    for (i = 0; i < sizeof paths / sizeof paths[0]; i++) {
        const struct hexloom_file *file = texts_find(paths[i]);

        if (file == NULL)
            return 1;
        fwrite(file->data, 1, file->size, stdout);
    }
    return 0;
}
