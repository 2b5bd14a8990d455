#include "platform.h"

#include <sys/stat.h>

namespace
{

bool stat_of(std::FILE *f, struct stat *st)
{
    return fstat(fileno(f), st) == 0;
}

} // namespace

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

bool same_file(std::FILE *f, const char *name)
{
    struct stat in, out;
    // stat(), not lstat(): a symbolic link to the source is the source.
    if (!stat_of(f, &in) || stat(name, &out) != 0) {
        return false;
    }
    return S_ISREG(in.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}
