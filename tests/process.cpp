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
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    return run_argv(argv, r);
}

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

    int pipe_fds[2] = {-1, -1};
    if (r.stdin_pipe && pipe(pipe_fds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
    }
    int out_fds[2] = {-1, -1};
    if (r.stdout_keep >= 0 && pipe(out_fds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (!r.dir.empty() && chdir(r.dir.c_str()) != 0) {
            _exit(126);
        }
        if (r.stdin_pipe) {
            child_pipe(0, pipe_fds, 0);
        } else {
            child_fd(0, r.stdin_path.empty() ? "/dev/null" : r.stdin_path, O_RDONLY);
        }
        if (r.stdout_keep >= 0) {
            child_pipe(1, out_fds, 1);
        } else {
            child_fd(1, out_path, O_WRONLY | O_CREAT | O_TRUNC);
        }
        child_fd(2, err_path, O_WRONLY | O_CREAT | O_TRUNC);
        signal(SIGPIPE, r.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        if (r.fsize_limit >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim = {static_cast<rlim_t>(r.fsize_limit),
                                 static_cast<rlim_t>(r.fsize_limit)};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (r.stdin_pipe) {
        close(pipe_fds[0]);
        signal(SIGPIPE, SIG_IGN);
        std::size_t done = 0;
        while (done < r.stdin_data.size()) {
            ssize_t n = write(pipe_fds[1], r.stdin_data.data() + done, r.stdin_data.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        close(pipe_fds[1]);
    }
    Outcome o;
    if (r.stdout_keep >= 0) {
        // Read what the case keeps, then hang up like `head -c N` does.
        close(out_fds[1]);
        char buf[4096];
        while (o.out.size() < static_cast<std::size_t>(r.stdout_keep)) {
            const std::size_t want =
                std::min(sizeof buf, static_cast<std::size_t>(r.stdout_keep) - o.out.size());
            ssize_t n = read(out_fds[0], buf, want);
            if (n <= 0) {
                break;
            }
            o.out.append(buf, static_cast<std::size_t>(n));
        }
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
    o.err = read_file(err_path);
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
