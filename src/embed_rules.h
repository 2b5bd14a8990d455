// The rules of the code that hexloom-embed writes, from embed_rules.def,
// the one table of them that the CMake functions read too.
#ifndef HEXLOOM_EMBED_RULES_H
#define HEXLOOM_EMBED_RULES_H

#include <cstddef>

// Why name cannot name an embed or a table, as the end of a sentence that
// starts with the name, or null where it can.
const char *name_refusal(const char *name);

// True if the section's name holds only the bytes that the assembler and
// the compiler take in it.
bool section_name_ok(const char *section);

// The largest alignment of an object format: its name, the preprocessor's
// test for it, and the alignment.
struct align_max {
    const char *format;
    const char *test;
    unsigned long most;
};
extern const align_max align_limits[];
extern const std::size_t align_limit_count;
// The largest of them all.
unsigned long align_most();

// True if #embed <...> can write the file's name.
bool directive_names(const char *name);

// Sets out to the name of the program whose file is file (a path): the
// file's name without .exe, a distribution's suffix and a version.
void program_name(const char *file, char *out, std::size_t size);

// True if a program's name (alone or after a target's prefix and a dash) is
// that of a compiler that compiles where it is run, or of a cache that runs
// the compiler here.
bool local_compiler(const char *name);
bool local_cache(const char *name);

#endif
