// hexloom SOURCE DEST: writes the bytes of SOURCE to DEST as the text of a
// C array definition, one "'\xNN', " item per byte.
#include "driver.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        fatal("hexloom source dest\n");
    }
    std::FILE *fin = open_source(argv[1]);
    std::FILE *fout = open_dest(argv[2], fin);
    return convert(fin, fout);
}
