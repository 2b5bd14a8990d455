#include "driver.h"

#include "array_writer.h"
#include "platform.h"

#include <cinttypes>
#include <cstdlib>

namespace
{

// The destination that a failure must not leave behind: the stream to close
// first (Windows cannot remove an open file) and the name to remove.
std::FILE *doomed;
const char *doomed_name;

// A larger input buffer than the default BUFSIZ cuts the number of reads.
char inbuf[16 * 1024];

} // namespace

void fatal(const char *error)
{
    if (doomed_name != nullptr) {
        if (doomed != nullptr) {
            std::fclose(doomed);
        }
        std::remove(doomed_name);
    }
    std::fprintf(stderr, "%s", error);
    std::exit(1);
}

std::FILE *open_source(const char *name)
{
    std::FILE *fin = std::fopen(name, "rb");
    if (fin == nullptr || is_directory(fin)) {
        fatal("Error opening input file.\n");
    }
    std::setvbuf(fin, inbuf, _IOFBF, sizeof inbuf);
    return fin;
}

std::FILE *open_dest(const char *name, std::FILE *fin)
{
    if (same_file(fin, name)) {
        fatal("Input and output are the same file.\n");
    }
    std::FILE *fout = std::fopen(name, "wb");
    if (fout == nullptr) {
        fatal("Error opening output file.\n");
    }
    // The writer hands over its text in chunks of 128 KiB; unbuffered, each
    // goes to the system as it is, without a copy through the stream.
    std::setvbuf(fout, nullptr, _IONBF, 0);
    if (is_regular(fout)) {
        remove_on_failure(fout, name);
    }
    return fout;
}

void remove_on_failure(std::FILE *fout, const char *name)
{
    doomed = fout;
    doomed_name = name;
}

namespace
{

// Writes text to standard output, flushed so that it shows while the
// conversion runs. Errors are collected and reported by finish_stdout().
void say(const char *text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Fails on a read error that emit_bytes() took for the end of the source.
void close_source(std::FILE *fin)
{
    if (std::ferror(fin)) {
        fatal("Error reading input file.\n");
    }
    std::fclose(fin);
}

// Fails if any write to fout failed, including the final flush in fclose,
// which is where a full disk shows up on a buffered stream.
void close_dest(std::FILE *fout)
{
    const bool failed = std::ferror(fout) != 0;
    // fclose releases the stream even when it fails, so fatal must not
    // close it again; the name is still removed.
    doomed = nullptr;
    if (std::fclose(fout) != 0 || failed) {
        fatal("Error writing output file.\n");
    }
    doomed_name = nullptr;
}

void say_total(std::int64_t totbytes)
{
    // PRId64 rather than %ld, which is 32 bits on Windows.
    std::printf("\nTotal bytes processed: %" PRId64 "\n", totbytes);
}

// Fails if anything written to standard output was lost.
int finish_stdout()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        fatal("Error writing standard output.\n");
    }
    return 0;
}

} // namespace

int convert(std::FILE *fin, std::FILE *fout)
{
    emit_header(fout);
    say("hexloom converting...\n");
    const std::int64_t totbytes = emit_bytes(fin, fout);
    emit_trailer(fout);

    close_source(fin);
    close_dest(fout);
    say_total(totbytes);
    return finish_stdout();
}
