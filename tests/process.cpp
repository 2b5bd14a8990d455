#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

std::vector<std::string> prefix;
bool windows;

void child_fd(int fd, const std::string &path, int flags)
{
    int f = open(path.c_str(), flags, 0644);
    if (f < 0 || dup2(f, fd) < 0) {
        _exit(126);
    }
    close(f);
}

// Puts one end of a pipe on fd in the child and closes both originals.
void child_pipe(int fd, const int fds[2], int end)
{
    dup2(fds[end], fd);
    close(fds[0]);
    close(fds[1]);
}

} // namespace

std::vector<std::string> &command_under_test()
{
    return prefix;
}

bool testing_windows()
{
    return windows;
}

std::string text_lines(const std::string &s)
{
    if (!windows) {
        return s;
    }
    std::string out;
    for (char c : s) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

std::string make_temp_dir()
{
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/hexloom-test-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    }
    return templ;
}

void remove_tree(const std::string &path)
{
    nftw(
        path.c_str(),
        [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::string read_file(const std::string &path, bool *exists)
{
    std::string s;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (exists != nullptr) {
        *exists = f != nullptr;
    }
    if (f != nullptr) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            s.append(buf, n);
        }
        std::fclose(f);
    }
    return s;
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    ASSERT_EQ(std::fclose(f), 0);
}

Outcome run_command(const Spawn &r)
{
    std::vector<std::string> argv = r.wrapper;
    const std::vector<std::string> &command = r.command.empty() ? prefix : r.command;
    argv.insert(argv.end(), command.begin(), command.end());
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    return run_argv(argv, r);
}

namespace
{

void set_limit(int resource, long long value)
{
    if (value >= 0) {
        struct rlimit lim = {static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
        setrlimit(resource, &lim);
    }
}

// The child side of run_argv(): its directory, streams, signals and
// limits, then the program.
[[noreturn]] void start_child(char **argv, const Spawn &r, const std::string &out_path,
                              const std::string &err_path, const int in_fds[2],
                              const int out_fds[2])
{
    if (!r.dir.empty() && chdir(r.dir.c_str()) != 0) {
        _exit(126);
    }
    if (r.stdin_pipe) {
        child_pipe(0, in_fds, 0);
    } else {
        child_fd(0, r.stdin_path.empty() ? "/dev/null" : r.stdin_path, O_RDONLY);
    }
    if (r.stdout_keep >= 0) {
        child_pipe(1, out_fds, 1);
    } else {
        child_fd(1, out_path, O_WRONLY | O_CREAT | (r.append ? O_APPEND : O_TRUNC));
    }
    if (r.stderr_to_stdout) {
        dup2(1, 2);
    } else if (!r.stderr_path.empty()) {
        child_fd(2, r.stderr_path, O_WRONLY | O_CREAT | (r.append ? O_APPEND : O_TRUNC));
    } else {
        child_fd(2, err_path, O_WRONLY | O_CREAT | O_TRUNC);
    }
    for (int fd : r.closed) {
        close(fd);
    }
    // Every signal that can be caught starts with its default action, or
    // ignored, and none blocked.
    for (int sig = 1; sig < NSIG; sig++) {
        const bool ignore = std::find(r.ignored.begin(), r.ignored.end(), sig) != r.ignored.end();
        if (sig != SIGKILL && sig != SIGSTOP) {
            signal(sig, ignore ? SIG_IGN : SIG_DFL);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    set_limit(RLIMIT_FSIZE, r.fsize_limit);
    set_limit(RLIMIT_STACK, r.stack_limit);
    set_limit(RLIMIT_NOFILE, r.nofile_limit);
    // A run ended by SIGABRT or SIGSYS leaves no core file among the files
    // that the case checks.
    set_limit(RLIMIT_CORE, 0);
    if (r.umask >= 0) {
        umask(static_cast<mode_t>(r.umask));
    }
    alarm(r.watchdog);
    execvp(argv[0], argv);
    _exit(127);
}

// Opens the named pipe for writing once the child has opened it for
// reading, or gives up if the child ends first.
int open_fifo(const std::string &path, pid_t pid)
{
    for (;;) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, 0);
            return fd;
        }
        siginfo_t info = {};
        if (errno != ENXIO ||
            waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != 0) {
            return -1;
        }
        usleep(1000);
    }
}

void write_all(int fd, const char *p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w <= 0) {
            return;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Reads from fd into out until it holds want bytes, or until it ends.
void read_until(int fd, std::string *out, std::size_t want)
{
    char buf[4096];
    while (out->size() < want) {
        const ssize_t n = read(fd, buf, std::min(sizeof buf, want - out->size()));
        if (n <= 0) {
            return;
        }
        out->append(buf, static_cast<std::size_t>(n));
    }
}

// Feeds the child's named pipe source, with the signal sent and the call
// made mid-way once the progress line has come through its stdout.
void feed_fifo(const Spawn &r, pid_t pid, int out_fd, std::string *out)
{
    const int fd = open_fifo(r.dir + "/" + r.fifo, pid);
    if (fd < 0) {
        ADD_FAILURE() << "the command never opened " << r.fifo;
        return;
    }
    const std::string progress = text_lines("hexloom converting...\n");
    while (out->find(progress) == std::string::npos) {
        const std::size_t had = out->size();
        read_until(out_fd, out, had + 1);
        if (out->size() == had) {
            break;
        }
    }
    const std::size_t half = r.fifo_data.size() / 2;
    write_all(fd, r.fifo_data.data(), half);
    if (r.signal_mid_run != 0) {
        kill(pid, r.signal_mid_run);
    }
    if (r.mid_run) {
        r.mid_run();
    }
    write_all(fd, r.fifo_data.data() + half, r.fifo_data.size() - half);
    close(fd);
}

// qemu-user tells on standard error of a signal that ended the program
// with a core dump ("qemu: uncaught target signal 6 (Aborted) - core
// dumped"); that line is the emulator's, not the command's.
std::string without_emulator_report(std::string err)
{
    const std::string report = "qemu: uncaught target signal ";
    const std::size_t at = err.find(report);
    if (at != std::string::npos && (at == 0 || err[at - 1] == '\n')) {
        const std::size_t end = err.find('\n', at);
        err.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
    }
    return err;
}

} // namespace

// The test's ends of the pipes and of the named pipe are close-on-exec:
// runs started at once from several threads must not hold each other's
// ends open, which would keep a run's source from ever ending.
Outcome run_argv(std::vector<std::string> argv_s, const Spawn &r)
{
    // Captured streams go to a directory of their own, so that the case's
    // directory holds only what the case and the command put there.
    const std::string cap = make_temp_dir();
    const std::string out_path = r.stdout_path.empty() ? cap + "/stdout" : r.stdout_path;
    const std::string err_path = cap + "/stderr";

    std::vector<char *> argv;
    for (std::string &a : argv_s) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    int in_fds[2] = {-1, -1};
    if (r.stdin_pipe && pipe2(in_fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
    }
    int out_fds[2] = {-1, -1};
    if (r.stdout_keep >= 0 && pipe2(out_fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
    }
    if (r.stdout_keep == 0) {
        // No reader from the start: the child's first write to stdout fails.
        close(out_fds[0]);
        out_fds[0] = -1;
    }
    // The writes to the child's pipes must fail, not kill the test program,
    // when the child is gone.
    signal(SIGPIPE, SIG_IGN);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        start_child(argv.data(), r, out_path, err_path, in_fds, out_fds);
    }
    Outcome o;
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        for (int fd : {in_fds[0], in_fds[1], out_fds[0], out_fds[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        remove_tree(cap);
        return o;
    }
    if (r.kill_after_us > 0) {
        usleep(static_cast<useconds_t>(r.kill_after_us));
        kill(pid, SIGKILL);
    }
    if (r.stdin_pipe) {
        close(in_fds[0]);
        write_all(in_fds[1], r.stdin_data.data(), r.stdin_data.size());
        close(in_fds[1]);
    }
    if (r.stdout_keep >= 0) {
        close(out_fds[1]);
    }
    if (out_fds[0] >= 0) {
        if (!r.fifo.empty()) {
            feed_fifo(r, pid, out_fds[0], &o.out);
        }
        // Read what the case keeps, then hang up like `head -c N` does.
        read_until(out_fds[0], &o.out, static_cast<std::size_t>(r.stdout_keep));
        close(out_fds[0]);
    }
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(st)) {
        o.status = WEXITSTATUS(st);
    } else if (WIFSIGNALED(st)) {
        o.signal = WTERMSIG(st);
    }
    if (r.stdout_path.empty() && r.stdout_keep < 0) {
        o.out = read_file(out_path);
    }
    o.err = without_emulator_report(read_file(err_path));
    remove_tree(cap);
    return o;
}

namespace
{

// Counts what ran, so that a run of a single skipped case can say so.
struct SkipCounter : testing::EmptyTestEventListener {
    int ran = 0;
    int skipped = 0;
    void OnTestEnd(const testing::TestInfo &info) override
    {
        ran++;
        skipped += info.result()->Skipped() ? 1 : 0;
    }
};

} // namespace

int cli_main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "--windows") == 0) {
        windows = true;
        i++;
    }
    for (; i < argc; i++) {
        prefix.push_back(argv[i]);
    }
    if (prefix.empty()) {
        prefix.push_back(HEXLOOM_EXE);
    }
    auto *counter = new SkipCounter;
    testing::UnitTest::GetInstance()->listeners().Append(counter);
    int rc = RUN_ALL_TESTS();
    if (rc == 0 && counter->ran == 1 && counter->skipped == 1) {
        return 77;
    }
    return rc;
}
