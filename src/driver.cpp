#include "driver.h"

#include "array_writer.h"
#include "platform.h"

#include <cinttypes>
#include <cstdlib>

namespace
{

// A larger input buffer than the default BUFSIZ cuts the number of reads.
char inbuf[16 * 1024];

const char bad_write[] = "Error writing output file.\n";
const char same[] = "Input and output are the same file.\n";

} // namespace

void fatal(const char *error)
{
    discard_dest();
    std::fprintf(stderr, "%s", error);
    std::exit(1);
}

std::FILE *open_source(const char *name, const char *dest_name)
{
    if (same_special(name, dest_name)) {
        fatal(same);
    }
    std::FILE *fin = std::fopen(name, "rb");
    if (fin == nullptr || is_directory(fin)) {
        fatal("Error opening input file.\n");
    }
    std::setvbuf(fin, inbuf, _IOFBF, sizeof inbuf);
    return fin;
}

std::FILE *open_dest(const char *name, std::FILE *fin)
{
    // Opened as it is, and emptied only once it is known not to be the
    // source: the identity of what was opened settles it, whatever the name.
    std::FILE *fout = open_unemptied(name);
    if (fout == nullptr) {
        // The source itself may be what cannot be opened for writing.
        fatal(names_file(name, fin) ? same : "Error opening output file.\n");
    }
    if (same_file(fin, fout)) {
        fatal(same);
    }
    // Armed before it is emptied, so that a failure or a signal in between
    // cannot leave an empty file under its own name.
    if (is_regular(fout)) {
        arm_discard(fout, name);
        if (!empty_file(fout)) {
            fatal("Error opening output file.\n");
        }
    }
    release_signals();
    // The writer hands over its text in whole chunks; unbuffered, each goes
    // to the system as it is, without a copy through the stream.
    std::setvbuf(fout, nullptr, _IONBF, 0);
    return fout;
}

namespace
{

// Where the progress line and the summary go: standard output, unless the
// array itself goes there (hexloom f /dev/stdout), where they would corrupt
// it. Then standard error, unless that is the destination too, and then
// nowhere.
std::FILE *messages_for(std::FILE *fout)
{
    if (!same_target(fout, stdout)) {
        return stdout;
    }
    return same_target(fout, stderr) ? nullptr : stderr;
}

// Writes text, flushed so that it shows while the conversion runs. Errors
// on standard output are collected and reported at the end of main().
void say(std::FILE *to, const char *text)
{
    if (to != nullptr) {
        std::fputs(text, to);
        std::fflush(to);
    }
}

// A failed read looks like the end of the data to the writer, and a failed
// write stops it early. Either ends the run before the trailer, which would
// otherwise close a well-formed array around what is only part of the data
// in a destination that is not discarded, such as a pipe.
void check_streams(std::FILE *fin, std::FILE *fout)
{
    if (std::ferror(fin)) {
        fatal("Error reading input file.\n");
    }
    if (std::ferror(fout)) {
        fatal(bad_write);
    }
}

// Fails if any write to fout failed, including a final flush, which is
// where a full disk shows up on a buffered stream.
void close_dest(std::FILE *fout)
{
    if (std::fflush(fout) != 0 || std::ferror(fout)) {
        fatal(bad_write);
    }
    // fclose releases the descriptor, which a signal must no longer empty;
    // if the close itself fails, fatal() still removes the file by name.
    disarm_signals();
    if (std::fclose(fout) != 0) {
        fatal(bad_write);
    }
    disarm_discard();
}

} // namespace

void convert(std::FILE *fin, std::FILE *fout)
{
    std::FILE *talk = messages_for(fout);
    // The writer is three calls so that the progress line can go between
    // the header and the items: it shows once the destination has been
    // written to, while the items, the long part, are still to come.
    emit_header(fout);
    say(talk, "hexloom converting...\n");
    const std::int64_t totbytes = emit_bytes(fin, fout);
    check_streams(fin, fout);
    emit_trailer(fout);

    std::fclose(fin);
    close_dest(fout);
    if (talk != nullptr) {
        // PRId64 rather than %ld, which is 32 bits on Windows.
        std::fprintf(talk, "\nTotal bytes processed: %" PRId64 "\n", totbytes);
    }
}
