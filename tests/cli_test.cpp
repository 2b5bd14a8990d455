// The command as a process: one row per case. Each case runs in a fresh
// temporary directory and checks the exit status (or the signal), the exact
// standard output and error, the exact bytes of the destination (or that
// there is none), and that nothing else in the directory came, went or
// changed its kind: links that lead to the destination stay links.
#include "process.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

const std::string usage = "hexloom source dest\n";
const std::string bad_input = "Error opening input file.\n";
const std::string bad_output = "Error opening output file.\n";
const std::string bad_read = "Error reading input file.\n";
const std::string bad_write = "Error writing output file.\n";
const std::string bad_stdout = "Error writing standard output.\n";
const std::string same = "Input and output are the same file.\n";
const std::string progress = "hexloom converting...\n";

std::string summary(long long n)
{
    return progress + "\nTotal bytes processed: " + std::to_string(n) + "\n";
}

const std::string abc = "abc";
const std::string abc_array = reference_array(abc);
const std::string big = random_bytes(10000, 3);
// Far more array text than a pipe holds.
const std::string big_source = random_bytes(1 << 20, 4);

enum class Needs {
    nothing,
    linux_fs,           // devices, /proc, limits, modes and umask: not faked elsewhere
    byte_names,         // file names that are any bytes; Windows names are UTF-16
    loop_device,        // root and a free loop device, to make a block device
    other_user,         // root, to make files and links that another user owns
    setpriv,            // root and setpriv, to run the command as another user
    protected_symlinks, // root and fs.protected_symlinks set to 1
    strace,             // strace, to make a system call fail or wait; no emulator
    acl,                // setfacl and getfacl, on a file system with ACLs
    fuse,               // root, bindfs and /dev/fuse, for a FUSE file system
};

// One row of the table. Each row names only what differs from these
// defaults: a run that must succeed, print nothing, and leave no "out".
struct Case {
    const char *name = "";
    Needs needs = Needs::nothing;
    std::function<void(const std::string &dir)> setup = nullptr;
    std::function<void(Spawn &)> io = nullptr;
    std::vector<std::string> args = {};
    int status = 0;
    int signal = 0; // the signal that must end the run, if any
    std::string out = "";
    std::string err = "";
    // The file to check afterwards; nullopt bytes means it must not exist.
    const char *dest = "out";
    std::optional<std::string> dest_bytes = std::nullopt;
    // The permission bits the destination must have; -1: not checked.
    int mode = -1;
    // More files to check in the same way.
    std::vector<std::pair<const char *, std::optional<std::string>>> also = {};
    // The bytes of the one temporary that the run must leave beside "out";
    // nullopt: none may be left.
    std::optional<std::string> temporary = std::nullopt;
    // Undoes what setup did outside the directory, right after the run.
    std::function<void(const std::string &dir)> teardown = nullptr;
    // More to check once the rest has been: an owner, an ACL.
    std::function<void(const std::string &dir)> check = nullptr;
};

std::map<std::string, char> listing(const std::string &dir);
std::vector<std::string> temporaries(const std::string &dir);
std::string show(const std::map<std::string, char> &kinds);

std::function<void(const std::string &)> files(std::vector<std::pair<std::string, std::string>> fs)
{
    return [fs](const std::string &dir) {
        for (const auto &f : fs) {
            write_file(dir + "/" + f.first, f.second);
        }
    };
}

std::function<void(const std::string &)> then(std::function<void(const std::string &)> a,
                                              std::function<void(const std::string &)> b)
{
    return [a, b](const std::string &dir) {
        a(dir);
        b(dir);
    };
}

// A symbolic link in the case's directory, so that a failing case can only
// ever remove the link, never the device or file it leads to.
std::function<void(const std::string &)> sym(const char *name, const char *target)
{
    return
        [=](const std::string &dir) { ASSERT_EQ(symlink(target, (dir + "/" + name).c_str()), 0); };
}

auto mkdir_d = [](const std::string &dir) { ASSERT_EQ(mkdir((dir + "/d").c_str(), 0755), 0); };
auto mkfifo_ff = [](const std::string &dir) { ASSERT_EQ(mkfifo((dir + "/ff").c_str(), 0600), 0); };
auto in_abc = files({{"in", abc}});

const std::string long_name(5000, 'n');
// A file name that fits, with no room for a temporary's suffix after it.
const std::string name_250(250, 'x');

// The user that files "planted by another user" belong to, and that the
// command runs as where it must not be root.
const uid_t nobody = 65534;

// A directory like /tmp: sticky and writable by all, owned by the caller.
auto sticky_t = [](const std::string &dir) {
    ASSERT_EQ(mkdir((dir + "/t").c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir + "/t").c_str(), 01777), 0);
};

// Runs the command as nobody, who may read the case's directory, from the
// copy of the tool that the setup put there: the build tree may be in a
// home directory that nobody cannot enter, and an emulator must read it.
void as_nobody(Spawn &r)
{
    r.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    r.command = command_under_test();
    r.command.back() = r.dir + "/tool";
}

bool protected_symlinks()
{
    return read_file("/proc/sys/fs/protected_symlinks") == "1\n";
}

// A block device in the case's directory: two device nodes of their own
// for one loop device over the file "img", so that the device is only
// recognised by the device it names. The loop device is released by
// loop_release.
void loop_setup(const std::string &dir)
{
    write_file(dir + "/img", random_bytes(64 * 1024, 8));
    std::FILE *p = popen(("losetup -f --show '" + dir + "/img' 2>/dev/null").c_str(), "r");
    char dev[64] = "";
    if (p == nullptr || std::fgets(dev, sizeof dev, p) == nullptr) {
        if (p != nullptr) {
            pclose(p);
        }
        GTEST_SKIP() << "no free loop device";
    }
    pclose(p);
    dev[std::strcspn(dev, "\n")] = '\0';
    write_file(dir + "/loop", dev);
    struct stat st;
    ASSERT_EQ(stat(dev, &st), 0);
    for (const char *node : {"b1", "b2"}) {
        ASSERT_EQ(mknod((dir + "/" + node).c_str(), S_IFBLK | 0600, st.st_rdev), 0);
    }
}

void loop_release(const std::string &dir)
{
    const std::string dev = read_file(dir + "/loop");
    if (!dev.empty()) {
        ASSERT_EQ(std::system(("losetup -d '" + dev + "'").c_str()), 0);
    }
}

// The words that run the command under strace with its options, its
// output going nowhere. LeakSanitizer cannot run under a tracer, so a
// sanitizer build's leak check is left out there.
std::vector<std::string> under_strace(std::vector<std::string> options)
{
    std::vector<std::string> words = {"strace", "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0"};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back("--");
    return words;
}

// What getfacl says of the file's ACL, without its header.
std::string acl_of(const std::string &path)
{
    std::string text;
    std::FILE *p = popen(("getfacl -c -n -E -p '" + path + "' 2>&1").c_str(), "r");
    char buf[256];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) {
        text += buf;
    }
    if (p != nullptr) {
        pclose(p);
    }
    // The empty line that ends the list.
    while (!text.empty() && text.back() == '\n' && text.size() >= 2 &&
           text[text.size() - 2] == '\n') {
        text.pop_back();
    }
    return text;
}

