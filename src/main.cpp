// hexloom SOURCE DEST: writes the bytes of SOURCE to DEST as the text of a
// C array definition, one "'\xNN', " item per byte.
#include "driver.h"
#include "messages.h"
#include "platform.h"

int main(int argc, char **argv)
{
    prepare_process();
    if (argc != 3) {
        fatal(msg_usage);
    }
    std::FILE *fin = open_source(argv[1], argv[2]);
    std::FILE *fout = open_dest(argv[2], fin);
    convert(fin, fout);
    // The run's last check: the progress line and the summary arrived, on
    // standard output or, where the array went there, on standard error.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::fclose(stdout) != 0 ||
        std::ferror(stderr)) {
        fatal(msg_stdout);
    }
    return 0;
}
