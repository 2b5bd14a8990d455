/* The type of the rows of every file table that hexloom-embed writes,
   shipped with hexloom and defined once for all the tables that a unit
   includes. */
#ifndef HEXLOOM_FILE_H
#define HEXLOOM_FILE_H

#include "hexloom_embed.h"

/* A file of a table: its path relative to the table's base, with / between
   names; its bytes, followed by a 0 that size does not count; its size
   before compression and how it is stored: flags holds HEXLOOM_FILE_GZIP
   where the bytes are the file's gzip stream (original_size is then its
   size once inflated), and is 0 where they are the file as it is. */
struct hexloom_file {
    const HEXLOOM_ROM_ char *path;
    const HEXLOOM_ROM_ unsigned char *data;
    size_t size;
    size_t original_size;
    unsigned flags;
};

#define HEXLOOM_FILE_GZIP 1u

/* How a table's search reads a row's path and its bytes: as any data, or
   on AVR without __flash (avr-g++, ISO C) through avr-libc's reads of
   program memory. */
#if HEXLOOM_ROM_READS_
#define HEXLOOM_PATH_OF_(row) ((row)->path)
#define HEXLOOM_CHAR_AT_(p) (*(p))
#else
#include <avr/pgmspace.h>
#define HEXLOOM_PATH_OF_(row) ((const char *)pgm_read_ptr(&(row)->path))
#define HEXLOOM_CHAR_AT_(p) ((char)pgm_read_byte(p))
#endif

#endif
