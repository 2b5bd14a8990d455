/* A struct whose members are named like the embeds bytes and bytes_size:
   in C two pointers, in C++ two member functions. */
#ifndef MSVC_VIEW_H
#define MSVC_VIEW_H

#include <stddef.h>

#ifdef __cplusplus
struct view {
    const unsigned char *p;
    size_t n;
    const unsigned char *bytes() const { return p; }
    size_t bytes_size() const { return n; }
};
#else
struct view {
    const unsigned char *bytes;
    size_t bytes_size;
};
#endif

#endif
