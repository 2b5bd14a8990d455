#include "platform.h"

#include "messages.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

void (*dest_before_rename)() = nullptr;

namespace
{

HANDLE handle_of(std::FILE *f)
{
    const int fd = _fileno(f);
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// The 64-bit form, so that a file past 2 GiB still has a mode rather than
// an error.
bool mode_of(std::FILE *f, unsigned short *mode)
{
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) != 0) {
        return false;
    }
    *mode = st.st_mode;
    return true;
}

// _stat() gives st_ino 0 for every file here, so identity is the volume
// serial number and the file index of an open handle.
struct identity {
    DWORD volume;
    DWORD high;
    DWORD low;
};

// Where GetFileInformationByHandle() fails, as it does under Wine for the
// standard handles that it makes from the descriptors it was started with,
// the file's ID may still be there, with a volume serial number of 0 for
// one that cannot be told. Such a volume matches any other, which errs on
// the safe side only: a destination then counts as a standard stream's
// file (written in place, with the messages kept out of it) or as the
// source (refused).
bool identify(HANDLE h, identity *id)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (GetFileInformationByHandle(h, &info) != 0) {
        *id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
        return true;
    }
    FILE_ID_INFO file = {};
    if (GetFileInformationByHandleEx(h, FileIdInfo, &file, sizeof file) == 0) {
        return false;
    }
    // The first eight bytes of the ID are the file index.
    const BYTE *b = file.FileId.Identifier;
    const auto word = [b](int at) {
        return DWORD{b[at]} | DWORD{b[at + 1]} << 8 | DWORD{b[at + 2]} << 16 |
               DWORD{b[at + 3]} << 24;
    };
    *id = {static_cast<DWORD>(file.VolumeSerialNumber), word(4), word(0)};
    return true;
}

