#include "platform.h"

#include "messages.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

void (*dest_before_rename)() = nullptr;

namespace
{

bool stat_of(std::FILE *f, struct stat *st)
{
    const int fd = fileno(f);
    return fd >= 0 && fstat(fd, st) == 0;
}

bool same_inode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The signals whose default action ends the process, in one list: those
// that come from outside at any moment (a terminal, a hung-up reader,
// kill(1), timeout(1), a limit on CPU time, a power failure, a program's
// own abort()), and the real-time signals, which are added from SIGRTMIN to
// SIGRTMAX. The faults a program causes itself, SIGSEGV, SIGBUS, SIGFPE and
// SIGILL, are left to their defaults and to the tools that catch them;
// SIGXFSZ is ignored instead (see prepare_process()); SIGKILL and SIGSTOP
// cannot be caught, and the temporary is what makes SIGKILL harmless.
const int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTRAP,   SIGABRT, SIGPIPE, SIGALRM,
    SIGTERM,   SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,
#elif defined(SIGIO)
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

sigset_t ending_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending_signals) {
        sigaddset(&set, sig);
    }
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) {
        sigaddset(&set, sig);
    }
#endif
    return set;
}

// Holds the ending signals back while the destination's state changes, so
// that a handler sees it before or after a step and never half way. The
// mask from before is kept, so that a signal the caller blocked stays
// blocked.
bool holding;
sigset_t held_from;

void hold_signals()
{
    if (!holding) {
        const sigset_t set = ending_set();
        sigprocmask(SIG_BLOCK, &set, &held_from);
        holding = true;
    }
}

void release_signals()
{
    if (holding) {
        holding = false;
        sigprocmask(SIG_SETMASK, &held_from, nullptr);
    }
}

// What dest_abandon() has to undo. The handlers read it, so every field is
// set before armed and armed is cleared before them.
enum armed_as : int { nothing, temporary, in_place };
volatile std::sig_atomic_t armed = nothing;

// The temporary: the descriptor of the directory that holds it and the
// destination, its own name there, and the destination's name there. A
// name is at most NAME_MAX bytes; 255 everywhere that matters.
constexpr std::size_t name_max = 255;
int dir_fd = -1;
char temp_name[name_max + 1];
// The destination's own name, its symbolic links followed, and where its
// last part, the name in dir_fd, starts.
constexpr std::size_t path_room = 4096;
char dest_path[path_room];
const char *dest_base;
// The temporary's own descriptor, open for reading and writing, which
// outlives the stream: the owner, mode and ACL are given through it once
// the data is written, and it is read back where the destination must be
// written in place after all. Its identity tells it from any other file
// that may come to stand under its name.
int temp_fd = -1;
struct stat temp_file;
// The destination as it was when it was looked at, if it existed: the
// file that the temporary replaces, or the file written in place.
bool replacing;
struct stat old_file;
// For a new destination, the mode that a plain open would give it, 0666
// less the umask; -1 where a default ACL of the directory decides, and the
// temporary was created as a plain open creates a file.
int new_mode = -1;

// A destination written in place: a descriptor of its own, so that the
// file can still be emptied after its stream is closed.
int keep_fd = -1;

// Set where the destination's name led to another file from one look to
// the next (another run put its array there meanwhile): dest_open() then
// looks again.
bool moved;

// Set where dest_commit() failed because the destination's name no longer
// led to the file that was looked at: dest_taken() tells.
bool taken;

// Set once the temporary's name holds a file that the commit must remove:
// the old file that RENAME_EXCHANGE swapped out, or the temporary itself
// once it has been copied in place. A plain rename leaves nothing there.
bool left_under_temp;

void arm(armed_as how)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    armed = how;
}