std::vector<Case> cases()
{
    const std::string old_tail(1000, '#');
    // link() takes paths from the test's own directory; a symbolic link's
    // text is read from the link's directory.
    auto hard_link = [](const char *from, const char *to) {
        return [=](const std::string &d) {
            ASSERT_EQ(link((d + "/" + from).c_str(), (d + "/" + to).c_str()), 0);
        };
    };
    auto pipe_in = [](Spawn &r) {
        r.stdin_pipe = true;
        r.stdin_data = big;
    };
    auto stdin_in = [](Spawn &r) { r.stdin_path = "in"; };
    auto hang_up = [](Spawn &r) { r.stdout_keep = 10; };
    auto hang_up_ignored = [](Spawn &r) {
        r.stdout_keep = 10;
        r.ignored = {SIGPIPE};
    };
    auto no_reader = [](Spawn &r) { r.stdout_keep = 0; };
    auto stdout_to_o = [](Spawn &r) { r.stdout_path = "o"; };
    auto stdout_and_stderr_to_o = [](Spawn &r) {
        r.stdout_path = "o";
        r.stderr_to_stdout = true;
    };
    auto stdout_pipe = [](Spawn &r) { r.stdout_keep = 1 << 24; };
    auto closed = [](std::vector<int> fds) { return [=](Spawn &r) { r.closed = fds; }; };
    // The source is a named pipe that the test holds open, and the signal
    // comes once the run is under way, with the destination written to.
    auto mid_run = [](int sig, std::vector<int> ignored) {
        return [=](Spawn &r) {
            r.stdout_keep = 1 << 24;
            r.fifo = "ff";
            r.fifo_data = big;
            r.signal_mid_run = sig;
            r.ignored = ignored;
        };
    };
    const Needs lx = Needs::linux_fs;
    std::string long_spelling;
    for (int i = 0; i < 150; i++) {
        long_spelling += "./";
    }
    const std::string long_out = long_spelling + "out";
    // A source that cannot be opened for writing: read-only for a user, and
    // immutable for root, who may write to read-only files.
    auto unwritable_in = [](const std::string &d) {
        ASSERT_EQ(chmod((d + "/in").c_str(), 0444), 0);
        if (geteuid() == 0 && std::system(("chattr +i '" + d + "/in' 2>/dev/null").c_str()) != 0) {
            GTEST_SKIP() << "needs a file system with chattr +i";
        }
    };
    auto writable_in = [](const std::string &d) {
        if (geteuid() == 0) {
            EXPECT_EQ(std::system(("chattr -i '" + d + "/in' 2>/dev/null").c_str()), 0);
        }
    };
    long_spelling += "in";
    auto chmod_600 = [](const char *name) {
        return [=](const std::string &d) { ASSERT_EQ(chmod((d + "/" + name).c_str(), 0600), 0); };
    };
    // A directory "d" that only root may write to, holding a file "out"
    // that all may write to, in a case directory that all may read, with
    // a copy of the tool for as_nobody().
    auto unwritable_d = [old_tail](const std::string &d) {
        ASSERT_EQ(chmod(d.c_str(), 0755), 0);
        write_file(d + "/tool", read_file(command_under_test().back()));
        ASSERT_EQ(chmod((d + "/tool").c_str(), 0755), 0);
        write_file(d + "/in", abc);
        ASSERT_EQ(mkdir((d + "/d").c_str(), 0755), 0);
        write_file(d + "/d/out", old_tail);
        ASSERT_EQ(chmod((d + "/d/out").c_str(), 0666), 0);
        const std::string probe =
            "setpriv --reuid=65534 --regid=65534 --clear-groups -- test -r '" + d +
            "/in' 2>/dev/null";
        if (std::system(probe.c_str()) != 0) {
            GTEST_SKIP() << "nobody cannot read the case's directory";
        }
    };
    // The same with "d" a sticky directory that all may write to: nobody
    // may write "d/out" but not rename over it.
    auto sticky_d = [unwritable_d](const std::string &d) {
        unwritable_d(d);
        ASSERT_EQ(chmod((d + "/d").c_str(), 01777), 0);
    };
    // A file or a link of another user's.
    auto planted = [old_tail](const char *name) {
        return [=](const std::string &d) {
            write_file(d + "/" + name, old_tail);
            ASSERT_EQ(chmod((d + "/" + name).c_str(), 0666), 0);
            ASSERT_EQ(lchown((d + "/" + name).c_str(), nobody, nobody), 0);
        };
    };
    auto planted_link = [](const char *name, const char *target) {
        return [=](const std::string &d) {
            ASSERT_EQ(symlink(target, (d + "/" + name).c_str()), 0);
            ASSERT_EQ(lchown((d + "/" + name).c_str(), nobody, nobody), 0);
        };
    };
    // Windows has no SIGXFSZ: a Windows build run under an emulator on
    // Linux meets the limit as a failed write, as it would a full disk.
    auto cannot_grow = [](Spawn &r) {
        r.fsize_limit = 4096;
        if (testing_windows()) {
            r.ignored = {SIGXFSZ};
        }
    };
    // The source is a named pipe held open while change(dir) is made to the
    // destination, once the run is under way.
    auto during_run = [](std::function<void(const std::string &dir)> change) {
        return [=](Spawn &r) {
            r.stdout_keep = 1 << 24;
            r.fifo = "ff";
            r.fifo_data = big;
            const std::string dir = r.dir;
            r.mid_run = [=] { change(dir); };
        };
    };
    // Under strace, with one system call made to fail or wait.
    auto traced = [](std::string inject) {
        return [=](Spawn &r) {
            r.wrapper = under_strace({"-o", "/dev/null", "-e", "inject=" + inject});
        };
    };
    auto chmod_to = [](const char *name, mode_t mode) {
        return [=](const std::string &d) { ASSERT_EQ(chmod((d + "/" + name).c_str(), mode), 0); };
    };
    auto chown_to_nobody = [](const char *name) {
        return [=](const std::string &d) {
            ASSERT_EQ(chown((d + "/" + name).c_str(), nobody, nobody), 0);
        };
    };
    auto hard_link_now = [](const std::string &d) {
        ASSERT_EQ(link((d + "/out").c_str(), (d + "/h").c_str()), 0);
    };
    // The same as unwritable_d with "d" and "d/out" nobody's own, "out" with
    // the mode given, and the named pipe "ff" nobody's too.
    auto nobodys_d = [unwritable_d](mode_t mode) {
        return [=](const std::string &d) {
            unwritable_d(d);
            ASSERT_EQ(chown((d + "/d").c_str(), nobody, nobody), 0);
            ASSERT_EQ(chown((d + "/d/out").c_str(), nobody, nobody), 0);
            ASSERT_EQ(chmod((d + "/d/out").c_str(), mode), 0);
            ASSERT_EQ(mkfifo((d + "/ff").c_str(), 0600), 0);
            ASSERT_EQ(chown((d + "/ff").c_str(), nobody, nobody), 0);
        };
    };
    // As nobody, with the umask that gives every new file to all, and under
    // strace, which logs the open that creates the temporary: it gives no
    // one else any access, from its creation (its mode in the open) and
    // while it is written.
    auto trace_log = std::make_shared<std::string>();
    auto nobody_umask_0 = [trace_log](Spawn &r) {
        as_nobody(r);
        *trace_log = make_temp_dir() + "/trace";
        const std::vector<std::string> strace =
            under_strace({"-e", "trace=openat", "-o", *trace_log});
        r.wrapper.insert(r.wrapper.begin(), strace.begin(), strace.end());
        r.umask = 0;
        r.stdout_keep = 1 << 24;
        r.fifo = "ff";
        r.fifo_data = big;
        const std::string dir = r.dir;
        r.mid_run = [dir] {
            const std::vector<std::string> left = temporaries(dir + "/d");
            ASSERT_EQ(left.size(), 1u) << show(listing(dir + "/d"));
            struct stat st;
            ASSERT_EQ(stat((dir + "/d/" + left[0]).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
        };
    };
    auto created_closed = [trace_log](const std::string &) {
        const std::string log = read_file(*trace_log);
        const std::size_t at = log.find(".hexloom-tmp-");
        const std::size_t end = log.find('\n', at);
        ASSERT_NE(at, std::string::npos) << log;
        const std::string call = log.substr(at, end - at);
        EXPECT_NE(call.find("O_CREAT"), std::string::npos) << call;
        EXPECT_NE(call.find(", 0600)"), std::string::npos) << call;
        remove_tree(trace_log->substr(0, trace_log->rfind('/')));
    };
    auto as_root = [](const std::string &) {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root, to run as another user";
        }
    };
    auto owner_is = [](const char *name, uid_t uid) {
        return [=](const std::string &d) {
            struct stat st;
            ASSERT_EQ(stat((d + "/" + name).c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, uid);
            EXPECT_EQ(st.st_gid, uid);
        };
    };
    // setfacl's words for an ACL, and getfacl's for what a file has.
    auto set_acl = [](const char *name, const char *acl) {
        return [=](const std::string &d) {
            if (std::system(
                    ("setfacl " + std::string(acl) + " '" + d + "/" + name + "'").c_str()) != 0) {
                GTEST_SKIP() << "the file system of the case's directory has no ACLs";
            }
        };
    };
    auto acl_is = [](const char *name, std::string want) {
        return [=](const std::string &d) { EXPECT_EQ(acl_of(d + "/" + name), want) << name; };
    };
    // A new file gets the ACL and the mode that a plain open gives a file
    // there.
    auto as_a_plain_open = [](const std::string &d) {
        const int fd = open((d + "/plain").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        ASSERT_GE(fd, 0);
        close(fd);
        struct stat plain, out;
        ASSERT_EQ(stat((d + "/plain").c_str(), &plain), 0);
        ASSERT_EQ(stat((d + "/out").c_str(), &out), 0);
        EXPECT_EQ(out.st_mode, plain.st_mode);
        EXPECT_EQ(acl_of(d + "/out"), acl_of(d + "/plain"));
    };
    const std::string plain_acl = "user::rw-\ngroup::r--\nother::r--\n";
    // A file bind-mounted over "out", which a rename cannot replace.
    auto bind_src_on_out = [](const std::string &d) {
        if (std::system(("mount --bind '" + d + "/src' '" + d + "/out' 2>/dev/null").c_str()) !=
            0) {
            GTEST_SKIP() << "needs mount --bind";
        }
    };
    auto unbind_out = [](const std::string &d) {
        ASSERT_EQ(std::system(("umount '" + d + "/out'").c_str()), 0);
    };
    // An append-only directory "d" (chattr +a), holding "out" if old is set.
    auto append_only_d = [](std::optional<std::string> old) {
        return [=](const std::string &d) {
            write_file(d + "/in", abc);
            ASSERT_EQ(mkdir((d + "/d").c_str(), 0755), 0);
            if (old) {
                write_file(d + "/d/out", *old);
            }
            if (std::system(("chattr +a '" + d + "/d' 2>/dev/null").c_str()) != 0) {
                GTEST_SKIP() << "needs a file system with chattr +a";
            }
        };
    };
    auto not_append_only = [](const std::string &d) {
        ASSERT_EQ(std::system(("chattr -a '" + d + "/d'").c_str()), 0);
    };
    // "m", the folder "src" mounted again through bindfs (FUSE), holding
    // "out" if old is set.
    auto bindfs_m = [](std::optional<std::string> old) {
        return [=](const std::string &d) {
            write_file(d + "/in", abc);
            ASSERT_EQ(mkdir((d + "/src").c_str(), 0755), 0);
            ASSERT_EQ(mkdir((d + "/m").c_str(), 0755), 0);
            if (old) {
                write_file(d + "/src/out", *old);
            }
            ASSERT_EQ(std::system(("bindfs '" + d + "/src' '" + d + "/m'").c_str()), 0);
        };
    };
    auto unmount_m = [](const std::string &d) {
        ASSERT_EQ(std::system(("umount '" + d + "/m'").c_str()), 0);
    };
    auto src_holds_only_out = [](const std::string &d) {
        const std::map<std::string, char> want = {{"out", 'f'}};
        EXPECT_EQ(listing(d + "/src"), want) << show(listing(d + "/src"));
    };
    // "d/out", a file of user 2001 and group 2002 with the mode given, in a
    // folder "d" that nobody may write to, so that nobody replaces it.
    auto others_file = [unwritable_d](mode_t mode) {
        return [=](const std::string &d) {
            unwritable_d(d);
            ASSERT_EQ(chmod((d + "/d").c_str(), 0777), 0);
            ASSERT_EQ(chown((d + "/d/out").c_str(), 2001, 2002), 0);
            ASSERT_EQ(chmod((d + "/d/out").c_str(), mode), 0);
        };
    };
    // As nobody, a member of group 2002 too.
    auto nobody_in_2002 = [](Spawn &r) {
        as_nobody(r);
        r.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--groups=2002", "--"};
    };
    auto owned_by = [](const char *name, uid_t uid, gid_t gid) {
        return [=](const std::string &d) {
            struct stat st;
            ASSERT_EQ(stat((d + "/" + name).c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, uid);
            EXPECT_EQ(st.st_gid, gid);
        };
    };
    // A folder "d" holding "out", which chattr can make append-only.
    auto d_with_out = [old_tail](const std::string &d) {
        ASSERT_EQ(mkfifo((d + "/ff").c_str(), 0600), 0);
        ASSERT_EQ(mkdir((d + "/d").c_str(), 0755), 0);
        write_file(d + "/d/out", old_tail);
        if (std::system(
                ("chattr +a '" + d + "/d' 2>/dev/null && chattr -a '" + d + "/d'").c_str()) != 0) {
            GTEST_SKIP() << "needs a file system with chattr +a";
        }
    };
    auto make_d_append_only = [](const std::string &d) {
        ASSERT_EQ(std::system(("chattr +a '" + d + "/d'").c_str()), 0);
    };
    auto d_keeps_the_temporary = [](const std::string &d) {
        EXPECT_EQ(temporaries(d + "/d").size(), 1u) << show(listing(d + "/d"));
        EXPECT_EQ(listing(d + "/d").size(), 2u) << show(listing(d + "/d"));
    };
    auto d_holds_only_out = [](const std::string &d) {
        const std::map<std::string, char> want = {{"out", 'f'}};
        EXPECT_EQ(listing(d + "/d"), want) << show(listing(d + "/d"));
    };
    // A sanitizer build's leak check, at the exit, needs descriptors of its
    // own, so it is left out.
    auto fewer_files = [](long long n) {
        return [=](Spawn &r) {
            r.nofile_limit = n;
            r.wrapper = {"env", "ASAN_OPTIONS=detect_leaks=0"};
        };
    };
    const std::string big_array = reference_array(big);
    // clang-format off
    return {
        // The command line.
        {.name = "NoOperands", .setup = in_abc, .status = 1, .err = usage},
        {.name = "OneOperand", .setup = in_abc, .args = {"in"}, .status = 1, .err = usage, .dest = "in", .dest_bytes = abc},
        {.name = "ThreeOperands", .setup = in_abc, .args = {"in", "out", "extra"}, .status = 1, .err = usage},
        {.name = "FourOperands", .setup = in_abc, .args = {"in", "out", "x", "y"}, .status = 1, .err = usage},

        // Conversions.
        {.name = "WorkedExample", .setup = in_abc, .args = {"in", "out"}, .out = summary(3), .dest_bytes = abc_array},
        {.name = "EmptySource", .setup = files({{"in", ""}}), .args = {"in", "out"}, .out = summary(0), .dest_bytes = reference_array("")},
        {.name = "CountHasNoSeparators", .setup = files({{"in", big}}), .args = {"in", "out"}, .out = summary(10000), .dest_bytes = reference_array(big)},
        {.name = "LongerDestinationIsReplaced", .setup = files({{"in", abc}, {"out", old_tail}}), .args = {"in", "out"}, .out = summary(3), .dest_bytes = abc_array},
        {.name = "DashNamesAreFiles", .setup = files({{"-x", abc}}), .args = {"-x", "--"}, .out = summary(3), .dest = "--", .dest_bytes = abc_array},
        {.name = "PercentNamesAreNotFormats", .setup = files({{"%s%n%x", abc}}), .args = {"%s%n%x", "%n%s"}, .out = summary(3), .dest = "%n%s", .dest_bytes = abc_array},
        {.name = "NonUtf8Names", .needs = Needs::byte_names, .setup = files({{"\xff\xfe", abc}}), .args = {"\xff\xfe", "\xc3\x28"}, .out = summary(3), .dest = "\xc3\x28", .dest_bytes = abc_array},
        {.name = "PipeAsSource", .needs = lx, .io = pipe_in, .args = {"/dev/stdin", "out"}, .out = summary(10000), .dest_bytes = reference_array(big)},
        {.name = "NullOnBothSides", .needs = lx, .setup = sym("null", "/dev/null"), .args = {"null", "null"}, .out = summary(0), .dest = "null", .dest_bytes = ""},
        {.name = "SmallStack", .needs = lx, .setup = files({{"in", "seven.."}}), .io = [](Spawn &r) { r.stack_limit = 128 * 1024; }, .args = {"in", "out"}, .out = summary(7), .dest_bytes = reference_array("seven..")},

        // Sources that cannot be opened leave the destination alone.
        {.name = "MissingSource", .setup = files({{"out", "keep"}}), .args = {"nope", "out"}, .status = 1, .err = bad_input, .dest_bytes = "keep"},
        {.name = "MissingSourceCreatesNothing", .args = {"nope", "out"}, .status = 1, .err = bad_input},
        {.name = "MissingPercentSource", .args = {"%s%n", "out"}, .status = 1, .err = bad_input},
        {.name = "DirectoryAsSource", .setup = mkdir_d, .args = {"d", "out"}, .status = 1, .err = bad_input},
        {.name = "EmptySourceName", .args = {"", "out"}, .status = 1, .err = bad_input},
        {.name = "SourceNameTooLong", .args = {long_name, "out"}, .status = 1, .err = bad_input},

        // Destinations that cannot be opened.
        {.name = "DestinationInMissingDirectory", .setup = in_abc, .args = {"in", "nodir/out"}, .status = 1, .err = bad_output, .dest = "nodir/out"},
        {.name = "DirectoryAsDestination", .setup = then(in_abc, mkdir_d), .args = {"in", "d"}, .status = 1, .err = bad_output, .dest = "in", .dest_bytes = abc},
        {.name = "EmptyDestinationName", .setup = in_abc, .args = {"in", ""}, .status = 1, .err = bad_output, .dest = "in", .dest_bytes = abc},
        {.name = "DestinationNameTooLong", .setup = in_abc, .args = {"in", long_name}, .status = 1, .err = bad_output, .dest = "in", .dest_bytes = abc},

        // The same file under other names; the source must survive.
        {.name = "SameName", .setup = in_abc, .args = {"in", "in"}, .status = 1, .err = same, .dest = "in", .dest_bytes = abc},
        {.name = "SameFileOtherPath", .setup = in_abc, .args = {"in", "./in"}, .status = 1, .err = same, .dest = "in", .dest_bytes = abc},
        {.name = "SameFileLongSpelling", .setup = in_abc, .args = {"in", long_spelling}, .status = 1, .err = same, .dest = "in", .dest_bytes = abc},
        {.name = "SameFileHardLink", .setup = then(in_abc, hard_link("in", "h")), .args = {"in", "h"}, .status = 1, .err = same, .dest = "in", .dest_bytes = abc},
        {.name = "SameFileThatCannotBeWritten", .needs = lx, .setup = then(in_abc, unwritable_in), .args = {"in", "in"}, .status = 1, .err = same, .dest = "in", .dest_bytes = abc, .teardown = writable_in},
        {.name = "SameFileSymbolicLink", .setup = then(in_abc, sym("s", "in")), .args = {"in", "s"}, .status = 1, .err = same, .dest = "in", .dest_bytes = abc},
        {.name = "SameFileThroughDescriptor", .needs = lx, .setup = in_abc, .io = stdin_in, .args = {"/dev/stdin", "in"}, .status = 1, .err = same, .dest = "in", .dest_bytes = abc},
        {.name = "SameNamedPipe", .needs = lx, .setup = mkfifo_ff, .args = {"ff", "ff"}, .status = 1, .err = same},
        {.name = "SameBlockDevice", .needs = Needs::loop_device, .setup = loop_setup, .args = {"b1", "b2"}, .status = 1, .err = same, .dest = "img", .dest_bytes = random_bytes(64 * 1024, 8), .teardown = loop_release},

        // Write and read failures: the message, no summary, no array left
        // behind: an existing destination is as it was, a new one absent.
        {.name = "FullDisk", .needs = lx, .setup = then(in_abc, sym("full", "/dev/full")), .args = {"in", "full"}, .status = 1, .out = progress, .err = bad_write, .dest = "in", .dest_bytes = abc},
        {.name = "FileCannotGrow", .setup = files({{"in", big}}), .io = cannot_grow, .args = {"in", "out"}, .status = 1, .out = progress, .err = bad_write},
        {.name = "CannotGrowKeepsOldDestination", .setup = files({{"in", big}, {"out", old_tail}}), .io = cannot_grow, .args = {"in", "out"}, .status = 1, .out = progress, .err = bad_write, .dest_bytes = old_tail},
        {.name = "ReadFailureKeepsOldDestination", .needs = lx, .setup = files({{"out", old_tail}}), .args = {"/proc/self/mem", "out"}, .status = 1, .out = progress, .err = bad_read, .dest_bytes = old_tail},
        {.name = "LongNameCannotGrow", .setup = files({{"in", big}}), .io = cannot_grow, .args = {"in", long_out}, .status = 1, .out = progress, .err = bad_write},
        {.name = "ReadFailure", .needs = lx, .args = {"/proc/self/mem", "out"}, .status = 1, .out = progress, .err = bad_read},
        {.name = "ReadFailureThroughSymbolicLink", .needs = lx, .setup = then(files({{"tgt", old_tail}}), sym("lnk", "tgt")), .args = {"/proc/self/mem", "lnk"}, .status = 1, .out = progress, .err = bad_read, .dest = "tgt", .dest_bytes = old_tail},
        {.name = "ReadFailureWithHardLink", .needs = lx, .setup = then(files({{"out", old_tail}}), hard_link("out", "h")), .args = {"/proc/self/mem", "out"}, .status = 1, .out = progress, .err = bad_read, .dest_bytes = "", .also = {{"h", ""}}},
        {.name = "ReadFailureIntoStdoutFile", .needs = lx, .setup = sym("so", "/dev/stdout"), .io = stdout_to_o, .args = {"/proc/self/mem", "so"}, .status = 1, .err = progress + bad_read, .dest = "o", .dest_bytes = ""},
        {.name = "ReadFailureIntoPipe", .needs = lx, .setup = sym("so", "/dev/stdout"), .io = stdout_pipe, .args = {"/proc/self/mem", "so"}, .status = 1, .out = "\t unsigned char bin_data[] = {", .err = progress + bad_read},
        {.name = "StdoutFull", .needs = lx, .setup = then(in_abc, sym("full", "/dev/full")), .io = [](Spawn &r) { r.stdout_path = "full"; }, .args = {"in", "out"}, .status = 1, .err = bad_stdout, .dest_bytes = abc_array},

        // Standard output as the destination: the array stays exact, and
        // the progress line and summary move to standard error, or are left
        // out when that is the destination too.
        {.name = "StdoutFileAsDestination", .needs = lx, .setup = then(in_abc, sym("so", "/dev/stdout")), .io = stdout_to_o, .args = {"in", "so"}, .err = summary(3), .dest = "o", .dest_bytes = abc_array},
        // Standard output or error appended to the source: what hexloom says
        // must not grow the file that it is reading into the array.
        {.name = "StdoutAppendsToSource", .setup = in_abc, .io = [](Spawn &r) { r.stdout_path = "in"; r.append = true; }, .args = {"in", "out"}, .err = summary(3), .dest_bytes = abc_array, .also = {{"in", abc}}},
        {.name = "StderrAppendsToSourceOnRefusal", .needs = lx, .setup = then(in_abc, sym("se", "/dev/stderr")), .io = [](Spawn &r) { r.stderr_path = "in"; r.append = true; }, .args = {"in", "se"}, .status = 1, .dest = "in", .dest_bytes = abc},
        {.name = "StdoutAndStderrAsDestination", .needs = lx, .setup = then(in_abc, sym("so", "/dev/stdout")), .io = stdout_and_stderr_to_o, .args = {"in", "so"}, .dest = "o", .dest_bytes = abc_array},
        {.name = "StderrClosedWithStdoutAsDestination", .needs = lx, .setup = then(in_abc, sym("so", "/dev/stdout")), .io = [](Spawn &r) { r.stdout_path = "o"; r.closed = {2}; }, .args = {"in", "so"}, .status = 1, .dest = "o", .dest_bytes = abc_array},
        {.name = "NullAsDestinationAndStdout", .needs = lx, .setup = then(in_abc, sym("null", "/dev/null")), .io = [](Spawn &r) { r.stdout_path = "null"; }, .args = {"in", "null"}, .dest = "null", .dest_bytes = ""},
        // Standard error as the destination: no message lands in the array,
        // and the status alone tells of the failure.
        {.name = "StderrFileAsDestinationStdoutFull", .needs = lx, .setup = then(in_abc, sym("full", "/dev/full")), .io = [](Spawn &r) { r.stdout_path = "full"; r.stderr_path = "x"; }, .args = {"in", "x"}, .status = 1, .dest = "x", .dest_bytes = abc_array},
        {.name = "StderrAsDestinationStdoutClosed", .needs = lx, .setup = then(in_abc, sym("se", "/dev/stderr")), .io = [](Spawn &r) { r.stderr_path = "x"; r.closed = {1}; }, .args = {"in", "se"}, .status = 1, .dest = "x", .dest_bytes = abc_array},
        {.name = "StderrFileAsDestinationReadFailure", .needs = lx, .setup = files({{"x", old_tail}}), .io = [](Spawn &r) { r.stderr_path = "x"; }, .args = {"/proc/self/mem", "x"}, .status = 1, .out = progress, .dest = "x", .dest_bytes = ""},
        {.name = "StdoutPipeAsDestination", .needs = lx, .setup = then(in_abc, sym("so", "/dev/stdout")), .io = stdout_pipe, .args = {"in", "so"}, .out = abc_array, .err = summary(3)},
        // A reader that hangs up, as in `hexloom big /dev/stdout | head -c 10`. By default the
        // command dies of SIGPIPE like any filter; with SIGPIPE ignored it reports the write.
        {.name = "ReaderHangsUp", .needs = lx, .setup = files({{"in", big_source}}), .io = hang_up, .args = {"in", "/dev/stdout"}, .status = -1, .signal = SIGPIPE, .out = "\t unsigned", .err = progress, .dest = "in", .dest_bytes = big_source},
        {.name = "ReaderHangsUpSigpipeIgnored", .needs = lx, .setup = files({{"in", big_source}}), .io = hang_up_ignored, .args = {"in", "/dev/stdout"}, .status = 1, .out = "\t unsigned", .err = progress + bad_write, .dest = "in", .dest_bytes = big_source},

        // Closed standard descriptors are not handed to the files.
        {.name = "StdinAndStdoutClosed", .needs = lx, .setup = in_abc, .io = closed({0, 1}), .args = {"in", "out"}, .status = 1, .err = bad_stdout, .dest_bytes = abc_array},
        {.name = "ClosedStdinAsSource", .needs = lx, .io = closed({0}), .args = {"/dev/stdin", "out"}, .status = 1, .err = bad_input},
        {.name = "ClosedStdoutAsDestination", .needs = lx, .setup = then(in_abc, sym("so", "/dev/stdout")), .io = closed({1}), .args = {"in", "so"}, .status = 1, .err = bad_output},

        // Signals mid-run discard the destination and then end the run by
        // the same signal; a signal the caller ignores stays ignored.
        {.name = "TerminatedMidRun", .needs = lx, .setup = mkfifo_ff, .io = mid_run(SIGTERM, {}), .args = {"ff", "out"}, .status = -1, .signal = SIGTERM, .out = progress},
        {.name = "InterruptedMidRun", .needs = lx, .setup = mkfifo_ff, .io = mid_run(SIGINT, {}), .args = {"ff", "out"}, .status = -1, .signal = SIGINT, .out = progress},
        {.name = "AlarmMidRun", .needs = lx, .setup = mkfifo_ff, .io = mid_run(SIGALRM, {}), .args = {"ff", "out"}, .status = -1, .signal = SIGALRM, .out = progress},
        {.name = "HungUpMidRun", .needs = lx, .setup = mkfifo_ff, .io = mid_run(SIGHUP, {}), .args = {"ff", "out"}, .status = -1, .signal = SIGHUP, .out = progress},
        {.name = "HangUpIgnoredByCaller", .needs = lx, .setup = mkfifo_ff, .io = mid_run(SIGHUP, {SIGHUP}), .args = {"ff", "out"}, .out = summary(10000), .dest_bytes = reference_array(big)},
        {.name = "StdoutWithoutReaderKeepsOldDestination", .needs = lx, .setup = files({{"in", abc}, {"out", old_tail}}), .io = no_reader, .args = {"in", "out"}, .status = -1, .signal = SIGPIPE, .dest_bytes = old_tail},
        // Every kind of signal whose default action ends the process.
        {.name = "TerminatedKeepsOldDestination", .needs = lx, .setup = then(mkfifo_ff, files({{"out", old_tail}})), .io = mid_run(SIGTERM, {}), .args = {"ff", "out"}, .status = -1, .signal = SIGTERM, .out = progress, .dest_bytes = old_tail},
        {.name = "PowerFailureMidRun", .needs = lx, .setup = then(mkfifo_ff, files({{"out", old_tail}})), .io = mid_run(SIGPWR, {}), .args = {"ff", "out"}, .status = -1, .signal = SIGPWR, .out = progress, .dest_bytes = old_tail},
        {.name = "InputReadyMidRun", .needs = lx, .setup = then(mkfifo_ff, files({{"out", old_tail}})), .io = mid_run(SIGIO, {}), .args = {"ff", "out"}, .status = -1, .signal = SIGIO, .out = progress, .dest_bytes = old_tail},
        {.name = "RealTimeSignalMidRun", .needs = lx, .setup = then(mkfifo_ff, files({{"out", old_tail}})), .io = mid_run(SIGRTMIN + 3, {}), .args = {"ff", "out"}, .status = -1, .signal = SIGRTMIN + 3, .out = progress, .dest_bytes = old_tail},
        {.name = "AbortMidRun", .needs = lx, .setup = then(mkfifo_ff, files({{"out", old_tail}})), .io = mid_run(SIGABRT, {}), .args = {"ff", "out"}, .status = -1, .signal = SIGABRT, .out = progress, .dest_bytes = old_tail},
        {.name = "BadSystemCallMidRun", .needs = lx, .setup = then(mkfifo_ff, files({{"out", old_tail}})), .io = mid_run(SIGSYS, {}), .args = {"ff", "out"}, .status = -1, .signal = SIGSYS, .out = progress, .dest_bytes = old_tail},
        {.name = "NewDestinationAbortedMidRun", .needs = lx, .setup = mkfifo_ff, .io = mid_run(SIGABRT, {}), .args = {"ff", "out"}, .status = -1, .signal = SIGABRT, .out = progress},

        // A regular destination is replaced whole; its links, owner and mode
        // are kept, and a new one gets the mode that the umask gives.
        {.name = "LinkStaysTargetReplacedModeKept", .needs = lx, .setup = then(files({{"in", abc}, {"tgt", old_tail}}), then(chmod_600("tgt"), sym("lnk", "tgt"))), .args = {"in", "lnk"}, .out = summary(3), .dest = "tgt", .dest_bytes = abc_array, .mode = 0600},
        {.name = "UmaskOnNewDestination", .needs = lx, .setup = in_abc, .io = [](Spawn &r) { r.umask = 027; }, .args = {"in", "out"}, .out = summary(3), .dest_bytes = abc_array, .mode = 0640},
        {.name = "HardLinkedDestinationInPlace", .setup = then(files({{"in", abc}, {"out", old_tail}}), hard_link("out", "h")), .args = {"in", "out"}, .out = summary(3), .dest_bytes = abc_array, .also = {{"h", abc_array}}},
        // A link that leads to no file is written through, and stays a link.
        {.name = "DanglingLinkWrittenThrough", .needs = lx, .setup = then(in_abc, sym("lnk", "tgt")), .args = {"in", "lnk"}, .out = summary(3), .dest = "tgt", .dest_bytes = abc_array},
        {.name = "DanglingLinkReadFailure", .needs = lx, .setup = sym("lnk", "tgt"), .args = {"/proc/self/mem", "lnk"}, .status = 1, .out = progress, .err = bad_read, .dest = "tgt"},
        // Its file is new: one that appears there during the run is kept,
        // and no descriptor limit leaves an empty one behind.
        {.name = "FileAppearingAtDanglingLinkIsKept", .needs = lx, .setup = then(mkfifo_ff, sym("lnk", "tgt")), .io = during_run(files({{"tgt", "their file\n"}})), .args = {"ff", "lnk"}, .status = 1, .out = progress, .err = bad_write, .dest = "tgt", .dest_bytes = "their file\n"},
        {.name = "DanglingLinkWithFiveDescriptors", .needs = lx, .setup = then(in_abc, sym("lnk", "tgt")), .io = fewer_files(5), .args = {"in", "lnk"}, .status = 1, .err = bad_output, .dest = "tgt"},
        // A name with no room for the temporary's suffix is written in place.
        {.name = "NameTooLongForTemporary", .needs = lx, .setup = files({{"in", abc}, {name_250, old_tail}}), .args = {"in", name_250}, .out = summary(3), .dest = name_250.c_str(), .dest_bytes = abc_array},
        {.name = "NewNameTooLongForTemporary", .needs = lx, .setup = in_abc, .args = {"in", name_250}, .out = summary(3), .dest = name_250.c_str(), .dest_bytes = abc_array},
        {.name = "NewNameTooLongForTemporaryReadFailure", .needs = lx, .args = {"/proc/self/mem", name_250}, .status = 1, .out = progress, .err = bad_read, .dest = name_250.c_str(), .dest_bytes = ""},
        {.name = "NameTooLongForTemporaryReadFailure", .needs = lx, .setup = files({{name_250, old_tail}}), .args = {"/proc/self/mem", name_250}, .status = 1, .out = progress, .err = bad_read, .dest = name_250.c_str(), .dest_bytes = ""},
        // An unwritable directory holds no temporary, and a sticky one lets
        // only some users rename: a writable file there is written in place,
        // and emptied on a failure.
        {.name = "UnwritableDirectoryInPlace", .needs = Needs::setpriv, .setup = unwritable_d, .io = as_nobody, .args = {"in", "d/out"}, .out = summary(3), .dest = "d/out", .dest_bytes = abc_array},
        {.name = "UnwritableDirectoryReadFailure", .needs = Needs::setpriv, .setup = unwritable_d, .io = as_nobody, .args = {"/proc/self/mem", "d/out"}, .status = 1, .out = progress, .err = bad_read, .dest = "d/out", .dest_bytes = ""},
        {.name = "StickyDirectoryInPlace", .needs = Needs::setpriv, .setup = sticky_d, .io = as_nobody, .args = {"in", "d/out"}, .out = summary(3), .dest = "d/out", .dest_bytes = abc_array},
        // A file or a link that another user planted in a sticky directory
        // that all may write to is neither written through nor replaced.
        {.name = "PlantedFileInStickyDirectory", .needs = Needs::other_user, .setup = then(in_abc, then(sticky_t, planted("t/out"))), .args = {"in", "t/out"}, .status = 1, .err = bad_output, .dest = "t/out", .dest_bytes = old_tail},
        {.name = "PlantedLinkInStickyDirectory", .needs = Needs::protected_symlinks, .setup = then(files({{"in", abc}, {"v", old_tail}}), then(sticky_t, planted_link("t/lnk", "../v"))), .args = {"in", "t/lnk"}, .status = 1, .err = bad_output, .dest = "v", .dest_bytes = old_tail},
        {.name = "StdoutWithoutReader", .needs = lx, .setup = in_abc, .io = no_reader, .args = {"in", "out"}, .status = -1, .signal = SIGPIPE},

        // A replaced file keeps its set-id bits, which a write by a caller
        // without CAP_FSETID would clear, and its temporary gives no one
        // else access while it is written, whatever the umask.
        {.name = "SetIdBitsKept", .needs = lx, .setup = then(files({{"in", abc}, {"out", old_tail}}), chmod_to("out", 06755)), .args = {"in", "out"}, .out = summary(3), .dest_bytes = abc_array, .mode = 06755},
        {.name = "SetIdBitsKeptForTheirOwner", .needs = Needs::setpriv, .setup = nobodys_d(06755), .io = as_nobody, .args = {"in", "d/out"}, .out = summary(3), .dest = "d/out", .dest_bytes = abc_array, .mode = 06755},
        {.name = "TemporaryGivesOthersNoAccess", .needs = Needs::strace, .setup = then(as_root, nobodys_d(0600)), .io = nobody_umask_0, .args = {"ff", "d/out"}, .out = summary(10000), .dest = "d/out", .dest_bytes = big_array, .mode = 0600, .check = created_closed},
        // An ACL is copied; where it cannot be, the owning group keeps its
        // own entry's permissions, not the mask's. A default ACL of the
        // directory gives a replaced file no entry that it did not have,
        // and a new file what a plain open gives it.
        {.name = "AclKept", .needs = Needs::acl, .setup = then(files({{"in", abc}, {"out", old_tail}}), set_acl("out", "-m u::rw-,g::r--,m::rw-,u:2001:rw-,o::r--")), .args = {"in", "out"}, .out = summary(3), .dest_bytes = abc_array, .mode = 0664, .check = acl_is("out", "user::rw-\nuser:2001:rw-\ngroup::r--\nmask::rw-\nother::r--\n")},
        {.name = "AclNotCopiedKeepsTheGroupsOwnEntry", .needs = Needs::strace, .setup = then(files({{"in", abc}, {"out", old_tail}}), set_acl("out", "-m u::rw-,g::r--,m::rw-,u:2001:rw-,o::r--")), .io = traced("fsetxattr:error=EOPNOTSUPP"), .args = {"in", "out"}, .out = summary(3), .dest_bytes = abc_array, .mode = 0644, .check = acl_is("out", plain_acl)},
        {.name = "DefaultAclAddsNothingToAReplacedFile", .needs = Needs::acl, .setup = then(files({{"in", abc}, {"out", old_tail}}), set_acl(".", "-d -m u:2001:rw-")), .args = {"in", "out"}, .out = summary(3), .dest_bytes = abc_array, .mode = 0644, .check = acl_is("out", plain_acl)},
        {.name = "DefaultAclOnANewFile", .needs = Needs::acl, .setup = then(in_abc, set_acl(".", "-d -m u:2001:rw-")), .args = {"in", "out"}, .out = summary(3), .dest_bytes = abc_array, .check = as_a_plain_open},
        // Owner and mode are taken just before the rename: a change made
        // during the run is kept, a mode that cannot be set fails the run,
        // and a hard link made meanwhile keeps sharing the file.
        {.name = "ChmodDuringTheRunKept", .needs = lx, .setup = then(mkfifo_ff, files({{"out", old_tail}})), .io = during_run(chmod_to("out", 0600)), .args = {"ff", "out"}, .out = summary(10000), .dest_bytes = big_array, .mode = 0600},
        {.name = "ChownDuringTheRunKept", .needs = Needs::other_user, .setup = then(mkfifo_ff, files({{"out", old_tail}})), .io = during_run(chown_to_nobody("out")), .args = {"ff", "out"}, .out = summary(10000), .dest_bytes = big_array, .check = owner_is("out", nobody)},
        {.name = "ModeThatCannotBeSetFailsTheRun", .needs = Needs::strace, .setup = then(files({{"in", abc}, {"out", old_tail}}), chmod_600("out")), .io = traced("fchmod:error=EPERM"), .args = {"in", "out"}, .status = 1, .out = progress, .err = bad_write, .dest_bytes = old_tail, .mode = 0600},
        {.name = "HardLinkDuringTheRunShares", .needs = lx, .setup = then(mkfifo_ff, files({{"out", old_tail}})), .io = during_run(hard_link_now), .args = {"ff", "out"}, .out = summary(10000), .dest_bytes = big_array, .also = {{"h", big_array}}},
        // What no rename can replace is written in place: a bind-mounted
        // file, and a file in an append-only directory, where no temporary
        // could be renamed or removed either.
        {.name = "BindMountedFileInPlace", .needs = Needs::other_user, .setup = then(files({{"in", abc}, {"out", old_tail}, {"src", old_tail}}), bind_src_on_out), .args = {"in", "out"}, .out = summary(3), .dest_bytes = old_tail, .also = {{"src", abc_array}}, .teardown = unbind_out},
        {.name = "AppendOnlyDirectoryInPlace", .needs = Needs::other_user, .setup = append_only_d(old_tail), .args = {"in", "d/out"}, .out = summary(3), .dest = "d/out", .dest_bytes = abc_array, .teardown = not_append_only, .check = d_holds_only_out},
        {.name = "AppendOnlyDirectoryNewFile", .needs = Needs::other_user, .setup = append_only_d(std::nullopt), .args = {"in", "d/out"}, .out = summary(3), .dest = "d/out", .dest_bytes = abc_array, .teardown = not_append_only, .check = d_holds_only_out},
        {.name = "AppendOnlyDirectoryReadFailure", .needs = Needs::other_user, .setup = append_only_d(old_tail), .args = {"/proc/self/mem", "d/out"}, .status = 1, .out = progress, .err = bad_read, .dest = "d/out", .dest_bytes = "", .teardown = not_append_only, .check = d_holds_only_out},
        // An old file that cannot be removed once the array is in its place
        // fails the run, and stays under the temporary's name.
        {.name = "OldFileThatCannotBeRemovedIsReported", .needs = Needs::strace, .setup = files({{"in", abc}, {"out", old_tail}}), .io = traced("unlinkat:error=EROFS"), .args = {"in", "out"}, .status = 1, .out = progress, .err = bad_write, .dest_bytes = abc_array, .temporary = old_tail},
        // Where renameat2() has no RENAME_EXCHANGE or RENAME_NOREPLACE (NFS
        // and FUSE file systems say EINVAL, old kernels ENOSYS, others
        // EOPNOTSUPP), a plain rename after the same last look puts the
        // array in place, and there is no old file left to remove.
        {.name = "NoExchangeEinvalPlainRename", .needs = Needs::strace, .setup = files({{"in", abc}, {"out", old_tail}}), .io = traced("renameat2:error=EINVAL"), .args = {"in", "out"}, .out = summary(3), .dest_bytes = abc_array},
        {.name = "NoExchangeEnosysPlainRename", .needs = Needs::strace, .setup = files({{"in", abc}, {"out", old_tail}}), .io = traced("renameat2:error=ENOSYS"), .args = {"in", "out"}, .out = summary(3), .dest_bytes = abc_array},
        {.name = "NoExchangeEopnotsuppPlainRename", .needs = Needs::strace, .setup = files({{"in", abc}, {"out", old_tail}}), .io = traced("renameat2:error=EOPNOTSUPP"), .args = {"in", "out"}, .out = summary(3), .dest_bytes = abc_array},
        {.name = "NoExchangeKeepsTheMode", .needs = Needs::strace, .setup = then(files({{"in", abc}, {"out", old_tail}}), chmod_to("out", 0640)), .io = traced("renameat2:error=EINVAL"), .args = {"in", "out"}, .out = summary(3), .dest_bytes = abc_array, .mode = 0640},
        {.name = "NoNoReplaceNewFile", .needs = Needs::strace, .setup = in_abc, .io = traced("renameat2:error=EINVAL"), .args = {"in", "out"}, .out = summary(3), .dest_bytes = abc_array},
        {.name = "NoExchangeReadFailureKeepsDestination", .needs = Needs::strace, .setup = files({{"out", old_tail}}), .io = traced("renameat2:error=EINVAL"), .args = {"/proc/self/mem", "out"}, .status = 1, .out = progress, .err = bad_read, .dest_bytes = old_tail},
        // The same on a FUSE file system that refuses the flags; the file is
        // checked in the folder under the mount once it is gone.
        {.name = "FuseReplaces", .needs = Needs::fuse, .setup = bindfs_m(old_tail), .args = {"in", "m/out"}, .out = summary(3), .dest = "src/out", .dest_bytes = abc_array, .teardown = unmount_m, .check = src_holds_only_out},
        {.name = "FuseNewFile", .needs = Needs::fuse, .setup = bindfs_m(std::nullopt), .args = {"in", "m/out"}, .out = summary(3), .dest = "src/out", .dest_bytes = abc_array, .teardown = unmount_m, .check = src_holds_only_out},
        // A caller who cannot keep the owner or the group narrows the mode
        // so that no user gains a permission: 0646 of 2001:2002 (its group
        // may read, others write) replaced by nobody, in neither, becomes
        // nobody's 0644, and 0464 (its owner may only read) replaced by
        // nobody in group 2002 becomes nobody's 0644 in that group.
        {.name = "NewOwnerAndGroupGiveNoOneMore", .needs = Needs::setpriv, .setup = others_file(0646), .io = as_nobody, .args = {"in", "d/out"}, .out = summary(3), .dest = "d/out", .dest_bytes = abc_array, .mode = 0644, .check = owned_by("d/out", nobody, nobody)},
        {.name = "NewOwnerInTheGroupGivesNoOneMore", .needs = Needs::setpriv, .setup = others_file(0464), .io = nobody_in_2002, .args = {"in", "d/out"}, .out = summary(3), .dest = "d/out", .dest_bytes = abc_array, .mode = 0644, .check = owned_by("d/out", nobody, 2002)},
        {.name = "NewOwnerKeepsWhatTheGroupHad", .needs = Needs::setpriv, .setup = others_file(02660), .io = nobody_in_2002, .args = {"in", "d/out"}, .out = summary(3), .dest = "d/out", .dest_bytes = abc_array, .mode = 02660, .check = owned_by("d/out", nobody, 2002)},
        // A folder made append-only during the run refuses both the rename
        // and the temporary's removal: the run fails, the destination is as
        // it was, and the temporary stays.
        {.name = "FolderAppendOnlyDuringTheRun", .needs = Needs::other_user, .setup = d_with_out, .io = during_run(make_d_append_only), .args = {"ff", "d/out"}, .status = 1, .out = progress, .err = bad_write, .dest = "d/out", .dest_bytes = old_tail, .teardown = not_append_only, .check = d_keeps_the_temporary},
    };
    // clang-format on
}

// The entries of dir by name, each with its kind as lstat() tells it.
std::map<std::string, char> listing(const std::string &dir)
{
    std::map<std::string, char> kinds;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return kinds;
    }
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        struct stat st;
        if (name == "." || name == ".." || lstat((dir + "/" + name).c_str(), &st) != 0) {
            continue;
        }
        kinds[name] = S_ISLNK(st.st_mode)    ? 'l'
                      : S_ISREG(st.st_mode)  ? 'f'
                      : S_ISDIR(st.st_mode)  ? 'd'
                      : S_ISFIFO(st.st_mode) ? 'p'
                      : S_ISBLK(st.st_mode)  ? 'b'
                                             : '?';
    }
    closedir(d);
    return kinds;
}

std::string show(const std::map<std::string, char> &kinds)
{
    std::string s;
    for (const auto &k : kinds) {
        s += " " + escaped(k.first, 20) + "(" + k.second + ")";
    }
    return s;
}

bool has_acl_tools()
{
    return std::system(
               "command -v setfacl >/dev/null 2>&1 && command -v getfacl >/dev/null 2>&1") == 0;
}

// bindfs mounts a folder again through FUSE, whose renameat2() refuses
// RENAME_EXCHANGE as NFS and sshfs do.
bool has_fuse()
{
    return geteuid() == 0 && access("/dev/fuse", R_OK | W_OK) == 0 &&
           std::system("command -v bindfs >/dev/null 2>&1") == 0;
}

bool has_loop_devices()
{
    return geteuid() == 0 && access("/dev/loop-control", F_OK) == 0 &&
           std::system("command -v losetup >/dev/null 2>&1") == 0;
}

// Names the case in gtest's listings instead of dumping its bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class Table : public testing::TestWithParam<Case>
{
};

TEST_P(Table, Run)
{
    const Case &c = GetParam();
    if (c.needs == Needs::linux_fs && (testing_windows() || access("/dev/full", W_OK) != 0 ||
                                       access("/proc/self/mem", F_OK) != 0)) {
        GTEST_SKIP() << "needs Linux devices";
    }
    if (c.needs == Needs::byte_names && testing_windows()) {
        GTEST_SKIP() << "needs file names of any bytes";
    }
    if (c.needs == Needs::loop_device && (testing_windows() || !has_loop_devices())) {
        GTEST_SKIP() << "needs root and loop devices";
    }
    const bool root = !testing_windows() && geteuid() == 0;
    if (c.needs == Needs::other_user && !root) {
        GTEST_SKIP() << "needs root, to make another user's files";
    }
    if (c.needs == Needs::setpriv &&
        (!root || std::system("command -v setpriv >/dev/null 2>&1") != 0)) {
        GTEST_SKIP() << "needs root and setpriv, to run as another user";
    }
    if (c.needs == Needs::protected_symlinks && (!root || !protected_symlinks())) {
        GTEST_SKIP() << "needs root and fs.protected_symlinks = 1; the kernel's setting is left";
    }
    // strace would trace the emulator, not the command.
    if (c.needs == Needs::strace && (testing_windows() || command_under_test().size() > 1 ||
                                     std::system("command -v strace >/dev/null 2>&1") != 0)) {
        GTEST_SKIP() << "needs strace, and the command run without an emulator";
    }
    if (c.needs == Needs::fuse && (testing_windows() || !has_fuse())) {
        GTEST_SKIP() << "needs root, bindfs and FUSE (/dev/fuse): a file system without "
                        "RENAME_EXCHANGE is left to the rows under strace";
    }
    if (c.needs == Needs::acl && (testing_windows() || !has_acl_tools())) {
        GTEST_SKIP() << "needs setfacl and getfacl (the acl package)";
    }
    const std::string dir = make_temp_dir();
    if (c.setup) {
        c.setup(dir);
    }
    if (IsSkipped() || HasFatalFailure()) {
        remove_tree(dir);
        return;
    }
    const std::map<std::string, char> before = listing(dir);
    Spawn r;
    r.args = c.args;
    r.dir = dir;
    // A run that hangs (in the open of a named pipe, say) fails its row.
    r.watchdog = 60;
    if (c.io) {
        c.io(r);
    }
    const Outcome o = run_command(r);
    if (c.teardown) {
        c.teardown(dir);
    }

    // Every file the row names must hold its bytes or be absent, and the
    // rest of the directory must be as the setup left it.
    std::map<std::string, char> want_listing = before;
    std::string files_report;
    bool files_ok = true;
    std::vector<std::pair<const char *, std::optional<std::string>>> checks = {
        {c.dest, c.dest_bytes}};
    checks.insert(checks.end(), c.also.begin(), c.also.end());
    for (const auto &[name, bytes] : checks) {
        bool exists = false;
        const std::string got = read_file(dir + "/" + name, &exists);
        files_ok = files_ok && (bytes ? exists && got == *bytes : !exists);
        files_report += std::string("  ") + name + ": " +
                        (exists ? escaped(got) : std::string("(absent)")) +
                        "\n    want: " + (bytes ? escaped(*bytes) : std::string("(absent)")) + "\n";
        // Only the directory's own entries are listed.
        if (std::strchr(name, '/') != nullptr) {
            continue;
        }
        if (!bytes) {
            want_listing.erase(name);
        } else if (want_listing.count(name) == 0) {
            want_listing[name] = 'f';
        }
    }
    std::string mode_report;
    if (c.mode >= 0) {
        struct stat st;
        const int got = stat((dir + "/" + c.dest).c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
        files_ok = files_ok && got == c.mode;
        char text[64];
        std::snprintf(text, sizeof text, "  mode: %o, want %o\n", unsigned(got), unsigned(c.mode));
        mode_report = text;
    }
    // The one temporary that the row expects, with its bytes.
    const std::vector<std::string> left = temporaries(dir);
    if (c.temporary) {
        const bool one = left.size() == 1;
        const std::string got = one ? read_file(dir + "/" + left[0]) : std::string();
        files_ok = files_ok && one && got == *c.temporary;
        files_report += "  the temporary: " +
                        (one ? escaped(got) : std::to_string(left.size()) + " temporaries") +
                        "\n    want: " + escaped(*c.temporary) + "\n";
        if (one) {
            want_listing[left[0]] = 'f';
        }
    }
    const std::map<std::string, char> after = listing(dir);
    const std::string want_out = text_lines(c.out);
    const std::string want_err = text_lines(c.err);
    if (o.status != c.status || o.signal != c.signal || o.out != want_out || o.err != want_err ||
        !files_ok || after != want_listing) {
        std::string args;
        for (const std::string &a : c.args) {
            args += " " + escaped(a, 60);
        }
        ADD_FAILURE() << "case " << c.name << ": hexloom" << args << "\n"
                      << "  status: " << o.status << " (signal " << o.signal << "), want "
                      << c.status << " (signal " << c.signal << ")\n"
                      << "  stdout: " << escaped(o.out) << "\n"
                      << "    want: " << escaped(want_out) << "\n"
                      << "  stderr: " << escaped(o.err) << "\n"
                      << "    want: " << escaped(want_err) << "\n"
                      << files_report << mode_report << "  directory:" << show(after) << "\n"
                      << "       want:" << show(want_listing);
    }
    if (c.check) {
        c.check(dir);
    }
    remove_tree(dir);
}

INSTANTIATE_TEST_SUITE_P(Cli, Table, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

// The names in dir that a run left beside "out": its temporaries.
std::vector<std::string> temporaries(const std::string &dir)
{
    std::vector<std::string> found;
    for (const auto &k : listing(dir)) {
        if (k.first.rfind("out.hexloom-tmp-", 0) == 0) {
            found.push_back(k.first);
        }
    }
    return found;
}

// Runs n runs at once into out, rounds times, each from a source of its
// own, with no destination before each round or, with existing, an old one
// before every other round: the name ends with the whole array of a run
// that succeeded, a run that fails found the destination replaced, and no
// temporary is left. Returns how many of the runs failed. Each run is
// started after wrapper's words, if any.
int runs_on_one_destination(const std::string &dir, int n, int rounds, bool existing, unsigned seed,
                            const std::vector<std::string> &wrapper = {})
{
    std::vector<std::string> arrays;
    for (int i = 0; i < n; i++) {
        const std::string source = random_bytes(1 << 20, seed + unsigned(i));
        write_file(dir + "/" + std::string(1, char('a' + i)), source);
        arrays.push_back(reference_array(source));
    }
    int failures = 0;
    for (int round = 0; round < rounds; round++) {
        if (existing && round % 2 == 1) {
            write_file(dir + "/out", "the old destination\n");
        } else {
            std::remove((dir + "/out").c_str());
        }
        std::vector<Outcome> o(static_cast<std::size_t>(n));
        std::vector<std::thread> runs;
        for (int i = 0; i < n; i++) {
            runs.emplace_back([&, i] {
                Spawn r;
                r.dir = dir;
                r.wrapper = wrapper;
                r.args = {std::string(1, char('a' + i)), "out"};
                o[std::size_t(i)] = run_command(r);
            });
        }
        for (std::thread &t : runs) {
            t.join();
        }
        const std::string got = read_file(dir + "/out");
        bool kept = false;
        for (int i = 0; i < n; i++) {
            const Outcome &x = o[std::size_t(i)];
            kept = kept || (got == arrays[std::size_t(i)] && x.status == 0);
            if (x.status != 0) {
                failures++;
                EXPECT_EQ(x.status, 1) << "round " << round << ", run " << i;
                EXPECT_EQ(x.err, text_lines(bad_write)) << "round " << round << ", run " << i;
            }
        }
        EXPECT_TRUE(kept) << "round " << round << ": " << got.size();
        EXPECT_TRUE(temporaries(dir).empty()) << show(listing(dir));
        EXPECT_EQ(listing(dir).size(), std::size_t(n) + 1) << show(listing(dir));
    }
    return failures;
}

int two_runs_on_one_destination(const std::string &dir, int rounds, bool existing, unsigned seed)
{
    return runs_on_one_destination(dir, 2, rounds, existing, seed);
}

// The runs that must overlap other processes run on the real file system.
class Concurrent : public testing::Test
{
  protected:
    void SetUp() override
    {
        if (testing_windows()) {
            GTEST_SKIP() << "races and SIGKILL on the Linux build";
        }
        dir = make_temp_dir();
    }
    void TearDown() override
    {
        if (!dir.empty()) {
            remove_tree(dir);
        }
    }
    std::string dir;
};

// SIGKILL cannot be caught: at any moment of a long run, the name holds the
// old destination or the whole array, and at most one temporary is left.
TEST_F(Concurrent, KilledAtRandomMoments)
{
    const std::string source = random_bytes(2 << 20, 11);
    const std::string array = reference_array(source);
    const std::string old = "the old destination\n";
    write_file(dir + "/in", source);
    Spawn r;
    r.dir = dir;
    r.args = {"in", "out"};
    // How long a whole run takes here, so that the kills spread over it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run_command(r).status, 0);
    const long whole_us = long(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
    std::mt19937 pick(12345);
    int killed = 0;
    for (int round = 0; round < 40; round++) {
        write_file(dir + "/out", old);
        for (const std::string &t : temporaries(dir)) {
            std::remove((dir + "/" + t).c_str());
        }
        r.kill_after_us = 1 + long(pick() % std::uint32_t(2 * whole_us + 1));
        const Outcome o = run_command(r);
        killed += o.signal == SIGKILL ? 1 : 0;
        EXPECT_TRUE(o.signal == SIGKILL || o.status == 0) << o.status << " " << o.signal;
        const std::string got = read_file(dir + "/out");
        EXPECT_TRUE(got == old || got == array) << "round " << round << ": " << got.size();
        EXPECT_LE(temporaries(dir).size(), o.signal == SIGKILL ? 1u : 0u) << "round " << round;
        EXPECT_EQ(listing(dir).size(), 2 + temporaries(dir).size()) << show(listing(dir));
    }
    EXPECT_GT(killed, 0);
    std::printf("%d of 40 runs were killed before their end\n", killed);
}

// Two runs on one destination, whether it existed or not.
TEST_F(Concurrent, TwoRunsOnOneDestination)
{
    // How often the runs overlap is the machine's timing; what an overlap
    // may do is checked in each round, and one run of each pair succeeds.
    EXPECT_LE(two_runs_on_one_destination(dir, 20, true, 12), 20);
}

// Eight runs at once, whether the destination existed or not.
TEST_F(Concurrent, EightRunsOnOneDestination)
{
    // At least one run of each round succeeds.
    EXPECT_LE(runs_on_one_destination(dir, 8, 6, true, 20), 6 * 7);
}

bool can_strace()
{
    return command_under_test().size() == 1 &&
           std::system("command -v strace >/dev/null 2>&1") == 0;
}

// Eight runs at once where renameat2() has no RENAME_EXCHANGE or
// RENAME_NOREPLACE: each round leaves the whole array of a run that
// succeeded, and a run fails only where its last look found another run's
// array, saying so.
TEST_F(Concurrent, EightRunsWithoutExchange)
{
    if (!can_strace()) {
        GTEST_SKIP() << "needs strace, and the command run without an emulator";
    }
    EXPECT_LE(runs_on_one_destination(
                  dir, 8, 4, true, 40,
                  under_strace({"-f", "-o", "/dev/null", "-e", "inject=renameat2:error=EINVAL"})),
              4 * 7);
}

// The same on a FUSE file system (bindfs), which refuses the flags itself.
TEST_F(Concurrent, EightRunsOnFuse)
{
    if (!has_fuse()) {
        GTEST_SKIP() << "needs root, bindfs and FUSE (/dev/fuse): EightRunsWithoutExchange "
                        "covers it under strace";
    }
    ASSERT_EQ(mkdir((dir + "/src").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/m").c_str(), 0755), 0);
    ASSERT_EQ(std::system(("bindfs '" + dir + "/src' '" + dir + "/m'").c_str()), 0);
    EXPECT_LE(runs_on_one_destination(dir + "/m", 8, 4, true, 50), 4 * 7);
    EXPECT_EQ(std::system(("umount '" + dir + "/m'").c_str()), 0);
}

// n runs at once into out, a file written in place (how names the reason:
// another hard link, or a folder that the runs' user may not write to),
// rounds times, each from a source of its own: the runs take turns, each
// succeeds, and the file ends with one run's whole array.
void runs_in_place(const std::string &dir, int n, int rounds, const std::string &folder,
                   std::function<void(Spawn &)> how)
{
    std::vector<std::string> arrays;
    for (int i = 0; i < n; i++) {
        const std::string source = random_bytes(1 << 20, 60 + unsigned(i));
        write_file(dir + "/" + std::string(1, char('a' + i)), source);
        arrays.push_back(reference_array(source));
    }
    const std::string out = folder + "/out";
    for (int round = 0; round < rounds; round++) {
        write_file(dir + "/" + out, "the old destination\n");
        std::vector<Outcome> o(static_cast<std::size_t>(n));
        std::vector<std::thread> runs;
        for (int i = 0; i < n; i++) {
            runs.emplace_back([&, i] {
                Spawn r;
                r.dir = dir;
                how(r);
                r.args = {std::string(1, char('a' + i)), out};
                r.watchdog = 120;
                o[std::size_t(i)] = run_command(r);
            });
        }
        for (std::thread &t : runs) {
            t.join();
        }
        const std::string got = read_file(dir + "/" + out);
        bool whole = false;
        for (int i = 0; i < n; i++) {
            whole = whole || got == arrays[std::size_t(i)];
            EXPECT_EQ(o[std::size_t(i)].status, 0)
                << "round " << round << ", run " << i << ": " << o[std::size_t(i)].err;
        }
        EXPECT_TRUE(whole) << "round " << round << ": " << got.size() << " bytes, no run's array";
        EXPECT_TRUE(temporaries(dir + "/" + folder).empty()) << show(listing(dir + "/" + folder));
    }
}

// Runs on a file with another hard link write it in place, in turns.
TEST_F(Concurrent, InPlaceRunsTakeTurns)
{
    ASSERT_EQ(mkdir((dir + "/w").c_str(), 0755), 0);
    write_file(dir + "/w/out", "");
    ASSERT_EQ(link((dir + "/w/out").c_str(), (dir + "/w/h").c_str()), 0);
    runs_in_place(dir, 8, 3, "w", [](Spawn &) {});
    EXPECT_EQ(read_file(dir + "/w/h"), read_file(dir + "/w/out"));
}

// A run that starts while another writes the same file in place waits for
// it, and then writes its own array whole: the first run is half way
// through its source (a named pipe) when the second starts.
TEST_F(Concurrent, InPlaceRunWaitsForTheRunWritingIt)
{
    const std::string first = random_bytes(10000, 70);
    const std::string second = random_bytes(10000, 71);
    write_file(dir + "/in", second);
    ASSERT_EQ(mkfifo((dir + "/ff").c_str(), 0600), 0);
    write_file(dir + "/out", "the old destination\n");
    ASSERT_EQ(link((dir + "/out").c_str(), (dir + "/h").c_str()), 0);
    Outcome later;
    std::thread other;
    Spawn r;
    r.dir = dir;
    r.args = {"ff", "out"};
    r.watchdog = 60;
    r.stdout_keep = 1 << 24;
    r.fifo = "ff";
    r.fifo_data = first;
    r.mid_run = [&] {
        other = std::thread([&] {
            Spawn s;
            s.dir = dir;
            s.args = {"in", "out"};
            s.watchdog = 60;
            later = run_command(s);
        });
        // Time for the second run to write the whole file, were it not to
        // wait.
        usleep(300000);
    };
    const Outcome o = run_command(r);
    other.join();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(read_file(dir + "/out"), reference_array(second));
    EXPECT_EQ(read_file(dir + "/h"), reference_array(second));
}

// Runs by a user who may write the file but not its folder write it in
// place, in turns.
TEST_F(Concurrent, InPlaceRunsOfAnotherUserTakeTurns)
{
    if (geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs root and setpriv, to run as another user";
    }
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    write_file(dir + "/tool", read_file(command_under_test().back()));
    ASSERT_EQ(chmod((dir + "/tool").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/w").c_str(), 0755), 0);
    write_file(dir + "/w/out", "");
    ASSERT_EQ(chmod((dir + "/w/out").c_str(), 0666), 0);
    if (std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups -- test -r '" + dir +
                     "/tool' 2>/dev/null")
                        .c_str()) != 0) {
        GTEST_SKIP() << "nobody cannot read the test's directory";
    }
    runs_in_place(dir, 8, 3, "w", as_nobody);
}

// A process of nobody's that holds a lock on dir/out until it is killed:
// flock(1) with its options, or, with no options, a read lock of fcntl()
// (a process's own lock). Returns its process group once the lock is held.
pid_t reader_lock(const std::string &dir, const std::vector<std::string> &flock_options)
{
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        close(ready[0]);
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
            _exit(126);
        }
        const std::string out = dir + "/out";
        if (flock_options.empty()) {
            const int fd = open(out.c_str(), O_RDONLY);
            struct flock lock = {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0 || write(ready[1], "y", 1) != 1) {
                _exit(125);
            }
            pause();
            _exit(0);
        }
        dup2(ready[1], 1);
        std::vector<const char *> argv = {"flock"};
        for (const std::string &o : flock_options) {
            argv.push_back(o.c_str());
        }
        for (const char *w : {out.c_str(), "sh", "-c", "echo y; exec sleep 60"}) {
            argv.push_back(w);
        }
        argv.push_back(nullptr);
        execvp("flock", const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    close(ready[1]);
    char c = 0;
    const bool locked = pid > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
    if (!locked && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// A user who may only read the destination holds a lock on it, shared or
// exclusive, of flock() or of fcntl(): its owner's run, replacing it or
// writing it in place, neither fails nor waits on (within the watchdog's
// few seconds; it once failed after 10.7 s).
TEST_F(Concurrent, ReadersLockHoldsNoRunBack)
{
    if (geteuid() != 0 || std::system("command -v flock >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs root, to lock as another user, and flock";
    }
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    write_file(dir + "/in", abc);
    const std::vector<std::vector<std::string>> locks = {{"-s"}, {"-x"}, {}};
    for (const auto &options : locks) {
        for (const bool linked : {false, true}) {
            const std::string how = (options.empty() ? std::string("fcntl") : options[0]) +
                                    (linked ? ", in place" : ", replaced");
            std::remove((dir + "/h").c_str());
            write_file(dir + "/out", "the old destination\n");
            ASSERT_EQ(chmod((dir + "/out").c_str(), 0644), 0);
            if (linked) {
                ASSERT_EQ(link((dir + "/out").c_str(), (dir + "/h").c_str()), 0);
            }
            const pid_t reader = reader_lock(dir, options);
            ASSERT_GT(reader, 0) << how << ": nobody could not lock the file";
            Spawn r;
            r.dir = dir;
            r.args = {"in", "out"};
            r.watchdog = 5;
            const Outcome o = run_command(r);
            kill(-reader, SIGKILL);
            waitpid(reader, nullptr, 0);
            EXPECT_EQ(o.status, 0) << how << ": " << o.err << " (signal " << o.signal << ")";
            EXPECT_EQ(read_file(dir + "/out"), abc_array) << how;
            EXPECT_TRUE(temporaries(dir).empty()) << how << ":" << show(listing(dir));
        }
    }
}

// A hard link made after the last look at the destination, while the
// rename is held back by strace, keeps the old file: the name gets the
// array, and the link the old bytes, as the manual says. (A link made
// before that look has the array copied in place: HardLinkDuringTheRunShares.)
TEST_F(Concurrent, HardLinkAfterTheLastLookKeepsTheOldFile)
{
    if (!can_strace()) {
        GTEST_SKIP() << "needs strace, and the command run without an emulator";
    }
    const std::string old = "the old destination\n";
    write_file(dir + "/in", abc);
    write_file(dir + "/out", old);
    Outcome o;
    std::atomic<bool> ended{false};
    std::thread run([&] {
        Spawn r;
        r.dir = dir;
        r.args = {"in", "out"};
        r.watchdog = 60;
        r.wrapper = under_strace({"-o", "/dev/null", "-e", "inject=renameat2:delay_enter=1000000"});
        o = run_command(r);
        ended = true;
    });
    // The temporary is complete once it holds the whole array; the last
    // look follows within a few system calls, and the rename waits a second.
    bool complete = false;
    while (!complete && !ended) {
        usleep(1000);
        for (const std::string &t : temporaries(dir)) {
            complete = complete || read_file(dir + "/" + t) == abc_array;
        }
    }
    usleep(300000);
    const bool linked = complete && link((dir + "/out").c_str(), (dir + "/h").c_str()) == 0;
    run.join();
    ASSERT_TRUE(linked) << "the run ended before its rename: " << o.err;
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(dir + "/out"), abc_array);
    EXPECT_EQ(read_file(dir + "/h"), old);
    EXPECT_TRUE(temporaries(dir).empty()) << show(listing(dir));
}

// Three runs that opened one destination, in the order that once lost an
// array: B puts its array in place; then A puts its own there, held by
// strace for a second after its first rename, and in that second C does
// the same, held for two. A run that swapped its temporary back without
// looking removed B's array and left A's, which had failed. However the
// runs interleave, B's array stays, A and C fail, and no temporary is left.
TEST_F(Concurrent, ThreeRunsSwapInTurn)
{
    if (command_under_test().size() > 1 || std::system("command -v strace >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs strace, and the command run without an emulator";
    }
    write_file(dir + "/out", "the old destination\n");
    struct Run {
        const char *fifo;
        long delay_us;
        std::string array;
        std::atomic<bool> opened{false};
        std::atomic<bool> go{false};
        std::atomic<bool> done{false};
        Outcome o;
    };
    Run a{"fa", 1000000, "", {}, {}, {}, {}}, b{"fb", 0, "", {}, {}, {}, {}},
        c{"fc", 2000000, "", {}, {}, {}, {}};
    std::vector<std::thread> threads;
    for (Run *run : {&a, &b, &c}) {
        ASSERT_EQ(mkfifo((dir + "/" + run->fifo).c_str(), 0600), 0);
        const std::string source = random_bytes(10000, unsigned(run->delay_us / 1000 + 30));
        run->array = reference_array(source);
        threads.emplace_back([this, run, source] {
            Spawn r;
            r.dir = dir;
            r.args = {run->fifo, "out"};
            r.watchdog = 60;
            if (run->delay_us > 0) {
                r.wrapper = under_strace(
                    {"-o", "/dev/null", "-e",
                     "inject=renameat2:delay_exit=" + std::to_string(run->delay_us) + ":when=1"});
            }
            r.stdout_keep = 1 << 24;
            r.fifo = run->fifo;
            r.fifo_data = source;
            // Each run has opened the destination once its progress line
            // came, and waits there for its turn.
            r.mid_run = [run] {
                run->opened = true;
                while (!run->go) {
                    usleep(1000);
                }
            };
            run->o = run_command(r);
            run->done = true;
        });
    }
    auto inode = [this] {
        struct stat st = {};
        stat((dir + "/out").c_str(), &st);
        return st.st_ino;
    };
    // Lets the run go on, and waits until it has ended or swapped.
    auto turn = [&](Run &run) {
        const ino_t before = inode();
        run.go = true;
        while (!run.done && inode() == before) {
            usleep(1000);
        }
    };
    while (!a.opened || !b.opened || !c.opened) {
        usleep(1000);
    }
    turn(b);
    while (!b.done) {
        usleep(1000);
    }
    turn(a);
    turn(c);
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(b.o.status, 0);
    for (const Run *run : {&a, &c}) {
        EXPECT_EQ(run->o.status, 1) << run->fifo;
        EXPECT_EQ(run->o.err, text_lines(bad_write)) << run->fifo;
    }
    EXPECT_EQ(read_file(dir + "/out"), b.array);
    const std::map<std::string, char> want = {{"fa", 'p'}, {"fb", 'p'}, {"fc", 'p'}, {"out", 'f'}};
    EXPECT_EQ(listing(dir), want) << show(listing(dir));
}

// A running program as the destination is replaced as mv replaces it. It is
// never opened for writing, which fails on a running program (ETXTBSY),
// and a watcher sees no write of it.
TEST_F(Concurrent, RunningProgramIsReplaced)
{
    write_file(dir + "/in", abc);
    const std::string prog = dir + "/prog";
    write_file(prog, read_file("/bin/sleep"));
    ASSERT_EQ(chmod(prog.c_str(), 0755), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        execl(prog.c_str(), "prog", "60", static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Running once the kernel names the program by its file.
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    char text[4096];
    for (ssize_t n = 0;
         n != ssize_t(prog.size()) || prog.compare(0, prog.size(), text, prog.size()) != 0;) {
        usleep(1000);
        n = readlink(exe.c_str(), text, sizeof text);
    }
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, prog.c_str(), IN_MODIFY | IN_CLOSE_WRITE), 0);
    Spawn r;
    r.dir = dir;
    r.args = {"in", "prog"};
    const Outcome o = run_command(r);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(read_file(prog), abc_array);
    // The watch ends with the old file (IN_IGNORED); it must have seen no
    // write before that.
    alignas(inotify_event) char events[4096];
    const ssize_t got = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < got;) {
        const auto *e = reinterpret_cast<const inotify_event *>(events + at);
        EXPECT_EQ(e->mask & (IN_MODIFY | IN_CLOSE_WRITE), 0u) << "the old program was written";
        at += ssize_t(sizeof *e + e->len);
    }
    close(watch);
    const std::map<std::string, char> want = {{"in", 'f'}, {"prog", 'f'}};
    EXPECT_EQ(listing(dir), want) << show(listing(dir));
}

// A destination written in place (here, both files have another hard link)
// is emptied through its own descriptor on a failure, and no name is
// removed: another process swapping the names all the while (renameat2's
// RENAME_EXCHANGE) makes no file disappear.
TEST_F(Concurrent, ExchangeRaceOnInPlaceDestinationRemovesNothing)
{
#ifdef RENAME_EXCHANGE
    write_file(dir + "/out", "the linked destination\n");
    ASSERT_EQ(link((dir + "/out").c_str(), (dir + "/h").c_str()), 0);
    write_file(dir + "/other", "another file\n");
    ASSERT_EQ(link((dir + "/other").c_str(), (dir + "/h2").c_str()), 0);
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dfd, 0);
    std::atomic<bool> stop{false};
    std::thread racer([&] {
        while (!stop) {
            renameat2(dfd, "out", dfd, "other", RENAME_EXCHANGE);
        }
    });
    for (int round = 0; round < 50; round++) {
        Spawn r;
        r.dir = dir;
        r.args = {"/proc/self/mem", "out"};
        const Outcome o = run_command(r);
        EXPECT_EQ(o.status, 1);
        const std::map<std::string, char> want = {
            {"h", 'f'}, {"h2", 'f'}, {"other", 'f'}, {"out", 'f'}};
        EXPECT_EQ(listing(dir), want) << "round " << round << ":" << show(listing(dir));
    }
    stop = true;
    racer.join();
    close(dfd);
#else
    GTEST_SKIP() << "needs renameat2's RENAME_EXCHANGE";
#endif
}

// Windows, under Wine: a regular destination is written beside and put in
// place with ReplaceFileW() or MoveFileExW(), under names past MAX_PATH
// too, and written in place where it must be. The rows run for a Windows
// build only; the Linux build has its own rows for the same promises.
auto windows_only(std::function<void(const std::string &)> setup)
{
    return [setup](const std::string &dir) {
        if (!testing_windows()) {
            GTEST_SKIP() << "a row for the Windows build";
        }
        setup(dir);
    };
}

// The long form of a Linux path as a Windows program names it: Wine's
// prefixes map drive Z: to the root.
std::string long_windows_name(const std::string &path)
{
    std::string name = "\\\\?\\Z:";
    for (char ch : path) {
        name += ch == '/' ? '\\' : ch;
    }
    return name;
}

// Two directories of 200 letters each: a full name of more than 400
// characters, past MAX_PATH's 260.
const std::string deep = std::string(200, 'a') + "/" + std::string(200, 'b');
const std::string deep_out = deep + "/out";

std::vector<Case> windows_cases()
{
    const std::string old_tail(1000, '#');
    // The source "in" beside the deep directories, and in them "out" if
    // old is set.
    auto in_deep = [](const std::string &source, std::optional<std::string> old) {
        return windows_only([=](const std::string &d) {
            write_file(d + "/in", source);
            ASSERT_EQ(mkdir((d + "/" + deep.substr(0, 200)).c_str(), 0755), 0);
            ASSERT_EQ(mkdir((d + "/" + deep).c_str(), 0755), 0);
            if (old) {
                write_file(d + "/" + deep_out, *old);
            }
        });
    };
    // What the deep directory holds afterwards: "out", or nothing, and
    // never a temporary.
    auto deep_holds = [](std::vector<std::string> names) {
        return [=](const std::string &d) {
            std::vector<std::string> got;
            for (const auto &k : listing(d + "/" + deep)) {
                got.push_back(k.first);
            }
            EXPECT_EQ(got, names);
        };
    };
    auto by_long_name = [](Spawn &r) { r.args[1] = long_windows_name(r.dir + "/" + deep_out); };
    auto cannot_grow = [](Spawn &r) {
        r.fsize_limit = 4096;
        r.ignored = {SIGXFSZ};
    };
    auto long_name_cannot_grow = [=](Spawn &r) {
        by_long_name(r);
        cannot_grow(r);
    };
    // Ctrl-C: Wine turns SIGINT into the console's control event. The
    // source is a named pipe, far larger than what the run gets to read,
    // so that the event comes well before the end.
    auto interrupted = [](Spawn &r) {
        r.stdout_keep = 1 << 24;
        r.fifo = "ff";
        r.fifo_data = random_bytes(8 << 20, 14);
        r.signal_mid_run = SIGINT;
    };
    // STATUS_CONTROL_C_EXIT (0xC000013A), of which the exit status keeps
    // the low byte.
    const int control_c_exit = 0x3A;
    auto link_h = [](const std::string &d) {
        ASSERT_EQ(link((d + "/out").c_str(), (d + "/h").c_str()), 0);
    };
    const std::vector<std::string> just_out = {"out"};
    const std::string big_array = reference_array(big);
    // clang-format off
    return {
        // Replaced whole: through a link, which stays a link, and under a
        // long name, relative or in the \\?\ form.
        {.name = "WindowsLinkStaysTargetReplaced", .setup = windows_only(then(files({{"in", abc}, {"tgt", old_tail}}), sym("lnk", "tgt"))), .args = {"in", "lnk"}, .out = summary(3), .dest = "tgt", .dest_bytes = abc_array},
        {.name = "WindowsLongDestinationReplaced", .setup = in_deep(big, old_tail), .args = {"in", deep_out}, .out = summary(10000), .dest = deep_out.c_str(), .dest_bytes = big_array, .teardown = deep_holds(just_out)},
        {.name = "WindowsLongNameReplaced", .setup = in_deep(big, old_tail), .io = by_long_name, .args = {"in", ""}, .out = summary(10000), .dest = deep_out.c_str(), .dest_bytes = big_array, .teardown = deep_holds(just_out)},
        {.name = "WindowsLongNameNew", .setup = in_deep(abc, std::nullopt), .io = by_long_name, .args = {"in", ""}, .out = summary(3), .dest = deep_out.c_str(), .dest_bytes = abc_array, .teardown = deep_holds(just_out)},

        // A write that fails, or Ctrl-C, keeps the old destination and
        // leaves no temporary, and a new one is not made.
        {.name = "WindowsWriteFailureKeepsDestination", .setup = windows_only(files({{"in", big}, {"out", old_tail}})), .io = cannot_grow, .args = {"in", "out"}, .status = 1, .out = progress, .err = bad_write, .dest_bytes = old_tail},
        {.name = "WindowsLongNameWriteFailureKeepsDestination", .setup = in_deep(big, old_tail), .io = long_name_cannot_grow, .args = {"in", ""}, .status = 1, .out = progress, .err = bad_write, .dest = deep_out.c_str(), .dest_bytes = old_tail, .teardown = deep_holds(just_out)},
        {.name = "WindowsInterruptedKeepsDestination", .setup = windows_only(then(mkfifo_ff, files({{"out", old_tail}}))), .io = interrupted, .args = {"ff", "out"}, .status = control_c_exit, .out = progress, .dest_bytes = old_tail},
        {.name = "WindowsInterruptedLeavesNothing", .setup = windows_only(mkfifo_ff), .io = interrupted, .args = {"ff", "out"}, .status = control_c_exit, .out = progress},
        {.name = "WindowsLongNameWriteFailureLeavesNothing", .setup = in_deep(big, std::nullopt), .io = long_name_cannot_grow, .args = {"in", ""}, .status = 1, .out = progress, .err = bad_write, .dest = deep_out.c_str(), .teardown = deep_holds({})},

        // In place: a file with another hard link (emptied through its own
        // handle on a failure, both names kept), standard output's file, a
        // name with no room for a temporary's suffix, and a device.
        {.name = "WindowsHardLinkedWriteFailureInPlace", .setup = windows_only(then(files({{"in", big}, {"out", old_tail}}), link_h)), .io = cannot_grow, .args = {"in", "out"}, .status = 1, .out = progress, .err = bad_write, .dest_bytes = "", .also = {{"h", ""}}},
        {.name = "WindowsStdoutFileAsDestination", .setup = windows_only(files({{"in", abc}, {"out", old_tail}})), .io = [](Spawn &r) { r.stdout_path = "out"; }, .args = {"in", "out"}, .err = summary(3), .dest_bytes = abc_array},
        {.name = "WindowsNameTooLongForTemporaryWriteFailure", .setup = windows_only(files({{"in", big}, {name_250, old_tail}})), .io = cannot_grow, .args = {"in", name_250}, .status = 1, .out = progress, .err = bad_write, .dest = name_250.c_str(), .dest_bytes = ""},
        {.name = "WindowsNewNameTooLongForTemporary", .setup = windows_only(in_abc), .args = {"in", name_250}, .out = summary(3), .dest = name_250.c_str(), .dest_bytes = abc_array},
        {.name = "WindowsNewNameTooLongForTemporaryWriteFailure", .setup = windows_only(files({{"in", big}})), .io = cannot_grow, .args = {"in", name_250}, .status = 1, .out = progress, .err = bad_write, .dest = name_250.c_str(), .dest_bytes = ""},
        {.name = "WindowsNulAsDestination", .setup = windows_only(in_abc), .args = {"in", "NUL"}, .out = summary(3), .dest = "NUL"},
    };
    // clang-format on
}

INSTANTIATE_TEST_SUITE_P(Windows, Table, testing::ValuesIn(windows_cases()),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

// SIGKILL under Wine, at any moment of a run into a new destination: the
// name holds nothing or the whole array, and at most one temporary is left.
// An existing destination is not tried here: Wine's ReplaceFileW() moves
// the old file away before it moves the new one in, so that a kill between
// the two leaves neither.
TEST(WindowsKilled, NewDestinationAtRandomMoments)
{
    if (!testing_windows()) {
        GTEST_SKIP() << "a test for the Windows build";
    }
    const std::string dir = make_temp_dir();
    const std::string source = random_bytes(4 << 20, 15);
    const std::string array = reference_array(source);
    write_file(dir + "/in", source);
    Spawn r;
    r.dir = dir;
    r.args = {"in", "out"};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run_command(r).status, 0);
    // Wine's start and end take much of a run, and their length varies
    // with the machine's load: the moment of the kill follows what the last
    // round found, earlier after a run that ended or had its array in place
    // first, later after one killed before it wrote, so that most kills
    // fall while the array is written.
    long moment_us = long(std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count()) /
                     2;
    std::mt19937 pick(54321);
    int killed = 0;
    int mid_write = 0;
    for (int round = 0; round < 20; round++) {
        std::remove((dir + "/out").c_str());
        for (const std::string &t : temporaries(dir)) {
            std::remove((dir + "/" + t).c_str());
        }
        r.kill_after_us = 1 + moment_us * long(80 + pick() % 41) / 100;
        const Outcome o = run_command(r);
        EXPECT_TRUE(o.signal == SIGKILL || o.status == 0) << o.status << " " << o.signal;
        bool exists = false;
        const std::string got = read_file(dir + "/out", &exists);
        const std::size_t left = temporaries(dir).size();
        EXPECT_TRUE(!exists || got == array) << "round " << round << ": " << got.size();
        EXPECT_LE(left, o.signal == SIGKILL ? 1u : 0u) << "round " << round;
        EXPECT_EQ(listing(dir).size(), (exists ? 2 : 1) + left) << show(listing(dir));
        killed += o.signal == SIGKILL ? 1 : 0;
        mid_write += left;
        if (o.signal != SIGKILL) {
            moment_us = moment_us * 2 / 3;
        } else if (exists) {
            moment_us = moment_us * 9 / 10;
        } else if (left == 0) {
            moment_us = moment_us * 5 / 4;
        }
    }
    EXPECT_GT(killed, 0);
    std::printf("%d of 20 runs were killed before their end, %d of them while writing\n", killed,
                mid_write);
    remove_tree(dir);
}

// SIGKILL under Wine while the array is being written, into a destination
// that exists and into a new one: the old destination is intact, or there
// is none, and the one file beside it is the temporary, named so, holding
// the first part of the array.
TEST(WindowsKilled, WhileWriting)
{
    if (!testing_windows()) {
        GTEST_SKIP() << "a test for the Windows build";
    }
    const std::string source = random_bytes(1 << 20, 18);
    const std::string array = reference_array(source);
    for (const bool existing : {true, false}) {
        const std::string dir = make_temp_dir();
        ASSERT_EQ(mkfifo((dir + "/ff").c_str(), 0600), 0);
        const std::string old = "the old destination\n";
        if (existing) {
            write_file(dir + "/out", old);
        }
        Spawn r;
        r.dir = dir;
        r.args = {"ff", "out"};
        r.stdout_keep = 1 << 24;
        r.fifo = "ff";
        r.fifo_data = source;
        r.signal_mid_run = SIGKILL;
        r.watchdog = 60;
        const Outcome o = run_command(r);
        EXPECT_EQ(o.signal, SIGKILL);
        bool exists = false;
        EXPECT_EQ(read_file(dir + "/out", &exists), existing ? old : "");
        EXPECT_EQ(exists, existing);
        const std::vector<std::string> left = temporaries(dir);
        ASSERT_EQ(left.size(), 1u) << show(listing(dir));
        const std::string part = read_file(dir + "/" + left[0]);
        EXPECT_FALSE(part.empty());
        EXPECT_EQ(array.compare(0, part.size(), part), 0) << part.size();
        EXPECT_EQ(listing(dir).size(), existing ? 3u : 2u) << show(listing(dir));
        remove_tree(dir);
    }
}

// Two runs on one new destination under Wine: the name ends with one whole
// array, a run that finds the name taken when it puts its array in place
// (MoveFileExW() without MOVEFILE_REPLACE_EXISTING) fails, and no
// temporary is left.
// An existing destination is not tried: Wine's ReplaceFileW() leaves a
// file of its own in the directory when another run's replacement makes
// it fail half way.
TEST(WindowsConcurrent, TwoRunsOnOneNewDestination)
{
    if (!testing_windows()) {
        GTEST_SKIP() << "a test for the Windows build";
    }
    const std::string dir = make_temp_dir();
    const int failures = two_runs_on_one_destination(dir, 10, false, 16);
    std::printf("%d of 20 runs found the destination replaced\n", failures);
    remove_tree(dir);
}

} // namespace

int main(int argc, char **argv)
{
    return cli_main(argc, argv);
}
