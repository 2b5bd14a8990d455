/* Writes the title screen, embedded with a 0 after it, as a string, then
   the first level, looked up by its path, and every level with its path,
   in the table's order. */
#include <stdio.h>

/* In angle brackets, so that only -I$(O) finds them: a quoted include
   would take the headers of an earlier build in tree, beside this file. */
#include <hexloom/levels.h>
#include <hexloom/title.h>

int main(void)
{
    const struct hexloom_file *first = levels_find("level1.txt");
    size_t i;

    if (first == NULL)
        return 1;
    fputs((const char *)title, stdout);
    fwrite(first->data, 1, first->size, stdout);
    for (i = 0; i < levels_count; i++) {
        printf("%s: ", levels[i].path);
        fwrite(levels[i].data, 1, levels[i].size, stdout);
    }
    return 0;
}