// Ends the process by the same signal with its default action, so that the
// caller sees how the run ended. The handler is installed with
// SA_RESETHAND, and the signal stays blocked until the handler returns,
// when the raised one is delivered.
void on_signal(int sig)
{
    dest_abandon();
    std::raise(sig);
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

// True if the file is the file of standard input, output or error, which
// must keep being that file: `hexloom f /dev/stdout > out`, `2> out`.
bool is_standard_stream(const struct stat &st)
{
    for (int fd = 0; fd <= 2; fd++) {
        struct stat s;
        if (fstat(fd, &s) == 0 && same_inode(s, st)) {
            return true;
        }
    }
    return false;
}

// Sets dest_path to name with the symbolic links of its last part followed,
// so that a link stays a link and the file it leads to is what gets
// replaced. The look at the name has already gone through the links, with
// the kernel's checks on them; this only finds the file's name, which is
// then checked against the identity of the file that was looked at. False
// where a name would not fit.
bool follow_links(const char *name)
{
    const std::size_t n = std::strlen(name);
    if (n >= path_room) {
        return false;
    }
    std::memcpy(dest_path, name, n + 1);
    static char text[path_room];
    // As many as the kernel follows.
    for (int hops = 0; hops < 40; hops++) {
        const ssize_t got = readlink(dest_path, text, sizeof text - 1);
        // Not a link, or not there: a new destination's name is its own.
        if (got < 0) {
            return errno == EINVAL || errno == ENOENT;
        }
        const auto len = static_cast<std::size_t>(got);
        text[len] = '\0';
        // A relative link is read from the link's own directory.
        const char *slash = std::strrchr(dest_path, '/');
        const std::size_t keep = text[0] == '/' || slash == nullptr
                                     ? 0
                                     : static_cast<std::size_t>(slash - dest_path) + 1;
        if (keep + len >= path_room) {
            return false;
        }
        std::memcpy(dest_path + keep, text, len + 1);
    }
    return false;
}

// Opens the directory of dest_path into dir_fd and points dest_base at the
// last part of the name.
bool open_directory()
{
    char *slash = std::strrchr(dest_path, '/');
    if (slash == nullptr) {
        dest_base = dest_path;
        dir_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else if (slash == dest_path) {
        dest_base = slash + 1;
        dir_fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        dest_base = slash + 1;
        *slash = '\0';
        dir_fd = open(dest_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        *slash = '/';
    }
    return dir_fd >= 0 && *dest_base != '\0';
}

// The kernel's fs.protected_regular rule for opens that create, which this
// open is not: an existing file in a sticky directory that others may write
// to, owned by neither the caller nor the directory's owner, is someone
// else's file planted where it would be written for them.
bool planted(const struct stat &file)
{
    struct stat d;
    return fstat(dir_fd, &d) == 0 && (d.st_mode & S_ISVTX) != 0 && (d.st_mode & S_IWOTH) != 0 &&
           file.st_uid != geteuid() && file.st_uid != d.st_uid;
}

// True if the caller may not rename over the file in dir_fd: a sticky
// directory lets only the file's owner, the directory's owner and a
// privileged caller do that, and the file is then written in place.
bool name_is_fixed(const struct stat &file)
{
    struct stat d;
    return fstat(dir_fd, &d) == 0 && (d.st_mode & S_ISVTX) != 0 && geteuid() != 0 &&
           file.st_uid != geteuid() && d.st_uid != geteuid();
}

#ifdef __linux__
// The extended attributes that hold a file's ACL and a directory's default
// ACL, as the kernel hands them over: a 4-byte version, then entries of a
// 2-byte tag, 2-byte permissions and a 4-byte id, little-endian.
constexpr char acl_access[] = "system.posix_acl_access";
constexpr char acl_default[] = "system.posix_acl_default";
// The tag of the owning group's own entry.
constexpr unsigned acl_group_obj = 0x04;
#endif

// Room for an ACL, the largest value an extended attribute may have, or
// for a piece of the temporary when it is copied into the destination.
char scratch[65536];

// What statx() tells of a file's attributes, where the system has it:
// append-only or immutable (chattr +a, +i), and the root of a mount (a file
// bind-mounted over another). name is looked up in at, or is "" for at
// itself.
enum attribute : unsigned { append_only = 1, immutable = 2, mount_root = 4 };

unsigned attributes_of(int at, const char *name)
{
    unsigned got = 0;
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx sx;
    const int flags = AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0);
    if (statx(at, name, flags, STATX_TYPE, &sx) == 0) {
        const auto set = sx.stx_attributes & sx.stx_attributes_mask;
        got |= (set & STATX_ATTR_APPEND) != 0 ? append_only : 0U;
        got |= (set & STATX_ATTR_IMMUTABLE) != 0 ? immutable : 0U;
        got |= (set & STATX_ATTR_MOUNT_ROOT) != 0 ? mount_root : 0U;
    }
#else
    static_cast<void>(at);
    static_cast<void>(name);
#endif
    return got;
}

// True if the directory has a default ACL, which then gives a new file its
// permissions in place of the umask.
bool has_default_acl()
{
#ifdef __linux__
    return fgetxattr(dir_fd, acl_default, nullptr, 0) > 0;
#else
    return false;
#endif
}

// Creates the temporary in dir_fd, with the permission bits mode, under a
// name that says what it is: the destination's name, then ".hexloom-tmp-"
// and six letters or digits. -1 with errno set on failure, ENAMETOOLONG
// where the name would not fit.
int create_temporary(mode_t mode)
{
    constexpr char tag[] = ".hexloom-tmp-";
    constexpr std::size_t tag_len = sizeof tag - 1;
    const std::size_t base_len = std::strlen(dest_base);
    if (base_len + tag_len + 6 > name_max) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(temp_name, dest_base, base_len);
    std::memcpy(temp_name + base_len, tag, tag_len);
    char *letters = temp_name + base_len + tag_len;
    letters[6] = '\0';
    constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    auto seed = static_cast<unsigned long long>(now.tv_nsec) ^
                (static_cast<unsigned long long>(getpid()) << 32) ^
                static_cast<unsigned long long>(now.tv_sec);
    for (int tries = 0; tries < 100; tries++) {
        for (int i = 0; i < 6; i++) {
            // A step of a linear congruential generator; the names need only
            // differ, and O_EXCL settles any clash.
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            letters[i] = alphabet[(seed >> 33) % (sizeof alphabet - 1)];
        }
        const int fd = openat(dir_fd, temp_name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

void close_directory()
{
    if (dir_fd >= 0) {
        close(dir_fd);
        dir_fd = -1;
    }
}

std::FILE *stream_of(int fd, const char **error)
{
    std::FILE *f = fdopen(fd, "wb");
    if (f == nullptr) {
        dest_abandon();
        close(fd);
        *error = msg_open_output;
    }
    return f;
}

// Opens name for writing as it is, neither created nor emptied, so that the
// kernel's checks on links (fs.protected_symlinks) decide what it leads to.
// A named pipe without a reader would make the open wait: O_NONBLOCK finds
// that out first, and then the wait is made with the signals let through,
// since nothing is armed yet.
int open_existing(const char *name)
{
    int fd = open(name, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENXIO) {
        release_signals();
        fd = open(name, O_WRONLY | O_CLOEXEC);
        hold_signals();
    } else if (fd >= 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return fd;
}

// How long a run waits, in milliseconds, for a lock that anyone who may
// read the file can hold: a run of this program holds its lock on a
// replaced file for a few system calls and never locks a file for
// reading, so such a lock held longer is another program's.
constexpr int lock_patience_ms = 100;

// Pauses for ms milliseconds, with the ending signals let through where
// they were held: a run that waits for its turn can be stopped.
void pause_for(long ms)
{
    const bool held = holding;
    release_signals();
    const struct timespec pause = {0, ms * 1000000};
    nanosleep(&pause, nullptr);
    if (held) {
        hold_signals();
    }
}

// Takes the turn to write the regular file fd in place: a write lock on the
// whole file (fcntl's open file description lock, which goes with the
// descriptor and its duplicates), held until the run ends, so that runs
// that write one file in place write it one after the other and the file
// ends with one run's whole array. A write lock can only be taken through
// a descriptor open for writing, and only a conflicting write lock is
// waited for as long as it is held: its holder may write the file anyway.
// A read lock, which anyone who may read the file can take, is waited for
// only a moment, after which the run goes on without its turn. Where the
// file system has no such locks, the run goes on without too.
void take_turn(int fd)
{
#ifdef F_OFD_SETLK
    const int set = F_OFD_SETLK, get = F_OFD_GETLK;
#else
    const int set = F_SETLK, get = F_GETLK;
#endif
    for (int read_locked_ms = 0; read_locked_ms < lock_patience_ms;) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(fd, set, &lock) == 0) {
            return;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            return;
        }
        // A read lock is placed only where no write lock is held: asking
        // for one tells whether a writer holds the file.
        struct flock held = {};
        held.l_type = F_RDLCK;
        held.l_whence = SEEK_SET;
        // A writer's turn may last a whole run: it is awaited in longer
        // steps.
        if (fcntl(fd, get, &held) == 0 && held.l_type == F_UNLCK) {
            read_locked_ms++;
            pause_for(1);
        } else {
            pause_for(10);
        }
    }
}

// Writes in place to the destination st, opened by name and checked to be
// the file that was looked at: a regular file is emptied first, unless it
// already is (on ext4, truncating even an empty file marks it to have its
// blocks queued for the disk at the close, so the close would wait for the
// whole array), and is emptied again by dest_abandon() through a
// descriptor of its own.
std::FILE *write_in_place(const char *name, const struct stat &st, const char **error)
{
    close_directory();
    *error = msg_open_output;
    const int fd = open_existing(name);
    struct stat now;
    if (fd < 0) {
        return nullptr;
    }
    if (fstat(fd, &now) != 0 || !same_inode(now, st)) {
        moved = true;
        close(fd);
        return nullptr;
    }
    if (S_ISREG(now.st_mode)) {
        take_turn(fd);
        keep_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        // Its size once the turn has come: another run may have written it.
        if (keep_fd < 0 || fstat(fd, &now) != 0 || (now.st_size != 0 && ftruncate(fd, 0) != 0)) {
            close(fd);
            return nullptr;
        }
        old_file = now;
        arm(in_place);
    }
    return stream_of(fd, error);
}

// Creates a new destination in place, where no temporary can stand beside
// it (a name with no room for the temporary's, an append-only directory),
// and only where the name is still free. Its own descriptor is taken
// first, so that a limit on descriptors fails the run before the file
// exists.
std::FILE *create_in_place(const char **error)
{
    *error = msg_open_output;
    keep_fd = fcntl(dir_fd, F_DUPFD_CLOEXEC, 3);
    const int fd =
        keep_fd < 0 ? -1 : openat(dir_fd, dest_base, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    close_directory();
    if (fd < 0 || dup3(fd, keep_fd, O_CLOEXEC) < 0) {
        return nullptr;
    }
    // A run that comes once the name is taken writes the file in place,
    // in its turn, which may come first: the file is emptied after it.
    take_turn(fd);
    struct stat st;
    if (fstat(fd, &st) != 0 || (st.st_size != 0 && ftruncate(fd, 0) != 0)) {
        close(fd);
        return nullptr;
    }
    arm(in_place);
    return stream_of(fd, error);
}

// Writes to a temporary beside the destination: a new one if old is
// nullptr, or one that replaces the regular file old, which is name. The
// temporary gives the group and others no access while it is written; its
// final mode is given once the data is written (see put_new() and
// give_attributes()). Only in a directory whose default ACL decides a new
// file's permissions is a new destination's temporary created as a plain
// open creates the file, with no more access than the file has in the end.
std::FILE *write_beside(const struct stat *old, const char *name, const char **error)
{
    *error = msg_open_output;
    mode_t mode = S_IRUSR | S_IWUSR;
    new_mode = -1;
    if (old != nullptr) {
        mode = old->st_mode & S_IRWXU;
    } else if (has_default_acl()) {
        mode = 0666;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        new_mode = static_cast<int>(0666 & ~mask);
    }
    const int fd = create_temporary(mode);
    if (fd < 0) {
        // Where no temporary can be made beside an existing file (a
        // directory that the caller may not write to, a name too long for
        // it), the file itself is written. A new one is created in place
        // where only its name is too long, and refused otherwise.
        if (old != nullptr && (errno == EACCES || errno == EPERM || errno == ENAMETOOLONG)) {
            return write_in_place(name, *old, error);
        }
        if (old == nullptr && errno == ENAMETOOLONG) {
            return create_in_place(error);
        }
        close_directory();
        return nullptr;
    }
    arm(temporary);
    temp_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (temp_fd < 0 || fstat(temp_fd, &temp_file) != 0) {
        dest_abandon();
        close(fd);
        return nullptr;
    }
    if (old != nullptr) {
        replacing = true;
        old_file = *old;
    }
    return stream_of(fd, error);
}

// True if writing to the destination st would destroy what in reads: the
// same regular file or named pipe, or block devices for the same device.
// Character devices such as /dev/null may be on both sides.
bool is_source(std::FILE *in, const struct stat &out)
{
    struct stat a;
    if (!stat_of(in, &a)) {
        return false;
    }
    if (S_ISBLK(a.st_mode)) {
        return S_ISBLK(out.st_mode) && a.st_rdev == out.st_rdev;
    }
    return (S_ISREG(a.st_mode) || S_ISFIFO(a.st_mode)) && same_inode(a, out);
}

// The destination is looked at by name, not opened: a regular file that is
// replaced is never opened for writing, which would fail on a running
// program (ETXTBSY) that the rename replaces all the same, and would show
// a watcher a write that never comes. The kernel's checks on links
// (fs.protected_symlinks) apply to the look as they would to an open.
std::FILE *open_held(const char *name, std::FILE *fin, const char **error)
{
    *error = msg_open_output;
    // A program may put more than one destination in place, one after the
    // other.
    replacing = false;
    struct stat st = {};
    if (stat(name, &st) != 0) {
        if (errno != ENOENT) {
            return nullptr;
        }
        // A new destination, or a symbolic link that leads to no file: the
        // file is new either way, made beside the name that the links lead
        // to and put there only if that name is still free, so that a file
        // that appears there meanwhile is left alone; the link stays a link.
        if (!follow_links(name) || !open_directory()) {
            close_directory();
            return nullptr;
        }
        // An append-only directory lets a file be made but not renamed or
        // removed, so a temporary there could be neither put in place nor
        // taken away.
        if ((attributes_of(dir_fd, "") & (append_only | immutable)) != 0) {
            return create_in_place(error);
        }
        return write_beside(nullptr, name, error);
    }
    if (is_source(fin, st)) {
        *error = msg_same;
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        return write_in_place(name, st, error);
    }
    // The name of the file itself, checked in its directory against the
    // file that was looked at; where it cannot be told, the file is written
    // where it is.
    if (!follow_links(name) || !open_directory()) {
        return write_in_place(name, st, error);
    }
    if (planted(st)) {
        close_directory();
        return nullptr;
    }
    // A name whose file changed since the look is looked at again; one that
    // leads elsewhere all the same is written where the name leads.
    struct stat named;
    if (fstatat(dir_fd, dest_base, &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_inode(named, st)) {
        struct stat again;
        if (stat(name, &again) != 0 || !same_inode(again, st)) {
            moved = true;
            close_directory();
            return nullptr;
        }
        return write_in_place(name, st, error);
    }
    // An append-only or immutable file can be neither emptied nor replaced.
    const unsigned file = attributes_of(dir_fd, dest_base);
    if ((file & (append_only | immutable)) != 0) {
        close_directory();
        return nullptr;
    }
    // A standard stream's file must stay that file, hard links must keep
    // sharing one, and a file bind-mounted over the name cannot be renamed
    // over; nor can anything in an append-only directory.
    if (is_standard_stream(st) || st.st_nlink > 1 || name_is_fixed(st) ||
        (file & mount_root) != 0 || (attributes_of(dir_fd, "") & (append_only | immutable)) != 0) {
        return write_in_place(name, st, error);
    }
    // The file is replaced only where it could have been written.
    if (faccessat(dir_fd, dest_base, W_OK, AT_EACCESS) != 0) {
        close_directory();
        return nullptr;
    }
    return write_beside(&st, name, error);
}

// True if the caller is a member of the group gid. A list of groups too
// long for the room counts as no membership, which narrows a mode more.
bool in_group(gid_t gid)
{
    if (getegid() == gid) {
        return true;
    }
    auto *list = reinterpret_cast<gid_t *>(scratch);
    const int n = getgroups(static_cast<int>(sizeof scratch / sizeof *list), list);
    for (int i = 0; i < n; i++) {
        if (list[i] == gid) {
            return true;
        }
    }
    return false;
}

// The mode of a file that replaces old where the caller could not keep its
// owner (owner) or its group (group): no user gets a permission that the
// old file did not give them. Each class of the new file gets only what
// every user who may fall in it had. The new owner, the caller, gets what
// their class in the old file gave them: the owner's bits if they were its
// owner, the group's if they are in its group, others' otherwise. Members
// of the new group get the old group's bits, and no more than others had
// where the group is new (its members may be in neither the old group nor
// the new). Other users get others' bits, and no more than the old group
// had where the group is new (they may be in the old one). Where the owner
// is new, the old owner may now be in either class, so neither gets more
// than the old owner had. The set-user-ID bit goes with a new owner, the
// set-group-ID bit with a new group.
mode_t narrowed(const struct stat &old, bool owner, bool group)
{
    const mode_t was = old.st_mode & 07777;
    const mode_t u = (was >> 6) & 7U;
    const mode_t g = (was >> 3) & 7U;
    const mode_t o = was & 7U;
    if (!owner && !group) {
        return was;
    }
    const mode_t old_owner = owner ? u : 7U;
    const mode_t caller = !owner ? u : in_group(old.st_gid) ? g : o;
    const mode_t members = (group ? g & o : g) & old_owner;
    const mode_t others = o & (group ? g : 7U) & old_owner;
    mode_t mode = (caller << 6) | (members << 3) | others | (was & S_ISVTX);
    if (!owner) {
        mode |= was & S_ISUID;
    }
    if (!group) {
        mode |= was & S_ISGID;
    }
    return mode;
}

#ifdef __linux__
// The permissions of the owning group's own entry in the ACL held in
// scratch, n bytes long. With a mask in the ACL, the group bits of the
// mode are the mask, which may be more than the owning group has.
mode_t group_entry(std::size_t n)
{
    const auto *p = reinterpret_cast<const unsigned char *>(scratch);
    for (std::size_t at = 4; at + 8 <= n; at += 8) {
        if ((p[at] | p[at + 1] << 8) == acl_group_obj) {
            return p[at + 2] & 7U;
        }
    }
    return 0;
}
#endif

// Gives the complete temporary the destination's owner and group, its ACL
// and its mode as they are now, just before the temporary takes its place:
// a chmod or chown made during the run is kept, and the set-id bits are
// set after the last write, which would clear them for a caller without
// CAP_FSETID. lfd is a descriptor of the destination, or -1.
// Where the caller may not keep the owner or the group (a user who may
// write another user's file), the file is the caller's, without the
// set-id bit that would now run it as someone else, and its mode is
// narrowed (see narrowed()). Where the ACL cannot be copied, the group
// bits come from the owning group's own entry, not from the mask.
// False if the mode cannot be set, or the temporary would be wider than the
// destination: the run then fails.
bool give_attributes(int lfd, const struct stat &now)
{
    if (temp_file.st_uid != now.st_uid || temp_file.st_gid != now.st_gid) {
        // A user who may not give the file its owner may still give it the
        // group, where they are in it. A refusal (EPERM, or EINVAL for an
        // id that the caller's user namespace cannot name) fails nothing:
        // fstat() tells what the file got, and the mode is narrowed to
        // that. Any other failure is the file system's (EIO, EROFS), which
        // fails the run before the rename.
        if (fchown(temp_fd, now.st_uid, now.st_gid) != 0 &&
            fchown(temp_fd, static_cast<uid_t>(-1), now.st_gid) != 0 && errno != EPERM &&
            errno != EINVAL) {
            return false;
        }
        if (fstat(temp_fd, &temp_file) != 0) {
            return false;
        }
    }
    mode_t mode = narrowed(now, temp_file.st_uid != now.st_uid, temp_file.st_gid != now.st_gid);
#ifdef __linux__
    const ssize_t n = lfd >= 0 ? fgetxattr(lfd, acl_access, scratch, sizeof scratch)
                               : lgetxattr(dest_path, acl_access, scratch, sizeof scratch);
    if (n > 0) {
        if (fsetxattr(temp_fd, acl_access, scratch, static_cast<std::size_t>(n), 0) != 0) {
            mode &=
                ~static_cast<mode_t>(S_IRWXG & ~(group_entry(static_cast<std::size_t>(n)) << 3));
        }
    } else if ((n < 0 && errno != ENODATA && errno != ENOTSUP) ||
               // Named entries that a default ACL of the directory gave the
               // temporary, which the destination did not have.
               (fremovexattr(temp_fd, acl_access) != 0 && errno != ENODATA && errno != ENOTSUP)) {
        return false;
    }
#else
    static_cast<void>(lfd);
#endif
    struct stat got;
    return fchmod(temp_fd, mode) == 0 && fstat(temp_fd, &got) == 0 &&
           (got.st_mode & 07777 & ~mode) == 0;
}

// Gives back the set-id bits that writing the file fd in place cleared
// (the kernel clears them on a write by a caller without CAP_FSETID),
// where the file still has the owner and group that it had, was, and the
// caller may: only its owner may, who could set them anyway.
void keep_set_id(int fd, const struct stat &was)
{
    struct stat now;
    const auto set_id = static_cast<mode_t>(S_ISUID | S_ISGID);
    if (fstat(fd, &now) == 0 && now.st_uid == was.st_uid && now.st_gid == was.st_gid &&
        (was.st_mode & set_id & ~now.st_mode) != 0) {
        static_cast<void>(fchmod(fd, (now.st_mode & 07777) | (was.st_mode & set_id)));
    }
}

bool write_all(int fd, const char *p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w <= 0) {
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Writes the complete temporary into the destination's own file, for a
// destination that has to be written in place after all: one that got
// another hard link during the run, which must keep sharing it, or a mount
// point (a bind-mounted file) that no rename can replace. The file is
// emptied and written with the signals held, in the turn of the runs that
// write it in place, and emptied again if the copy fails, as any
// destination written in place is; the temporary is removed afterwards
// either way.
bool copy_in_place()
{
    hold_signals();
    const int fd = openat(dir_fd, dest_base, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
        return false;
    }
    if (fstat(fd, &st) != 0 || !same_inode(st, old_file)) {
        taken = true;
        close(fd);
        return false;
    }
    take_turn(fd);
    left_under_temp = true;
    bool ok = ftruncate(fd, 0) == 0 && lseek(temp_fd, 0, SEEK_SET) == 0;
    for (ssize_t got = 1; ok && got > 0;) {
        got = read(temp_fd, scratch, sizeof scratch);
        ok = got >= 0 && write_all(fd, scratch, static_cast<std::size_t>(got));
    }
    if (ok) {
        keep_set_id(fd, st);
    } else {
        // Where even the emptying fails (an I/O error), the file keeps part
        // of the array: the run fails all the same, and nothing else here
        // could empty it.
        const int emptied = ftruncate(fd, 0);
        static_cast<void>(emptied);
    }
    return close(fd) == 0 && ok;
}

// True if renameat2() failed because the file system or the kernel does
// not have the flag asked for: an old kernel (ENOSYS), and file systems
// that refuse RENAME_EXCHANGE or RENAME_NOREPLACE, which say so with
// EINVAL (NFS, FUSE file systems such as bindfs and sshfs) or with
// EOPNOTSUPP.
bool flag_unsupported(int e)
{
    return e == EINVAL || e == ENOSYS || e == EOPNOTSUPP || e == ENOTSUP;
}

// Swaps the temporary with the destination, which was last seen to be the
// old file, in one step (Linux's RENAME_EXCHANGE), and checks that what
// came out is the old file. If another program put a file under the name
// in between, that file goes back, and the temporary's name must then hold
// the temporary again; if it holds yet another file (a second change in
// the same instant), that file is left there, neither swapped again nor
// removed. Elsewhere, or on a file system that refuses the flag, a plain
// rename follows the last look, which leaves a window of a few
// instructions, and leaves nothing under the temporary's name.
bool swap_in()
{
#ifdef RENAME_EXCHANGE
    struct stat got;
    if (renameat2(dir_fd, temp_name, dir_fd, dest_base, RENAME_EXCHANGE) == 0) {
        left_under_temp = true;
        if (fstatat(dir_fd, temp_name, &got, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_inode(got, old_file)) {
            return true;
        }
        taken = true;
        left_under_temp = false;
        if (renameat2(dir_fd, temp_name, dir_fd, dest_base, RENAME_EXCHANGE) != 0 ||
            fstatat(dir_fd, temp_name, &got, AT_SYMLINK_NOFOLLOW) != 0 ||
            !same_inode(got, temp_file)) {
            armed = nothing;
        }
        errno = EEXIST;
        return false;
    }
    if (!flag_unsupported(errno)) {
        return false;
    }
#endif
    return renameat(dir_fd, temp_name, dir_fd, dest_base) == 0;
}

// Takes the lock on the destination's file that every run replacing it
// holds from its last look at the name to the end of its swap, a few
// system calls, so that no run swaps while another is between its look
// and its swap. Anyone who may read the file may lock it too, so a lock
// held for longer than a moment is no such run's, and the run then goes on
// without it: the swap's own check (RENAME_EXCHANGE's) still keeps it from
// replacing another run's array. Where the file system has no such locks,
// the run goes on without too.
void wait_for_lock(int fd)
{
    for (int tries = 0; tries < lock_patience_ms; tries++) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return;
        }
        const struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

// Puts the complete temporary in the place of the existing destination,
// only if the name still leads to the file that was looked at, with that
// file's owner, mode and ACL as they are at that moment. A file that got
// another hard link during the run is written in place instead, and so is
// a mount point that the swap finds.
bool replace_old()
{
    // Opened for reading, for the lock, the ACL and the fresh look only; a
    // caller who may not read the file replaces it without the lock.
    const int lfd =
        openat(dir_fd, dest_base, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat now;
    if (lfd < 0 && errno != EACCES) {
        taken = errno == ENOENT;
        return false;
    }
    bool done = lfd < 0 || (fstat(lfd, &now) == 0 && same_inode(now, old_file));
    if (done && lfd >= 0) {
        wait_for_lock(lfd);
    }
    // The name may have changed while the lock was awaited.
    done = done && fstatat(dir_fd, dest_base, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           same_inode(now, old_file);
    taken = !done;
    if (done && now.st_nlink > 1) {
        done = copy_in_place();
    } else if (done) {
        done = give_attributes(lfd, now);
        hold_signals();
        if (done && !swap_in()) {
            done = errno == EBUSY && copy_in_place();
        }
    }
    if (lfd >= 0) {
        close(lfd);
    }
    return done;
}

// Puts the complete temporary of a new destination in place, with the mode
// that a plain open would have given the file, only where the name is
// still free: Linux does that in one step (RENAME_NOREPLACE); elsewhere,
// or on a file system that refuses the flag, the name is checked just
// before a plain rename, which leaves a window of a few instructions.
bool put_new()
{
    if (new_mode >= 0 && fchmod(temp_fd, static_cast<mode_t>(new_mode)) != 0) {
        return false;
    }
    hold_signals();
#ifdef RENAME_NOREPLACE
    if (renameat2(dir_fd, temp_name, dir_fd, dest_base, RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (!flag_unsupported(errno)) {
        taken = errno == EEXIST;
        return false;
    }
#endif
    struct stat now;
    const bool there = fstatat(dir_fd, dest_base, &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (there || errno != ENOENT) {
        taken = there;
        return false;
    }
    return renameat(dir_fd, temp_name, dir_fd, dest_base) == 0;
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
    const sigset_t all = ending_set();
    for (int sig = 1; sig < NSIG; sig++) {
        struct sigaction old;
        // A signal that the caller ignores (nohup, a background job) stays
        // ignored.
        if (sigismember(&all, sig) != 1 || sigaction(sig, nullptr, &old) != 0 ||
            old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction sa = {};
        sa.sa_handler = on_signal;
        // SA_RESETHAND is an unsigned constant on some systems, the field an int.
        sa.sa_flags = static_cast<int>(SA_RESETHAND);
        sa.sa_mask = all;
        sigaction(sig, &sa, nullptr);
    }
}

bool is_directory(std::FILE *f)
{
    struct stat st;
    return stat_of(f, &st) && S_ISDIR(st.st_mode);
}

bool same_special(const char *source, const char *dest)
{
    struct stat in, out;
    if (stat(source, &in) != 0 || stat(dest, &out) != 0) {
        return false;
    }
    if (S_ISFIFO(in.st_mode)) {
        return same_inode(in, out);
    }
    return S_ISBLK(in.st_mode) && S_ISBLK(out.st_mode) && in.st_rdev == out.st_rdev;
}

std::FILE *dest_open(const char *name, std::FILE *fin, const char **error)
{
    // From before the temporary exists until it is armed, a signal waits.
    hold_signals();
    std::FILE *f = nullptr;
    moved = true;
    for (int looks = 0; f == nullptr && moved && looks < 100; looks++) {
        moved = false;
        f = open_held(name, fin, error);
    }
    release_signals();
    return f;
}

bool dest_commit(std::FILE *f)
{
    const bool written = std::fflush(f) == 0 && !std::ferror(f);
    if (std::fclose(f) != 0 || !written) {
        return false;
    }
    if (armed == in_place) {
        hold_signals();
        armed = nothing;
        keep_set_id(keep_fd, old_file);
        close(keep_fd);
        release_signals();
        return true;
    }
    if (armed != temporary) {
        return true;
    }
    if (dest_before_rename != nullptr) {
        dest_before_rename();
    }
    taken = false;
    left_under_temp = false;
    bool done = replacing ? replace_old() : put_new();
    if (done) {
        // The temporary's name now holds the old file, or the temporary
        // itself once it has been copied in place, or nothing after a plain
        // rename. A failure to remove what it holds fails the run, with the
        // array in place.
        armed = nothing;
        done = !left_under_temp || unlinkat(dir_fd, temp_name, 0) == 0;
        close_directory();
    }
    release_signals();
    return done;
}

void dest_abandon()
{
    // A signal now would end the process half way through; the run ends
    // with the failure's status instead. Everything here is
    // async-signal-safe.
    sigset_t set = ending_set();
    sigprocmask(SIG_BLOCK, &set, nullptr);
    const int how = armed;
    armed = nothing;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (how == temporary) {
        unlinkat(dir_fd, temp_name, 0);
    } else if (how == in_place) {
        // Where even the emptying fails (an I/O error), the file keeps part
        // of the array; the run is failing or being ended already, and a
        // signal handler has no one to tell.
        const int emptied = ftruncate(keep_fd, 0);
        static_cast<void>(emptied);
    }
}

bool dest_taken()
{
    return taken;
}

bool same_target(std::FILE *a, std::FILE *b)
{
    struct stat x, y;
    return stat_of(a, &x) && stat_of(b, &y) && !S_ISCHR(x.st_mode) && same_inode(x, y);
}

bool absolute_path(const char *path, char *out, std::size_t size)
{
    const std::size_t n = std::strlen(path);
    if (path[0] == '/') {
        if (n >= size) {
            return false;
        }
        std::memcpy(out, path, n + 1);
        return true;
    }
    if (getcwd(out, size) == nullptr) {
        return false;
    }
    const std::size_t cwd = std::strlen(out);
    if (cwd + 1 + n >= size) {
        return false;
    }
    out[cwd] = '/';
    std::memcpy(out + cwd + 1, path, n + 1);
    return true;
}

bool make_parents(const char *path)
{
    static char dir[path_room];
    const std::size_t n = std::strlen(path);
    if (n >= sizeof dir) {
        return false;
    }
    std::memcpy(dir, path, n + 1);
    // Each folder from the top, skipping the root and empty names.
    for (char *p = dir + 1; *p != '\0'; p++) {
        if (*p != '/' || p[-1] == '/') {
            continue;
        }
        *p = '\0';
        const bool made = mkdir(dir, 0777) == 0 || errno == EEXIST;
        *p = '/';
        if (!made) {
            return false;
        }
    }
    return true;
}

file_id file_identity(const char *name)
{
    struct stat st;
    if (stat(name, &st) != 0) {
        return {0, 0, errno == ENOENT || errno == ENOTDIR ? 0 : 2, 0};
    }
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
            S_ISREG(st.st_mode) ? 1 : 2, static_cast<long long>(st.st_size)};
}

file_id stream_identity(std::FILE *f)
{
    struct stat st;
    if (!stat_of(f, &st)) {
        return {0, 0, 2, 0};
    }
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
            S_ISREG(st.st_mode) ? 1 : 2, static_cast<long long>(st.st_size)};
}

namespace
{

bool real_program(const char *path, char *out, std::size_t size)
{
    struct stat st;
    static char real[PATH_MAX];
    if (access(path, X_OK) != 0 || stat(path, &st) != 0 || !S_ISREG(st.st_mode) ||
        realpath(path, real) == nullptr || std::strlen(real) >= size) {
        return false;
    }
    std::strcpy(out, real);
    return true;
}

} // namespace

bool program_file(const char *word, int nth, char *out, std::size_t size)
{
    if (std::strchr(word, '/') != nullptr) {
        return nth == 0 && real_program(word, out, size);
    }
    const char *path = std::getenv("PATH");
    if (path == nullptr) {
        path = "/usr/bin:/bin";
    }
    static char candidate[path_room];
    for (const char *p = path;; p++) {
        const char *end = std::strchr(p, ':');
        const std::size_t len = end == nullptr ? std::strlen(p) : static_cast<std::size_t>(end - p);
        // An empty folder of the PATH is the working folder.
        const int n = std::snprintf(candidate, sizeof candidate, "%.*s%s%s", static_cast<int>(len),
                                    p, len == 0 ? "." : "", "/");
        if (n > 0 && static_cast<std::size_t>(n) + std::strlen(word) < sizeof candidate) {
            std::strcat(candidate, word);
            if (real_program(candidate, out, size) && nth-- == 0) {
                return true;
            }
        }
        if (end == nullptr) {
            return false;
        }
        p = end;
    }
}

bool command_output(const char *program, const char *args, char *out, std::size_t size)
{
    // The program's name goes to the shell in single quotes, each of its
    // own written as '\''.
    static char command[path_room * 4 + 256];
    std::size_t used = 0;
    auto add = [&](const char *s) {
        const std::size_t n = std::strlen(s);
        if (used + n < sizeof command) {
            std::memcpy(command + used, s, n + 1);
        }
        used += n;
    };
    add("'");
    for (const char *p = program; *p != '\0'; p++) {
        const char one[2] = {*p, '\0'};
        add(*p == '\'' ? "'\\''" : one);
    }
    add("' ");
    add(args);
    add(" 2>/dev/null");
    if (used >= sizeof command) {
        return false;
    }
    std::FILE *f = popen(command, "r");
    if (f == nullptr) {
        return false;
    }
    const std::size_t n = std::fread(out, 1, size, f);
    const bool read = !std::ferror(f) && n < size;
    const int status = pclose(f);
    if (!read || status != 0) {
        return false;
    }
    out[n] = '\0';
    if (n > 0 && out[n - 1] == '\n') {
        out[n - 1] = '\0';
    }
    return true;
}

bool hold_turn(const char *path)
{
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    take_turn(fd);
    return true;
}

bool prune_folder(const char *dir, bool (*keep)(const char *name))
{
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT;
    }
    DIR *d = fdopendir(fd);
    if (d == nullptr) {
        close(fd);
        return false;
    }
    bool all = true;
    while (const dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
            !keep(e->d_name) && unlinkat(fd, e->d_name, 0) != 0 && errno != ENOENT) {
            all = false;
        }
    }
    closedir(d);
    return all;
}
