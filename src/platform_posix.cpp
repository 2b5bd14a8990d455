#include "platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

bool stat_of(std::FILE *f, struct stat *st)
{
    const int fd = fileno(f);
    return fd >= 0 && fstat(fd, st) == 0;
}

// The armed destination. The signal handler reads these, so they are set
// before fd and cleared after it: a handler that sees a descriptor also
// sees the name and identity that go with it.
volatile std::sig_atomic_t doomed_fd = -1;
const char *volatile doomed_name;
dev_t doomed_dev;
ino_t doomed_ino;

// Everything here is async-signal-safe, since the signal handler runs it.
// Emptying the file through its descriptor reaches the file however it was
// named (a symbolic link, /dev/stdout, a second hard link); the name is
// removed only when it is the file itself, never a link that leads to it.
void discard(int fd, const char *name)
{
    if (fd >= 0) {
        ftruncate(fd, 0);
    }
    struct stat st;
    if (name != nullptr && lstat(name, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_dev == doomed_dev && st.st_ino == doomed_ino) {
        unlink(name);
    }
}

// The signals whose default action ends the process and that can come from
// outside at any moment: a terminal, a hung-up reader, kill(1), timeout(1),
// a CPU-time limit. The faults a program causes itself are left to their
// defaults and to the tools that catch them.
const int fatal_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGTERM, SIGALRM,
                             SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};

sigset_t fatal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : fatal_signals) {
        sigaddset(&set, sig);
    }
    return set;
}

// Discards the destination, then ends the process by the same signal with
// its default action, so that the caller sees how the run ended. The
// handler was installed with SA_RESETHAND and the signal stays blocked
// until it returns, when the raised one is delivered.
void on_signal(int sig)
{
    const int fd = doomed_fd;
    doomed_fd = -1;
    if (fd >= 0) {
        discard(fd, doomed_name);
    }
    std::raise(sig);
}

// The signal mask from before hold_signals(), so that a signal that the
// caller blocked stays blocked.
bool holding;
sigset_t held_from;

void hold_signals()
{
    if (!holding) {
        const sigset_t set = fatal_set();
        sigprocmask(SIG_BLOCK, &set, &held_from);
        holding = true;
    }
}

// Puts a stand-in on the closed descriptor fd, which open() hands out
// because every lower one is open: the root directory, on which reads and
// writes fail as they would on the closed descriptor, and which a name for
// the stream (/dev/stdin, /dev/stdout) cannot open as a source or a
// destination either, so that the array never goes to a file the user did
// not name. /dev/null, for a system without the first.
void stand_in(int fd)
{
    if (open("/", O_RDONLY | O_DIRECTORY) < 0) {
        open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    }
}

} // namespace

void prepare_process()
{
    // In order, so that each open() below gets the descriptor it fills.
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) < 0) {
            stand_in(fd);
        }
    }
    // Past a file-size limit a write then fails with EFBIG, which is
    // reported like any other write error.
    std::signal(SIGXFSZ, SIG_IGN);
    for (int sig : fatal_signals) {
        struct sigaction old;
        // A signal that the caller ignores (nohup, a background job) stays
        // ignored.
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction sa = {};
        sa.sa_handler = on_signal;
        // SA_RESETHAND is an unsigned constant on some systems, the field an int.
        sa.sa_flags = static_cast<int>(SA_RESETHAND);
        sa.sa_mask = fatal_set();
        sigaction(sig, &sa, nullptr);
    }
}

bool is_directory(std::FILE *f)
{
    struct stat st;
    return stat_of(f, &st) && S_ISDIR(st.st_mode);
}

bool is_regular(std::FILE *f)
{
    struct stat st;
    return stat_of(f, &st) && S_ISREG(st.st_mode);
}

bool same_special(const char *source, const char *dest)
{
    struct stat in, out;
    if (stat(source, &in) != 0 || stat(dest, &out) != 0) {
        return false;
    }
    if (S_ISFIFO(in.st_mode)) {
        return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
    }
    return S_ISBLK(in.st_mode) && S_ISBLK(out.st_mode) && in.st_rdev == out.st_rdev;
}

std::FILE *open_unemptied(const char *name)
{
    // The flags and mode of fopen(name, "wb"), less O_TRUNC. The signals
    // are held from before the open, which may create the file, until its
    // discard is armed. Opening a named pipe waits for its reader, which
    // the signals must not wait for: O_NONBLOCK finds that out first.
    hold_signals();
    int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0 && errno == ENXIO) {
        release_signals();
        fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    } else if (fd >= 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (fd < 0) {
        return nullptr;
    }
    std::FILE *f = fdopen(fd, "wb");
    if (f == nullptr) {
        close(fd);
    }
    return f;
}

bool same_file(std::FILE *in, std::FILE *out)
{
    struct stat a, b;
    if (!stat_of(in, &a) || !stat_of(out, &b)) {
        return false;
    }
    if (S_ISBLK(a.st_mode)) {
        return S_ISBLK(b.st_mode) && a.st_rdev == b.st_rdev;
    }
    return (S_ISREG(a.st_mode) || S_ISFIFO(a.st_mode)) && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool names_file(const char *name, std::FILE *f)
{
    struct stat a, b;
    return stat(name, &a) == 0 && stat_of(f, &b) && S_ISREG(a.st_mode) && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool same_target(std::FILE *a, std::FILE *b)
{
    struct stat x, y;
    return stat_of(a, &x) && stat_of(b, &y) && !S_ISCHR(x.st_mode) && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

bool empty_file(std::FILE *f)
{
    // A file that is already empty is left alone: on ext4, truncating even
    // an empty file marks it to have its blocks allocated and queued for
    // the disk when it is closed, so the final close would wait for the
    // whole array.
    struct stat st;
    if (stat_of(f, &st) && st.st_size == 0) {
        return true;
    }
    return ftruncate(fileno(f), 0) == 0;
}

void arm_discard(std::FILE *f, const char *name)
{
    struct stat st;
    if (!stat_of(f, &st)) {
        return;
    }
    doomed_dev = st.st_dev;
    doomed_ino = st.st_ino;
    doomed_name = name;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    doomed_fd = fileno(f);
}

void disarm_signals()
{
    doomed_fd = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void disarm_discard()
{
    disarm_signals();
    doomed_name = nullptr;
}

void release_signals()
{
    if (holding) {
        holding = false;
        sigprocmask(SIG_SETMASK, &held_from, nullptr);
    }
}

void discard_dest()
{
    // A signal now would end the process half way through; the run ends
    // with the failure's status instead.
    hold_signals();
    const int fd = doomed_fd;
    disarm_signals();
    discard(fd, doomed_name);
    doomed_name = nullptr;
}
