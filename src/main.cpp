// hexloom SOURCE DEST: writes the bytes of SOURCE to DEST as the text of a
// C array definition, one "'\xNN', " item per byte.
#include "array_writer.h"
#include "driver.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        fatal("hexloom source dest\n");
    }
    std::FILE *fin = open_source(argv[1]);
    std::FILE *fout = open_dest(argv[2], fin);

    emit_header(fout);
    say("hexloom converting...\n");
    const std::int64_t totbytes = emit_bytes(fin, fout);
    emit_trailer(fout);

    close_source(fin);
    close_dest(fout);
    say_total(totbytes);
    return finish_stdout();
}
