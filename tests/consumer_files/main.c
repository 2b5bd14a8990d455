/* files <www dir> <made dir> <path>...: checks the table site against the
   files <www dir>/<path>, given in the table's order, the table made against
   <made dir>/copy.txt, and that each library reads its own table site.
   Prints what is wrong to stderr and fails. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hexloom/made.h"
#include "hexloom/site.h"

int who_a(void);
int who_b(void);

static int failures;

static void fail(const char *what, const char *path)
{
    fprintf(stderr, "%s: %s\n", what, path);
    ++failures;
}

/* The file's bytes must be the row's, followed by a 0. */
static void same_bytes(const struct hexloom_file *row, const char *dir, size_t align)
{
    char name[4096];
    unsigned char *bytes = (unsigned char *)malloc(row->size + 1);
    FILE *f;
    size_t got;

    sprintf(name, "%s/%s", dir, row->path);
    f = fopen(name, "rb");
    if (f == NULL || bytes == NULL) {
        fail("cannot read", name);
        free(bytes);
        return;
    }
    got = fread(bytes, 1, row->size + 1, f);
    fclose(f);
    if (got != row->size || memcmp(bytes, row->data, row->size) != 0)
        fail("not the file's bytes", row->path);
    if (row->data[row->size] != 0)
        fail("no 0 after the bytes", row->path);
    if ((uintptr_t)row->data % align != 0)
        fail("not aligned", row->path);
    free(bytes);
}

int main(int argc, char **argv)
{
    const char *absent[] = {"", "missing", "www/", "www/index.html", "index.htm", "index.html/"};
    size_t count = (size_t)argc - 3;
    size_t i;

    if (argc < 3 || site_count != count) {
        fprintf(stderr, "site has %lu files, not %lu\n", (unsigned long)site_count,
                (unsigned long)count);
        return 1;
    }
    for (i = 0; i < count; ++i) {
        const char *path = argv[i + 3];

        if (strcmp(site[i].path, path) != 0)
            fail("out of order or another path", site[i].path);
        if (site_find(path) != &site[i])
            fail("not found", path);
        same_bytes(&site[i], argv[1], 64);
    }
    for (i = 0; i < sizeof absent / sizeof absent[0]; ++i) {
        if (site_find(absent[i]) != NULL)
            fail("found", absent[i]);
    }
    if (made_count != 1 || strcmp(made[0].path, "copy.txt") != 0 || made_find("copy.txt") != made)
        fail("the table made is not copy.txt alone", made[0].path);
    same_bytes(&made[0], argv[2], 1);
    if (who_a() != 'a' || who_b() != 'b') {
        fprintf(stderr, "the libraries read %d and %d, not 'a' and 'b'\n", who_a(), who_b());
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
