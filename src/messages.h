// Every message the command prints, spelled once, so that the driver and the
// platform unit name them rather than repeat their words. Each failure
// message is a whole line; the summary is a format for its one count.
#ifndef HEXLOOM_MESSAGES_H
#define HEXLOOM_MESSAGES_H

#include <cinttypes>

constexpr char msg_usage[] = "hexloom source dest\n";
constexpr char msg_open_input[] = "Error opening input file.\n";
constexpr char msg_open_output[] = "Error opening output file.\n";
constexpr char msg_read[] = "Error reading input file.\n";
constexpr char msg_write[] = "Error writing output file.\n";
constexpr char msg_stdout[] = "Error writing standard output.\n";
constexpr char msg_same[] = "Input and output are the same file.\n";
constexpr char msg_progress[] = "hexloom converting...\n";
// PRId64 rather than %ld, which is 32 bits on Windows.
constexpr char msg_summary[] = "\nTotal bytes processed: %" PRId64 "\n";

#endif
