// Runs the command under test as a child process in a directory of its own,
// with the standard streams and limits a case asks for. The test programs
// themselves always run on Linux; the command may be a Windows .exe run
// through an emulator such as Wine.
#ifndef HEXLOOM_TESTS_PROCESS_H
#define HEXLOOM_TESTS_PROCESS_H

#include <functional>
#include <string>
#include <vector>

struct Spawn {
    std::vector<std::string> args; // operands after the command itself
    std::string dir;               // working directory of the child
    std::string stdin_path;        // empty: /dev/null
    bool stdin_pipe = false;       // feed stdin_data through a pipe
    std::string stdin_data;
    std::string stdout_path;       // empty: captured; relative to dir
    std::string stderr_path;       // empty: captured; relative to dir, not read back
    bool stderr_to_stdout = false; // 2>&1
    bool append = false;           // stdout_path and stderr_path opened as by >>, not >
    std::vector<int> closed;       // descriptors closed in the child, as by <&- >&- 2>&-
    long long fsize_limit = -1;    // RLIMIT_FSIZE, with SIGXFSZ as the caller left it
    long long stack_limit = -1;    // RLIMIT_STACK
    long long nofile_limit = -1;   // RLIMIT_NOFILE, as by ulimit -n
    int umask = -1;                // the child's umask; -1: the test program's
    // Words before the command, such as setpriv and its options, to run it
    // as another user.
    std::vector<std::string> wrapper;
    // The command's own words, in place of the command under test; empty:
    // the command under test.
    std::vector<std::string> command;
    // >= 0: stdout is a pipe, read up to this many bytes and then closed;
    // 0 closes it before the child starts, so that its first write has no
    // reader.
    long long stdout_keep = -1;
    // The signals the child starts with ignored; every other signal has its
    // default action and none is blocked, as a shell gives them.
    std::vector<int> ignored;
    // A named pipe in dir that the child reads as its source: it is held
    // open and fed fifo_data; once the progress line has come through
    // stdout (which must be a pipe) and half of the data has gone in,
    // signal_mid_run is sent, if any, mid_run is called, if set, and then
    // the rest goes in.
    std::string fifo;
    std::string fifo_data;
    int signal_mid_run = 0;
    std::function<void()> mid_run;
    unsigned watchdog = 0; // seconds before the child is killed (SIGALRM); 0: never
    // > 0: microseconds from the start after which the child gets SIGKILL,
    // if it is still running.
    long kill_after_us = 0;
};

struct Outcome {
    int status = -1; // exit status, or -1 if killed
    int signal = 0;  // the signal that killed it, or 0
    std::string out;
    std::string err;
};

// The command prefix: the tool itself, or an emulator and the tool.
std::vector<std::string> &command_under_test();
bool testing_windows();

// Runs the command under test (or r.command) with r.args as its operands,
// after r.wrapper.
Outcome run_command(const Spawn &r);

// Runs any program; r.args is ignored.
Outcome run_argv(std::vector<std::string> argv, const Spawn &r);

std::string make_temp_dir();
void remove_tree(const std::string &path);
std::string read_file(const std::string &path, bool *exists = nullptr);
void write_file(const std::string &path, const std::string &bytes);

// Translates "\n" to the platform's text line end.
std::string text_lines(const std::string &s);

// main() for the command-line test programs: gtest flags, then [--windows]
// and the command to test. A run of one test that was skipped exits 77, so
// that ctest shows it as skipped.
int cli_main(int argc, char **argv);

#endif
