// The steps of one run of the command, in the order main() takes them.
// Every failure ends the process through fatal(); none of these return an
// error.
#ifndef HEXLOOM_DRIVER_H
#define HEXLOOM_DRIVER_H

#include <cstdint>
#include <cstdio>

// Writes error to standard error unchanged and exits with status 1. If a
// regular destination file is being written, it is closed and removed first,
// so that no build picks up a truncated array.
[[noreturn]] void fatal(const char *error);

// Opens the source for binary reading; a directory counts as unopenable.
std::FILE *open_source(const char *name);

// Opens the destination for binary writing (created or emptied), unless it
// is the same file as the open source, which "wb" would destroy unread.
std::FILE *open_dest(const char *name, std::FILE *fin);

// From here until close_dest() succeeds, a failure removes the file name
// refers to. open_dest() calls it for regular files; tests call it for
// streams of their own.
void remove_on_failure(std::FILE *fout, const char *name);

// Writes text to standard output, flushed so that it shows while the
// conversion runs. Errors are collected and reported by finish_stdout().
void say(const char *text);

// Fails on a read error that emit_bytes() took for the end of the source.
void close_source(std::FILE *fin);

// Fails if any write to fout failed, including the final flush in fclose,
// which is where a full disk shows up on a buffered stream.
void close_dest(std::FILE *fout);

// Prints the summary line with the byte count.
void say_total(std::int64_t totbytes);

// Fails if anything written to standard output was lost; returns the
// successful exit status otherwise.
int finish_stdout();

#endif