bool same_identity(const identity &a, const identity &b)
{
    return (a.volume == b.volume || a.volume == 0 || b.volume == 0) && a.high == b.high &&
           a.low == b.low;
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens what name itself is, a link rather than what it leads to, for its
// identity (access 0 asks for attributes only, so the file need not be
// writable) or, with DELETE, for its removal.
HANDLE open_entry(const wchar_t *name, DWORD access)
{
    return CreateFileW(name, access, share_all, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool identify_name(const wchar_t *name, identity *id)
{
    const HANDLE h = open_entry(name, 0);
    const bool known = identify(h, id);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    }
    return known;
}

// Names in UTF-16, as long as Windows allows (32767 characters and the
// terminator): the name as given, and the full names of the destination's
// file and of the temporary beside it, in the long form (\\?\C:\...) that
// every call here takes past MAX_PATH. Static, to allocate nothing; the
// console handler stops the main thread before it reads them.
constexpr DWORD name_room = 32768;
wchar_t given[name_room];
wchar_t full[name_room];
wchar_t dest_name[name_room];
constexpr char tag[] = ".hexloom-tmp-";
constexpr std::size_t tag_len = sizeof tag - 1;
constexpr std::size_t letters = 6;
wchar_t temp_name[name_room + tag_len + letters];

// In the code page that the C library's fopen() uses, so that the name
// means here what it means to the source's open.
bool widen(const char *name, wchar_t *out)
{
    const UINT page = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    return MultiByteToWideChar(page, 0, name, -1, out, static_cast<int>(name_room)) != 0;
}

// The full name of name in the long form: C:\... becomes \\?\C:\..., and
// \\server\share\... becomes \\?\UNC\server\share\...; a name in the long
// form already, or a device's (\\.\NUL), stays as it is.
bool long_form(const wchar_t *name, wchar_t *out)
{
    const DWORD n = GetFullPathNameW(name, name_room, full, nullptr);
    if (n == 0 || n >= name_room) {
        return false;
    }
    const bool unc = full[0] == L'\\' && full[1] == L'\\';
    const bool already = unc && (full[2] == L'?' || full[2] == L'.') && full[3] == L'\\';
    const wchar_t *prefix = already ? L"" : unc ? L"\\\\?\\UNC" : L"\\\\?\\";
    const wchar_t *rest = unc && !already ? full + 1 : full;
    std::size_t i = 0;
    while (*prefix != 0) {
        out[i++] = *prefix++;
    }
    while (*rest != 0 && i + 1 < name_room) {
        out[i++] = *rest++;
    }
    out[i] = 0;
    return *rest == 0;
}

// The name of the file itself: the final name of the open handle, its links
// followed, or where the system cannot tell it (some file systems; long
// names under Wine), the long form of the name as given. Either way the
// name is then checked against the file's identity.
bool own_name(HANDLE h)
{
    const DWORD n =
        GetFinalPathNameByHandleW(h, dest_name, name_room, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return (n != 0 && n < name_room) || long_form(given, dest_name);
}

// What dest_abandon() has to undo. The console handler reads these with
// the main thread stopped, so each is set before armed says that it counts.
enum armed_as : int { nothing, temporary, in_place };
std::atomic<int> armed{nothing};
// Set while a step must not be cut in half (the temporary made but not yet
// armed, the rename); the console handler lets the main thread finish it.
std::atomic<int> held{0};

// The temporary: its identity, and its handle and stream while they are
// open. The handle has DELETE access, so that it can be removed through it
// whatever its name; once it is closed, it is removed by its own name, if
// that still leads to it.
identity temp_id;
std::atomic<HANDLE> temp_handle{INVALID_HANDLE_VALUE};
std::FILE *temp_stream;
// The file that was opened, if the destination existed.
bool replacing;
identity old_id;

// A destination written in place: a handle of its own, so that the file
// can still be emptied after its stream is closed.
HANDLE keep = INVALID_HANDLE_VALUE;

HANDLE main_thread;

void remove_through(HANDLE h)
{
    FILE_DISPOSITION_INFO gone = {TRUE};
    SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
}

// Undoes the run with calls of the system alone, none of the C library's,
// whose locks a stopped main thread may hold: the temporary goes, or the
// file written in place is emptied through its own handle. No other name
// is ever removed.
void undo()
{
    const int how = armed.exchange(nothing);
    if (how == temporary) {
        const HANDLE h = temp_handle;
        if (h != INVALID_HANDLE_VALUE) {
            remove_through(h);
            return;
        }
        const HANDLE t = open_entry(temp_name, DELETE);
        identity now;
        if (identify(t, &now) && same_identity(now, temp_id)) {
            remove_through(t);
        }
        if (t != INVALID_HANDLE_VALUE) {
            CloseHandle(t);
        }
    } else if (how == in_place) {
        FILE_END_OF_FILE_INFO zero = {};
        SetFileInformationByHandle(keep, FileEndOfFileInfo, &zero, sizeof zero);
    }
}

// Stops the main thread; GetThreadContext() returns once it has stopped.
void stop_main_thread()
{
    SuspendThread(main_thread);
    static CONTEXT context;
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(main_thread, &context);
}

// Ctrl-C, Ctrl-Break, and the console window closing: the counterpart of
// the signals that end a run elsewhere. The handler runs on a thread of its
// own while main() goes on writing, so it stops the main thread first (and
// lets it finish a held step), undoes the run, and ends the process with
// the status that the default handler gives.
BOOL WINAPI on_console_event(DWORD)
{
    for (stop_main_thread(); held != 0; stop_main_thread()) {
        ResumeThread(main_thread);
        Sleep(1);
    }
    if (armed == nothing) {
        ResumeThread(main_thread);
        return FALSE;
    }
    undo();
    // Closed now, so that the temporary is gone before the process is.
    const HANDLE h = temp_handle.exchange(INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    }
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

// True if id is the file of standard input, output or error, which must
// keep being that file: `hexloom f out >> out`.
bool is_standard_stream(const identity &id)
{
    for (std::FILE *s : {stdin, stdout, stderr}) {
        identity other;
        const HANDLE h = handle_of(s);
        if (GetFileType(h) == FILE_TYPE_DISK && identify(h, &other) && same_identity(other, id)) {
            return true;
        }
    }
    return false;
}

// True if writing to the open destination out would destroy what in
// reads: the same file on disk, by identity rather than by name, so that
// links and other spellings count. Devices such as NUL may be on both
// sides. Where the identity of two files cannot be told, they count as the
// same.
bool is_source(std::FILE *in, HANDLE out)
{
    const HANDLE h = handle_of(in);
    if (GetFileType(h) != FILE_TYPE_DISK || GetFileType(out) != FILE_TYPE_DISK) {
        return false;
    }
    identity a, b;
    return !identify(h, &a) || !identify(out, &b) || same_identity(a, b);
}

// True if name is the file open as f. It only words the refusal of a
// destination that cannot be opened, which may be the source itself.
bool names_file(const wchar_t *name, std::FILE *f)
{
    const HANDLE h = CreateFileW(name, 0, share_all, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    identity a, b;
    const bool same = GetFileType(handle_of(f)) == FILE_TYPE_DISK && identify(h, &a) &&
                      identify(handle_of(f), &b) && same_identity(a, b);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    }
    return same;
}

// A stream over the handle h, which it then owns. On failure the run is
// undone and h closed.
std::FILE *stream_of(HANDLE h, const char **error)
{
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_WRONLY | _O_BINARY);
    std::FILE *f = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (f == nullptr) {
        undo();
        temp_handle = INVALID_HANDLE_VALUE;
        if (fd >= 0) {
            _close(fd);
        } else {
            CloseHandle(h);
        }
        *error = msg_open_output;
    }
    return f;
}

// Writes in place to the open destination h: a file on disk is emptied
// first, unless it already is, and is emptied again by dest_abandon()
// through a handle of its own. Devices and consoles are written as they
// are.
std::FILE *write_in_place(HANDLE h, const char **error)
{
    LARGE_INTEGER size = {};
    if (GetFileType(h) == FILE_TYPE_DISK) {
        FILE_END_OF_FILE_INFO zero = {};
        if (DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &keep, 0, FALSE,
                            DUPLICATE_SAME_ACCESS) == 0 ||
            GetFileSizeEx(h, &size) == 0 ||
            (size.QuadPart != 0 &&
             SetFileInformationByHandle(h, FileEndOfFileInfo, &zero, sizeof zero) == 0)) {
            CloseHandle(h);
            *error = msg_open_output;
            return nullptr;
        }
        armed = in_place;
    }
    return stream_of(h, error);
}

// Creates the temporary beside dest_name under a name that says what it
// is: the destination's name, then ".hexloom-tmp-" and six letters or
// digits. INVALID_HANDLE_VALUE with the error set on failure, and
// ERROR_FILENAME_EXCED_RANGE where the name would not fit.
HANDLE create_temporary()
{
    std::size_t n = 0;
    std::size_t base = 0;
    for (; dest_name[n] != 0; n++) {
        if (dest_name[n] == L'\\' || dest_name[n] == L'/') {
            base = n + 1;
        }
    }
    // NTFS and the others take 255 characters in one part of a name.
    if (n == base || n - base + tag_len + letters > 255 || n + tag_len + letters >= name_room) {
        SetLastError(n == base ? ERROR_INVALID_NAME : ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    for (std::size_t i = 0; i < n; i++) {
        temp_name[i] = dest_name[i];
    }
    for (std::size_t i = 0; i < tag_len; i++) {
        temp_name[n + i] = static_cast<wchar_t>(tag[i]);
    }
    wchar_t *random = temp_name + n + tag_len;
    random[letters] = 0;
    constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    auto seed = static_cast<unsigned long long>(now.QuadPart) ^
                (static_cast<unsigned long long>(GetCurrentProcessId()) << 32);
    for (int tries = 0; tries < 100; tries++) {
        for (std::size_t i = 0; i < letters; i++) {
            // A step of a linear congruential generator; the names need only
            // differ, and CREATE_NEW settles any clash. One case of letters
            // only, since most Windows file systems ignore case.
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            random[i] = static_cast<wchar_t>(alphabet[(seed >> 33) % (sizeof alphabet - 1)]);
        }
        // Shared for removal only: no other program opens the temporary
        // while it is written, whatever the directory's inherited ACL lets
        // others do, so that no one reads the new contents of a file whose
        // own ACL would not let them. ReplaceFileW() gives it the old file's
        // ACL only once it is complete and closed.
        const HANDLE h = CreateFileW(temp_name, GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return h;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// Writes to a temporary beside the destination: a new one if the
// destination does not exist (h is INVALID_HANDLE_VALUE), or one for the
// open file h.
std::FILE *write_beside(HANDLE h, const char **error)
{
    held = 1;
    const HANDLE t = create_temporary();
    if (t == INVALID_HANDLE_VALUE) {
        held = 0;
        const DWORD why = GetLastError();
        // Where no temporary can be made beside an existing file (a
        // directory that the caller may not write to, a name too long for
        // it), the file itself is written. A new one is created in place
        // where only its name is too long, and refused otherwise.
        if (h != INVALID_HANDLE_VALUE &&
            (why == ERROR_ACCESS_DENIED || why == ERROR_FILENAME_EXCED_RANGE)) {
            return write_in_place(h, error);
        }
        if (h == INVALID_HANDLE_VALUE && why == ERROR_FILENAME_EXCED_RANGE) {
            const HANDLE created = CreateFileW(dest_name, GENERIC_WRITE, share_all, nullptr,
                                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (created != INVALID_HANDLE_VALUE) {
                return write_in_place(created, error);
            }
        }
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
        *error = msg_open_output;
        return nullptr;
    }
    temp_handle = t;
    const bool known = identify(t, &temp_id);
    replacing = h != INVALID_HANDLE_VALUE;
    if (known && (!replacing || identify(h, &old_id))) {
        armed = temporary;
    }
    held = 0;
    if (replacing) {
        // Nothing of this run may hold the destination open when it is
        // replaced.
        CloseHandle(h);
    }
    if (armed != temporary) {
        remove_through(t);
        CloseHandle(t);
        temp_handle = INVALID_HANDLE_VALUE;
        *error = msg_open_output;
        return nullptr;
    }
    temp_stream = stream_of(t, error);
    return temp_stream;
}

// Opens name for writing as it is, neither created nor emptied. The
// sharing lets others read, write and rename it meanwhile, as the C
// library's own open would, and rename it too.
HANDLE open_existing(const wchar_t *name)
{
    return CreateFileW(name, GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A new destination: written beside its name and put in place, unless the
// name is a symbolic link that leads nowhere, which is written through, in
// place, so that the link never becomes a file.
std::FILE *open_new(const char **error)
{
    const DWORD attributes = GetFileAttributesW(dest_name);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        const HANDLE h = CreateFileW(dest_name, GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        return h == INVALID_HANDLE_VALUE ? nullptr : write_in_place(h, error);
    }
    return write_beside(INVALID_HANDLE_VALUE, error);
}

// Set where put_in_place() found the destination's name taken by another
// file: dest_taken() tells.
bool taken;

// Puts the complete temporary in the destination's place, so that nothing
// is replaced that was not opened: a new destination only where its name
// is still free (MoveFileExW() without MOVEFILE_REPLACE_EXISTING), an
// existing one only if its name still leads to the file that was opened,
// checked just before ReplaceFileW(), which leaves a window of a few
// instructions. ReplaceFileW() gives the new file the old one's attributes
// and security descriptor.
bool put_in_place()
{
    if (!replacing) {
        if (MoveFileExW(temp_name, dest_name, 0) != 0) {
            return true;
        }
        const DWORD e = GetLastError();
        taken = e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS;
        return false;
    }
    identity now;
    if (!identify_name(dest_name, &now) || !same_identity(now, old_id)) {
        taken = true;
        return false;
    }
    if (ReplaceFileW(dest_name, temp_name, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr) != 0) {
        return true;
    }
    if (GetLastError() != ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
        return false;
    }
    // Without a backup name, this failure may have removed the old file and
    // left the temporary under its own name: the new array can still go in
    // its place, and where even that fails with the name empty, it stays
    // where it is rather than leave nothing at all.
    if (MoveFileExW(temp_name, dest_name, 0) != 0) {
        return true;
    }
    if (GetFileAttributesW(dest_name) == INVALID_FILE_ATTRIBUTES &&
        GetLastError() == ERROR_FILE_NOT_FOUND) {
        armed = nothing;
    }
    return false;
}

} // namespace

void prepare_process()
{
    // A standard descriptor that the caller left closed gets NUL, opened in
    // the mode opposite to the stream's use, so that nothing else is given
    // that descriptor and using it fails as the closed one would.
    for (int fd = 0; fd <= 2; fd++) {
        if (_get_osfhandle(fd) == -1) {
            const int got = _open("NUL", fd == 0 ? _O_WRONLY : _O_RDONLY);
            if (got >= 0 && got != fd) {
                _dup2(got, fd);
                _close(got);
            }
        }
    }
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool is_directory(std::FILE *f)
{
    unsigned short mode;
    return mode_of(f, &mode) && (mode & _S_IFMT) == _S_IFDIR;
}

bool same_special(const char *, const char *)
{
    // Named pipes and block devices are not files that fopen reaches here.
    return false;
}

std::FILE *dest_open(const char *name, std::FILE *fin, const char **error)
{
    *error = msg_open_output;
    if (!widen(name, given)) {
        return nullptr;
    }
    // The name as given first, as the C library's open takes it, so that a
    // device (NUL, CON, CONOUT$) is what it names; then in the long form,
    // for a name past MAX_PATH.
    const bool has_long_form = long_form(given, dest_name);
    HANDLE h = open_existing(given);
    if (h == INVALID_HANDLE_VALUE && has_long_form) {
        h = open_existing(dest_name);
    }
    if (h == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND && has_long_form) {
            return open_new(error);
        }
        if (names_file(given, fin) || (has_long_form && names_file(dest_name, fin))) {
            *error = msg_same;
        }
        return nullptr;
    }
    if (is_source(fin, h)) {
        CloseHandle(h);
        *error = msg_same;
        return nullptr;
    }
    // Devices and consoles are written as they are.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || GetFileInformationByHandle(h, &info) == 0) {
        return write_in_place(h, error);
    }
    // The name of the file itself, checked against the file that was
    // opened; where it cannot be told, the file is written where it is.
    const identity id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    identity named;
    if (!own_name(h) || !identify_name(dest_name, &named) || !same_identity(named, id)) {
        return write_in_place(h, error);
    }
    // A standard stream's file must stay that file, and hard links must
    // keep sharing one.
    if (is_standard_stream(id) || info.nNumberOfLinks > 1) {
        return write_in_place(h, error);
    }
    return write_beside(h, error);
}

bool dest_commit(std::FILE *f)
{
    const bool written = std::fflush(f) == 0 && !std::ferror(f);
    // The handle goes with the stream; from here the temporary is removed
    // by its name.
    temp_handle = INVALID_HANDLE_VALUE;
    temp_stream = nullptr;
    if (std::fclose(f) != 0 || !written) {
        return false;
    }
    if (armed == in_place) {
        armed = nothing;
        CloseHandle(keep);
        return true;
    }
    if (armed != temporary) {
        return true;
    }
    if (dest_before_rename != nullptr) {
        dest_before_rename();
    }
    // The console handler would find the names half way.
    held = 1;
    taken = false;
    const bool placed = put_in_place();
    if (placed) {
        armed = nothing;
    }
    held = 0;
    return placed;
}

void dest_abandon()
{
    undo();
    // Closed here, so that the temporary, marked for removal, is gone
    // before the process is; exit() then no longer finds the stream among
    // the open ones. The console handler does its own closing.
    std::FILE *f = temp_stream;
    temp_stream = nullptr;
    if (f != nullptr) {
        temp_handle = INVALID_HANDLE_VALUE;
        std::fclose(f);
    }
}

bool dest_taken()
{
    return taken;
}

bool same_target(std::FILE *a, std::FILE *b)
{
    identity x, y;
    return GetFileType(handle_of(a)) != FILE_TYPE_CHAR && identify(handle_of(a), &x) &&
           identify(handle_of(b), &y) && same_identity(x, y);
}

bool absolute_path(const char *path, char *out, std::size_t size)
{
    if (!widen(path, given)) {
        return false;
    }
    const DWORD n = GetFullPathNameW(given, name_room, full, nullptr);
    const UINT page = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    if (n == 0 || n >= name_room ||
        WideCharToMultiByte(page, 0, full, -1, out, static_cast<int>(size), nullptr, nullptr) ==
            0) {
        return false;
    }
    for (char *p = out; *p != '\0'; p++) {
        if (*p == '\\') {
            *p = '/';
        }
    }
    return true;
}

bool make_parents(const char *path)
{
    if (!widen(path, given)) {
        return false;
    }
    // Each folder from the top, after a drive's root or a share's name.
    for (wchar_t *p = given + 1; *p != L'\0'; p++) {
        if ((*p != L'/' && *p != L'\\') || p[-1] == L':' || p[-1] == L'/' || p[-1] == L'\\') {
            continue;
        }
        const wchar_t sep = *p;
        *p = L'\0';
        const DWORD attributes = GetFileAttributesW(given);
        const bool made = (attributes != INVALID_FILE_ATTRIBUTES &&
                           (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) ||
                          CreateDirectoryW(given, nullptr) != 0;
        *p = sep;
        if (!made) {
            return false;
        }
    }
    return true;
}

namespace
{

file_id id_of(HANDLE h)
{
    identity id;
    if (!identify(h, &id)) {
        return {0, 0, 2, 0};
    }
    const bool regular = GetFileType(h) == FILE_TYPE_DISK &&
                         (GetFileAttributesW(given) & FILE_ATTRIBUTE_DIRECTORY) == 0;
    LARGE_INTEGER size = {};
    GetFileSizeEx(h, &size);
    return {id.volume, static_cast<unsigned long long>(id.high) << 32 | id.low, regular ? 1 : 2,
            static_cast<long long>(size.QuadPart)};
}

} // namespace

file_id file_identity(const char *name)
{
    if (!widen(name, given)) {
        return {0, 0, 2, 0};
    }
    const HANDLE h = CreateFileW(given, 0, share_all, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return {0, 0, e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? 0 : 2, 0};
    }
    const file_id id = id_of(h);
    CloseHandle(h);
    return id;
}

file_id stream_identity(std::FILE *f)
{
    identity id;
    const HANDLE h = handle_of(f);
    if (!identify(h, &id)) {
        return {0, 0, 2, 0};
    }
    LARGE_INTEGER size = {};
    GetFileSizeEx(h, &size);
    return {id.volume, static_cast<unsigned long long>(id.high) << 32 | id.low,
            GetFileType(h) == FILE_TYPE_DISK ? 1 : 2, static_cast<long long>(size.QuadPart)};
}

bool hold_turn(const char *path)
{
    if (!widen(path, given)) {
        return false;
    }
    // Opened by the caller with no sharing of writes, its lock is taken
    // by waiting for the whole file, held until the process ends.
    const HANDLE h = CreateFileW(given, GENERIC_READ | GENERIC_WRITE, share_all, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    OVERLAPPED at = {};
    LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at);
    return true;
}

bool program_file(const char *word, int nth, char *out, std::size_t size)
{
    // The folders of the PATH, apart by ;, each tried with the name as it
    // is and with .exe, as the command processor finds a program.
    static char candidate[4096];
    const bool named = std::strpbrk(word, "/\\:") != nullptr;
    const char *path = named ? "" : std::getenv("PATH");
    if (path == nullptr) {
        return false;
    }
    for (const char *p = path;; p++) {
        const char *end = std::strchr(p, ';');
        const int len =
            end == nullptr ? static_cast<int>(std::strlen(p)) : static_cast<int>(end - p);
        for (const char *ext : {"", ".exe"}) {
            const int n =
                named ? std::snprintf(candidate, sizeof candidate, "%s%s", word, ext)
                      : std::snprintf(candidate, sizeof candidate, "%.*s/%s%s", len, p, word, ext);
            if (n <= 0 || static_cast<std::size_t>(n) >= sizeof candidate ||
                !widen(candidate, given)) {
                continue;
            }
            const DWORD attributes = GetFileAttributesW(given);
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && nth-- == 0) {
                return absolute_path(candidate, out, size);
            }
        }
        if (end == nullptr || named) {
            return false;
        }
        p = end;
    }
}

bool command_output(const char *program, const char *args, char *out, std::size_t size)
{
    static char command[8192];
    const int n = std::snprintf(command, sizeof command, "\"\"%s\" %s 2>NUL\"", program, args);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof command) {
        return false;
    }
    std::FILE *f = _popen(command, "rb");
    if (f == nullptr) {
        return false;
    }
    const std::size_t got = std::fread(out, 1, size, f);
    const bool read = !std::ferror(f) && got < size;
    if (_pclose(f) != 0 || !read) {
        return false;
    }
    out[got] = '\0';
    for (std::size_t end = got; end > 0 && (out[end - 1] == '\n' || out[end - 1] == '\r');) {
        out[--end] = '\0';
    }
    return true;
}

bool prune_folder(const char *dir, bool (*keep)(const char *name))
{
    static char pattern[4096];
    const int n = std::snprintf(pattern, sizeof pattern, "%s/*", dir);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof pattern) {
        return false;
    }
    WIN32_FIND_DATAA found;
    const HANDLE h = FindFirstFileA(pattern, &found);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }
    bool all = true;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !keep(found.cFileName)) {
            std::snprintf(pattern, sizeof pattern, "%s/%s", dir, found.cFileName);
            all = (DeleteFileA(pattern) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND) && all;
        }
    } while (FindNextFileA(h, &found) != 0);
    FindClose(h);
    return all;
}
