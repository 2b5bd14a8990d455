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

// The rest of the run on the two open streams: the header, the progress
// line, the items, the trailer, both closes, and the summary. Every read
// and write failure ends the run through fatal(); the result is the exit
// status of a successful run.
int convert(std::FILE *fin, std::FILE *fout);

#endif
