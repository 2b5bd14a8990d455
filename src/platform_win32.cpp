#include "platform.h"

#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace
{

bool mode_of(std::FILE *f, unsigned short *mode)
{
    struct _stat st;
    if (_fstat(_fileno(f), &st) != 0) {
        return false;
    }
    *mode = st.st_mode;
    return true;
}

bool identity(HANDLE h, BY_HANDLE_FILE_INFORMATION *info)
{
    return h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, info) != 0;
}

} // namespace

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

bool same_file(std::FILE *f, const char *name)
{
    // _stat() gives st_ino 0 for every file here, so identity is the volume
    // serial number and the file index of two open handles.
    BY_HANDLE_FILE_INFORMATION in, out;
    if (!is_regular(f) || !identity(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))), &in)) {
        return false;
    }
    // Access 0 asks for attributes only, so this works on files that cannot
    // be read and does not disturb the source that is already open.
    HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    bool got = identity(h, &out);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    }
    return got && in.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
           in.nFileIndexHigh == out.nFileIndexHigh && in.nFileIndexLow == out.nFileIndexLow;
}
