/* Writes the embed and every table's files: a name and a size on a line,
 * the bytes, and a line break; a table's name and count first. */
#include <stdio.h>

#include "hexloom/docs.h"
#include "hexloom/levels.h"
#include "hexloom/title.h"

static void entry(const char *name, const unsigned char *data, size_t size) {
    printf("%s %lu\n", name, (unsigned long)size);
    fwrite(data, 1, size, stdout);
    printf("\n");
}

static int table(const char *name, const struct hexloom_file *files, size_t count,
                 const struct hexloom_file *(*find)(const char *)) {
    size_t i;
    printf("%s %lu\n", name, (unsigned long)count);
    for (i = 0; i < count; i++) {
        entry(files[i].path, files[i].data, files[i].size);
        if (find(files[i].path) != &files[i]) {
            return 1;
        }
    }
    return find("no such file") != NULL;
}

int main(void) {
    entry("title", title, title_size);
    if (title[title_size] != 0) {
        return 1;
    }
    return table("levels", levels, levels_count, levels_find) |
           table("docs", docs, docs_count, docs_find);
}
