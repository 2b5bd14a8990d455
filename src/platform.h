// What standard C cannot do for the command: the process's set-up, three
// questions about the files and streams, and the destination's whole life,
// from its open to its commit or its abandonment. Each has a POSIX side
// (platform_posix.cpp) and a Windows side (platform_win32.cpp); the build
// picks one, so nothing else in the program depends on the OS.
#ifndef HEXLOOM_PLATFORM_H
#define HEXLOOM_PLATFORM_H

#include <cstddef>
#include <cstdio>

// Makes the process safe to run before anything is opened: standard input,
// output and error are open (a closed one would otherwise be handed to the
// source or the destination, and the messages would land in the array), a
// file-size limit makes a write fail instead of killing the process, and
// every signal that would end the run abandons the destination first.
void prepare_process();

// True if the two names are the same named pipe, or block devices for the
// same device. Asked before the source is opened, since opening a named pipe
// waits for its other end.
bool same_special(const char *source, const char *dest);

// True if the open stream is a directory. Some systems let fopen(dir, "rb")
// succeed and only fail the first read.
bool is_directory(std::FILE *f);

// Opens the destination for the array, unless it is the same file as the
// open source (by identity, whatever the name), and returns the stream to
// write it to; on failure returns nullptr with *error set to the message. A
// regular file is looked at by name, never opened for writing, and written
// to a new temporary beside it, which dest_commit() puts in its place, so
// that the name holds the old file or the whole array and never a part of
// one. Where that cannot be done or would be wrong (a device, a pipe, the
// file of a standard stream, a file with other hard links, a file
// bind-mounted over the name, an unwritable or append-only directory, a
// sticky directory that would refuse the rename, a name too long for the
// temporary), the destination itself is written, emptied first if it is a
// regular file. A symbolic link that leads to no file gets a new file, made
// as any new destination is. An append-only or immutable file, and a file
// that another user planted in a sticky directory that others may write, are
// refused. From the return until the commit, dest_abandon() undoes the run,
// and every signal that ends it calls that.
std::FILE *dest_open(const char *name, std::FILE *fin, const char **error);

// Closes f, the stream that dest_open() returned or one that writes into it
// and closes it with itself (as the fault tests' streams do), and then puts
// the temporary in the destination's place, if there is one, with the owner,
// mode and ACL that the destination has at that moment; one that got another
// hard link meanwhile has the temporary copied into it in place. Runs that
// replace one file take turns for the last look at the name and the swap,
// and runs that write one file in place take turns for the whole run.
// False if any write, the close or the rename failed, if the mode could not
// be given, or if the destination's name no longer leads to the file that
// was looked at (another run or another program replaced it; dest_taken()
// then tells): the destination is then as it was, and dest_abandon()
// removes what is left of the run. Also false if the old file cannot be
// removed once the array has taken its place, which leaves the array in
// place and the old file under the temporary's name.
bool dest_commit(std::FILE *f);

// True if the last dest_commit() failed because the destination's name no
// longer led to the file that was looked at: another run or another
// program replaced it meanwhile.
bool dest_taken();

// Undoes the run: removes the temporary, by its directory and its own name,
// or empties a destination written in place through its own descriptor.
// It removes no other name. Async-signal-safe, for the signal handlers;
// fatal() calls it too, and a second call does nothing.
void dest_abandon();

// True if the two streams write to one and the same file or pipe.
// Character devices such as a terminal or /dev/null are not counted: text
// written to them from two streams corrupts no file.
bool same_target(std::FILE *a, std::FILE *b);

// Sets out to the absolute form of path, with / between names on every
// platform; . and .. may remain. False if it would not fit in size.
bool absolute_path(const char *path, char *out, std::size_t size);

// Makes the folders that lead to the file path, where they are missing.
// False if one could not be made.
bool make_parents(const char *path);

// What hexloom-embed asks of the system beside its files' writing.

// A file's identity and kind: whether it is there, and a regular file.
struct file_id {
    unsigned long long volume;
    unsigned long long index;
    int kind;       // 0: nothing of that name; 1: a regular file; 2: anything else
    long long size; // a regular file's length
};
// By name, links followed; or of an open stream.
file_id file_identity(const char *name);
file_id stream_identity(std::FILE *f);

// Sets out to the real file, links followed, of the program that word
// names: the file itself where word holds a folder's separator, else the
// nth (from 0) program of that name in the folders of the PATH. False
// where there is none.
bool program_file(const char *word, int nth, char *out, std::size_t size);

// Runs program with the arguments args (words apart by spaces, none with a
// space of its own) and sets out to what it printed, its last line end
// taken off. False if it could not be run, failed, or printed more than
// size holds.
bool command_output(const char *program, const char *args, char *out, std::size_t size);

// Opens the file path for writing, made where it is missing and for the
// caller alone, and takes the write lock on it that runs wait for each
// other's, held until the process ends: a run of the caller's that holds
// it has its turn. As with a destination written in place, a read lock,
// which another user cannot take on a file only its owner may open, holds
// it up a moment at most. False if the file cannot be opened.
bool hold_turn(const char *path);

// Removes every file in the folder dir whose name keep() refuses. True if
// the folder is not there or every such file is gone.
bool prune_folder(const char *dir, bool (*keep)(const char *name));

// For the tests: if set, called once the temporary is complete and closed,
// right before it is put in the destination's place, so that a test can
// replace the destination at that moment.
extern void (*dest_before_rename)();

#endif
