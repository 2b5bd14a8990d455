#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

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

bool identify(HANDLE h, identity *id)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || GetFileInformationByHandle(h, &info) == 0) {
        return false;
    }
    *id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

bool same_identity(const identity &a, const identity &b)
{
    return a.volume == b.volume && a.high == b.high && a.low == b.low;
}

// The armed destination. The console handler runs on a thread of its own;
// it stops the main thread before it reads these.
HANDLE doomed = INVALID_HANDLE_VALUE;
std::FILE *doomed_stream;
identity doomed_id;
const char *doomed_name;
HANDLE main_thread;

// The name in its long form (\\?\C:\...), so that a name past MAX_PATH,
// which fopen takes, can be removed too. Static, to allocate nothing; the
// handler stops the main thread before it uses them.
wchar_t wide_name[32768];
wchar_t full_name[32768];
wchar_t long_name[32768 + 8];

bool to_long_name(const char *name)
{
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide_name, 32768) == 0) {
        return false;
    }
    const DWORD n = GetFullPathNameW(wide_name, 32768, full_name, nullptr);
    if (n == 0 || n >= 32768) {
        return false;
    }
    // C:\... becomes \\?\C:\..., and \\server\share\... becomes
    // \\?\UNC\server\share\...; a name in the long form already stays.
    const bool unc = full_name[0] == L'\\' && full_name[1] == L'\\';
    const bool already = unc && full_name[2] == L'?';
    const wchar_t *prefix = already ? L"" : unc ? L"\\\\?\\UNC" : L"\\\\?\\";
    const wchar_t *rest = unc && !already ? full_name + 1 : full_name;
    wchar_t *p = long_name;
    while (*prefix != 0) {
        *p++ = *prefix++;
    }
    while ((*p++ = *rest++) != 0) {
    }
    return true;
}

// Removes name if it is the armed file itself, not a link that leads to
// it. The file is closed by then: Windows cannot remove an open file.
void remove_if_doomed(const char *name)
{
    if (name == nullptr || !to_long_name(name)) {
        return;
    }
    HANDLE h = CreateFileW(
        long_name, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    identity id;
    if (identify(h, &id) && same_identity(id, doomed_id)) {
        FILE_DISPOSITION_INFO gone = {TRUE};
        SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    }
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    }
}

// Empties the armed file through its handle, so that whatever the name, and
// even where removal fails, it holds no part of an array.
void empty_doomed()
{
    LARGE_INTEGER zero = {};
    if (doomed != INVALID_HANDLE_VALUE && SetFilePointerEx(doomed, zero, nullptr, FILE_BEGIN)) {
        SetEndOfFile(doomed);
    }
}

// Ctrl-C, Ctrl-Break, and the console window closing. The handler runs on a
// thread of its own while main() goes on writing, so it stops the main
// thread first, empties the file and removes it, and ends the process with
// the status that the default handler gives, without running anything of
// the C library, whose locks the stopped thread may hold.
BOOL WINAPI on_console_event(DWORD event)
{
    (void)event;
    SuspendThread(main_thread);
    if (doomed == INVALID_HANDLE_VALUE) {
        ResumeThread(main_thread);
        return FALSE;
    }
    empty_doomed();
    CloseHandle(doomed);
    remove_if_doomed(doomed_name);
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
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

bool is_regular(std::FILE *f)
{
    unsigned short mode;
    return mode_of(f, &mode) && (mode & _S_IFMT) == _S_IFREG;
}

bool same_special(const char *, const char *)
{
    // Named pipes and block devices are not files that fopen reaches here.
    return false;
}

std::FILE *open_unemptied(const char *name)
{
    // The flags, sharing and mode of fopen(name, "wb"), less _O_TRUNC, and
    // through the same C library call, so that any name fopen takes, long
    // ones included, is opened here too.
    int fd = -1;
    if (_sopen_s(&fd, name, _O_WRONLY | _O_CREAT | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE) !=
        0) {
        return nullptr;
    }
    std::FILE *f = _fdopen(fd, "wb");
    if (f == nullptr) {
        _close(fd);
    }
    return f;
}

bool same_file(std::FILE *in, std::FILE *out)
{
    if (!is_regular(in) || !is_regular(out)) {
        return false;
    }
    // Both are files on disk: where their identity cannot be told, refuse
    // rather than risk emptying the source.
    identity a, b;
    if (!identify(handle_of(in), &a) || !identify(handle_of(out), &b)) {
        return true;
    }
    return same_identity(a, b);
}

void release_signals()
{
    // The console handler needs nothing held: it stops the main thread
    // before it looks at the armed destination.
}

bool names_file(const char *name, std::FILE *f)
{
    // Access 0 asks for attributes only, so this works on files that cannot
    // be written.
    HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    identity a, b;
    const bool same =
        is_regular(f) && identify(h, &a) && identify(handle_of(f), &b) && same_identity(a, b);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    }
    return same;
}

bool same_target(std::FILE *a, std::FILE *b)
{
    identity x, y;
    return GetFileType(handle_of(a)) != FILE_TYPE_CHAR && identify(handle_of(a), &x) &&
           identify(handle_of(b), &y) && same_identity(x, y);
}

bool empty_file(std::FILE *f)
{
    return _chsize_s(_fileno(f), 0) == 0;
}

void arm_discard(std::FILE *f, const char *name)
{
    const HANDLE h = handle_of(f);
    if (!identify(h, &doomed_id)) {
        return;
    }
    doomed_name = name;
    doomed_stream = f;
    doomed = h;
}

void disarm_signals()
{
    doomed = INVALID_HANDLE_VALUE;
    doomed_stream = nullptr;
}

void disarm_discard()
{
    disarm_signals();
    doomed_name = nullptr;
}

void discard_dest()
{
    if (doomed_name == nullptr) {
        return;
    }
    empty_doomed();
    std::FILE *f = doomed_stream;
    disarm_signals();
    if (f != nullptr) {
        // Closed here, since Windows cannot remove an open file; exit()
        // then no longer finds it among the open streams.
        std::fclose(f);
    }
    remove_if_doomed(doomed_name);
    doomed_name = nullptr;
}
