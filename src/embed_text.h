// The text of the files that hexloom-embed writes: a unit that defines the
// arrays of some files, the header of an embed, and a table's unit and
// header. Every file is made from the templates of embed_text.cpp, one per
// kind of file and one piece per way of compiling an array, so that each
// rule of the generated code is written once, whatever build system asks.
#ifndef HEXLOOM_EMBED_TEXT_H
#define HEXLOOM_EMBED_TEXT_H

#include <cstdint>
#include <cstdio>

// How an array's bytes reach the object. assembler: .incbin in a top-level
// __asm__; directive: C23 #embed in the initialiser; fragment: the bytes
// as C text in the unit itself; coff_*: no unit to compile, but the COFF
// object itself, for that machine (embed_coff.cpp); automatic: one of the
// others, chosen by hexloom-embed before it writes the unit, never by the
// unit's compile.
enum class method { automatic, assembler, directive, fragment, coff_x86, coff_x64, coff_arm64 };

// One file's array. An embed's array has a C name and a size of its own; a
// table's has only its link name, and the table holds its path and size.
struct array {
    const char *file;        // the file to read, as given
    const char *path;        // a table's: its path in the table; an embed's: the file's name
    const char *name;        // an embed's C name; null for a table's file
    const char *blob;        // the assembler's: the absolute path of its content-addressed copy
    char link[320];          // the link name of the data
    char size_link[320];     // an embed's: the link name of its size
    char original_link[320]; // a compressed embed's: the link name of its size before
    std::int64_t size;       // the file's length, measured
    std::int64_t original;   // a gzip stream's size once inflated, modulo 2^32 as gzip keeps it
    char digest[65];         // the SHA-256 of its bytes
    method how;
    unsigned long align; // 0: none
    bool nul;            // an embed's array ends in one more 0; a table's always does
    const char *section; // null: the object format's read-only data
    bool gzip;           // the file is a gzip stream
    const char *include; // an embed's header, as the unit includes it
};

// What a unit or header is made of and from.
struct unit_spec {
    bool hidden;            // the symbols stay inside the module
    const char *table;      // the table's C name; null for an embed
    const char *table_link; // the link names of the table's symbols
    const char *count_link;
    const char *find_link;
    const char *include; // a table's header as the unit includes it
    const char *key;     // the digest of every byte that the unit embeds
    array *arrays;       // the arrays that the unit defines
    std::size_t count;
    array *rows; // a table's files, in the order of its rows; null: none
    std::size_t row_count;
    const char *section; // a table's rows, paths and count: null for read-only data
};

// Where a text goes: a file, a digest of the text, or both. Writes to the
// file are checked by the caller, through ferror().
struct sha256;
struct sink {
    std::FILE *file;
    sha256 *hash;
};
void put(sink *out, const char *s, std::size_t n);
void put(sink *out, const char *s);

// Each writes its whole text to out, reading the fragment's bytes from the
// files as it goes; false if a file could not be read. Writes to out are
// checked by the caller, through ferror().
bool write_unit(sink *out, const unit_spec *u);
void write_embed_header(sink *out, const array *a, bool hidden);
void write_table_header(sink *out, const unit_spec *u);
void write_file_type_header(sink *out);

// Whether the array is in a COFF object rather than a unit; and that
// object, of the unit's arrays, all of the same machine and none of them
// a table's rows, written to out. False if a file could not be read.
bool in_coff(const array &a);
bool write_coff(sink *out, const unit_spec *u);

// The C string literal, quotes included, that holds the bytes of text in
// every C and C++ compiler: \ and " escaped, ? as \? so that no trigraph
// forms, and other bytes outside 0x20 to 0x7e as three-digit octal escapes,
// which end where they must. Returns false if it would not fit in size.
bool c_literal(const char *text, char *out, std::size_t size);

// The assembler's string, quotes included, that names the file at path to
// .incbin, written as a C string literal as c_literal() does: every byte
// but letters, digits and / . _ + - : is an octal escape of the assembler.
bool incbin_literal(const char *path, char *out, std::size_t size);

#endif
