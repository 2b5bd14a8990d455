// The questions about files and the process that standard C cannot answer.
// Each has a POSIX side (platform_posix.cpp) and a Windows side
// (platform_win32.cpp); the build picks one, so nothing else in the program
// depends on the OS.
#ifndef HEXLOOM_PLATFORM_H
#define HEXLOOM_PLATFORM_H

#include <cstdio>

// Makes the process safe to run before anything is opened: standard input,
// output and error are open (a closed one would otherwise be handed to the
// source or the destination, and the messages would land in the array), a
// file-size limit makes a write fail instead of killing the process, and
// the signals that end a run discard an armed destination first.
void prepare_process();

// True if the open stream is a directory. Some systems let fopen(dir, "rb")
// succeed and only fail the first read.
bool is_directory(std::FILE *f);

// True if the open stream is a regular file, the only kind of destination
// that is emptied when opened and discarded after a failure.
bool is_regular(std::FILE *f);

// True if the two names are the same named pipe, or block devices for the
// same device. Asked before the source is opened, since opening a named pipe
// waits for its other end.
bool same_special(const char *source, const char *dest);

// Opens name for binary writing, created if it does not exist, but not yet
// emptied, so that it can be compared with the open source first. The
// signals that end a run are held back from before the open, which may
// create the file, until release_signals(), once its discard is armed.
std::FILE *open_unemptied(const char *name);

// Lets the signals that open_unemptied() held back through.
void release_signals();

// True if name is the regular file open as f. It only words a refusal
// when the destination cannot be opened; the check that guards the source
// is same_file().
bool names_file(const char *name, std::FILE *f);

// True if writing to out would destroy what in reads: the same regular file
// or named pipe, or block devices for the same device, by identity rather
// than by name, so that links and other spellings count. Character devices
// such as /dev/null may be on both sides. Where the identity of two regular
// files cannot be told, they count as the same.
bool same_file(std::FILE *in, std::FILE *out);

// True if the two streams write to one and the same file or pipe.
// Character devices such as a terminal or /dev/null are not counted: text
// written to them from two streams corrupts no file.
bool same_target(std::FILE *a, std::FILE *b);

// Empties the regular file open as f, through the stream's own descriptor.
bool empty_file(std::FILE *f);

// From here until disarm_discard(), a failure or a signal discards the
// destination: the file open as f (whose descriptor must be the real one)
// is emptied through that descriptor, and name is removed if it is that
// file itself rather than a link to it.
void arm_discard(std::FILE *f, const char *name);

// Keeps signals away from the descriptor that is about to be closed. Once
// this returns, a signal leaves the destination as it is, and only
// discard_dest() can still remove it, by name and identity.
void disarm_signals();

// Ends the discard: the destination is complete.
void disarm_discard();

// Discards the armed destination, for fatal().
void discard_dest();

#endif
