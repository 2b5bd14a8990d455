// The steps of one run of the command, in the order main() takes them.
// Every failure ends the process through fatal(); none of these return an
// error.
#ifndef HEXLOOM_DRIVER_H
#define HEXLOOM_DRIVER_H

#include <cstdio>

// Abandons the destination (see dest_abandon()), writes error to standard
// error unchanged, unless standard error is the source's or the
// destination's file, and
// exits with status 1, so that no build picks up a truncated array.
[[noreturn]] void fatal(const char *error);

// Opens the source for binary reading; a directory counts as unopenable. A
// source that is the same named pipe or block device as dest_name is
// refused before it is opened.
std::FILE *open_source(const char *name, const char *dest_name);

// Opens the destination for the array, unless it is the same file as the
// open source (see dest_open()). From here until convert() has put it in
// place, a failure or a signal that ends the run leaves the destination as
// it was, or empties one that is written in place.
std::FILE *open_dest(const char *name, std::FILE *fin);

// The rest of the run on the two open streams: the header, the progress
// line, the items, the trailer, both closes with the destination put in
// place, and the summary. Every read and write failure ends the run
// through fatal(). fout may be a stream that writes into the one that
// open_dest() returned and closes it with itself.
void convert(std::FILE *fin, std::FILE *fout);

#endif
