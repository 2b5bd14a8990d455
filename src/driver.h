// The steps of one run of the command, in the order main() takes them.
// Every failure ends the process through fatal(); none of these return an
// error.
#ifndef HEXLOOM_DRIVER_H
#define HEXLOOM_DRIVER_H

#include <cstdio>

// Writes error to standard error unchanged and exits with status 1. If a
// regular destination file is being written, it is discarded first, so that
// no build picks up a truncated array.
[[noreturn]] void fatal(const char *error);

// Opens the source for binary reading; a directory counts as unopenable. A
// source that is the same named pipe or block device as dest_name is
// refused before it is opened.
std::FILE *open_source(const char *name, const char *dest_name);

// Opens the destination for binary writing, created or emptied, unless it
// is the same file as the open source, which emptying would destroy unread.
// From here until the destination is closed, a failure or a fatal signal
// discards it if it is a regular file.
std::FILE *open_dest(const char *name, std::FILE *fin);

// The rest of the run on the two open streams: the header, the progress
// line, the items, the trailer, both closes, and the summary. Every read
// and write failure ends the run through fatal().
void convert(std::FILE *fin, std::FILE *fout);

#endif
