/* Prints each row of the tables site and made as "<table> <path in hex>
   <size>" and writes its bytes to <table><index>.out, for the test to
   compare with the files; checks what needs no file: each path finds its
   row, paths that are not in site find nothing, each file's bytes end in a
   0 and those of site are aligned on 64 bytes, and each library reads its
   own table site. Prints what is wrong to stderr and fails. */
#include <stdint.h>
#include <stdio.h>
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

static void put(const char *table, size_t index, const struct hexloom_file *row,
                const struct hexloom_file *found, size_t align)
{
    char name[64];
    const char *c;
    FILE *f;

    printf("%s ", table);
    for (c = row->path; *c != '\0'; ++c)
        printf("%02x", (unsigned)(unsigned char)*c);
    printf(" %lu\n", (unsigned long)row->size);
    sprintf(name, "%s%lu.out", table, (unsigned long)index);
    f = fopen(name, "wb");
    if (f == NULL || fwrite(row->data, 1, row->size, f) != row->size || fclose(f) != 0)
        fail("cannot write", name);
    if (found != row)
        fail("not found", row->path);
    if (row->data[row->size] != 0)
        fail("no 0 after the bytes", row->path);
    if ((uintptr_t)row->data % align != 0)
        fail("not aligned", row->path);
}

int main(void)
{
    const char *absent[] = {"", "missing", "www/", "www/index.html", "index.htm", "index.html/"};
    size_t i;

    for (i = 0; i < site_count; ++i)
        put("site", i, &site[i], site_find(site[i].path), 64);
    for (i = 0; i < made_count; ++i)
        put("made", i, &made[i], made_find(made[i].path), 1);
    for (i = 0; i < sizeof absent / sizeof absent[0]; ++i) {
        if (site_find(absent[i]) != NULL)
            fail("found", absent[i]);
    }
    if (who_a() != 'a' || who_b() != 'b') {
        fprintf(stderr, "the libraries read %d and %d, not 'a' and 'b'\n", who_a(), who_b());
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
