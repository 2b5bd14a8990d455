// The array source writer: turns the bytes of an open stream into the text
// of a C `unsigned char bin_data[]` definition on another open stream.
//
// The three calls are made in order: header, bytes, trailer. They report
// failure only through the streams' own error indicators, so the caller
// checks ferror() on both streams (and the result of fclose) afterwards.
#ifndef HEXLOOM_ARRAY_WRITER_H
#define HEXLOOM_ARRAY_WRITER_H

#include <cstdint>
#include <cstdio>

// Writes "\t unsigned char bin_data[] = {" with no line end after the brace:
// the first item's line break supplies it.
void emit_header(std::FILE *fout);

// Reads fin to its end a block at a time and writes one "'\xNN', " item per
// byte, with "\r\n\t\t" before every sixth item starting with the first.
// The text goes to fout in writes of one chunk that end on multiples of the
// chunk in fout's position (where it has one), so fout needs no buffer of
// its own; block and chunk are set in array_writer.cpp. Stops early at the
// first failed write, and at a failed read, which fread reports like the end
// of the data. Returns the number of bytes read.
std::int64_t emit_bytes(std::FILE *fin, std::FILE *fout);

// Writes "\n\t};\n".
void emit_trailer(std::FILE *fout);

#endif
