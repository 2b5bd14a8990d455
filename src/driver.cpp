#include "driver.h"

#include "array_writer.h"
#include "messages.h"
#include "platform.h"

#include <cstdlib>

namespace
{

// A larger input buffer than the default BUFSIZ cuts the number of reads.
char inbuf[16 * 1024];

// Where failure messages go: standard error, unless that is the source's
// file (hexloom f out 2>> f) or the destination's (hexloom f out 2> out),
// where a message would land in the array or in the file being read; then
// nowhere, and the status alone tells.
std::FILE *errors = stderr;

} // namespace

void fatal(const char *error)
{
    dest_abandon();
    if (errors != nullptr) {
        std::fputs(error, errors);
    }
    std::exit(1);
}

std::FILE *open_source(const char *name, const char *dest_name)
{
    if (same_special(name, dest_name)) {
        fatal(msg_same);
    }
    std::FILE *fin = std::fopen(name, "rb");
    if (fin == nullptr || is_directory(fin)) {
        fatal(msg_open_input);
    }
    if (same_target(fin, stderr)) {
        errors = nullptr;
    }
    std::setvbuf(fin, inbuf, _IOFBF, sizeof inbuf);
    return fin;
}

std::FILE *open_dest(const char *name, std::FILE *fin)
{
    const char *error = nullptr;
    std::FILE *fout = dest_open(name, fin, &error);
    if (fout == nullptr) {
        fatal(error);
    }
    if (same_target(fout, stderr)) {
        errors = nullptr;
    }
    // The writer hands over its text in whole chunks; unbuffered, each goes
    // to the system as it is, without a copy through the stream.
    std::setvbuf(fout, nullptr, _IONBF, 0);
    return fout;
}

namespace
{

// True if text written to the stream would land in the array: in the
// destination's file, or in the source's, which is still being read
// (hexloom f out >> f).
bool feeds_array(std::FILE *to, std::FILE *fin, std::FILE *fout)
{
    return same_target(to, fout) || same_target(to, fin);
}

// Where the progress line and the summary go: standard output, unless it
// would feed the array (hexloom f /dev/stdout). Then standard error, unless
// that would too, and then nowhere.
std::FILE *messages_for(std::FILE *fin, std::FILE *fout)
{
    if (!feeds_array(stdout, fin, fout)) {
        return stdout;
    }
    return feeds_array(stderr, fin, fout) ? nullptr : stderr;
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
// in a destination that is written in place, such as a pipe.
void check_streams(std::FILE *fin, std::FILE *fout)
{
    if (std::ferror(fin)) {
        fatal(msg_read);
    }
    if (std::ferror(fout)) {
        fatal(msg_write);
    }
}

} // namespace

void convert(std::FILE *fin, std::FILE *fout)
{
    std::FILE *talk = messages_for(fin, fout);
    // The writer is three calls so that the progress line can go between
    // the header and the items: it shows once the destination has been
    // written to, while the items, the long part, are still to come.
    emit_header(fout);
    say(talk, msg_progress);
    const std::int64_t totbytes = emit_bytes(fin, fout);
    check_streams(fin, fout);
    emit_trailer(fout);

    std::fclose(fin);
    // The final flush and the close are where a full disk shows up on a
    // buffered stream; the rename is where another run's array shows up.
    if (!dest_commit(fout)) {
        fatal(msg_write);
    }
    if (talk != nullptr) {
        std::fprintf(talk, msg_summary, totbytes);
    }
}
