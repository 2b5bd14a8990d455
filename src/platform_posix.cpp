#include "platform.h"

#include <atomic>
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

const int fatal_signals[] = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};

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

// Puts a stand-in on the closed descriptor fd, which open() hands out
// because every lower one is open. Standard output and error get /dev/null
// opened for reading, so that writes to them fail as they would on the
// closed descriptor. Standard input gets the root directory, which no read
// succeeds on either, and which naming /dev/stdin as the source still fails
// to open as a source, rather than reading an empty file.
void stand_in(int fd)
{
    if (fd == 0) {
        open("/", O_RDONLY | O_DIRECTORY);
    } else {
        open("/dev/null", O_RDONLY);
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
        sa.sa_flags = SA_RESETHAND;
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
    // The flags and mode of fopen(name, "wb"), less O_TRUNC.
    const int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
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

bool same_target(std::FILE *a, std::FILE *b)
{
    struct stat x, y;
    return stat_of(a, &x) && stat_of(b, &y) && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool empty_file(std::FILE *f)
{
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

void discard_dest()
{
    // A signal now would end the process half way through; the run ends
    // with the failure's status instead.
    const sigset_t block = fatal_set();
    sigprocmask(SIG_BLOCK, &block, nullptr);
    const int fd = doomed_fd;
    disarm_signals();
    discard(fd, doomed_name);
    doomed_name = nullptr;
}
