// The few questions about files that standard C cannot answer. Each has a
// POSIX side (platform_posix.cpp) and a Windows side (platform_win32.cpp);
// the build picks one, so nothing else in the program depends on the OS.
#ifndef HEXLOOM_PLATFORM_H
#define HEXLOOM_PLATFORM_H

#include <cstdio>

// True if the open stream is a directory. Some systems let fopen(dir, "rb")
// succeed and only fail the first read.
bool is_directory(std::FILE *f);

// True if the open stream is a regular file, the only kind of destination
// that may be removed after a failure.
bool is_regular(std::FILE *f);

// True if name exists and is the same regular file as the open stream f, by
// identity rather than by name, so that links and other spellings count.
bool same_file(std::FILE *f, const char *name);

#endif
