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

// Writes header (array_text.h), which has no line end after the brace: the
// first item's line break supplies it.
void emit_header(std::FILE *fout);

// Reads fin to its end, block bytes at a time, and writes one item_text()
// per byte, with linebreak before every per_line-th item starting with the
// first (array_text.h). The text goes to fout in writes of chunk bytes that
// end on multiples of chunk in fout's position (where it has one), so fout
// needs no buffer of its own; block and chunk are the writer's own, in
// array_writer.cpp. Stops early at the first failed write, and at a failed
// read, which fread reports like the end of the data. Returns the number
// of bytes read.
std::int64_t emit_bytes(std::FILE *fin, std::FILE *fout);

// Writes trailer (array_text.h).
void emit_trailer(std::FILE *fout);

#endif
