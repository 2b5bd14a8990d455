# Builds the consumer program (tests/consumer/) against a fresh install with
# each way of embedding that the machine's compilers take, and checks what
# it hands back: bytes, sizes, alignment, the final 0s and read-only
# symbols. Then edits an input and checks the rebuild, with Ninja and with
# Unix Makefiles.
#
#   cmake -DSET=native|cross -DHEXLOOM_BUILD=<build tree> -DHEXLOOM_SOURCE=<source tree>
#         -DWORK=<scratch dir> -DCC=<cc> -DCXX=<c++> -DCLANG19=<clang-19 or empty>
#         -DNINJA=<ninja or empty> -DWINEPREFIX=<Wine prefix> -P method_test.cmake
#
# native: every method with the given compilers and with clang 19 (the only
#         one here with #embed), strict C and C++ flags, -flto and
#         --gc-sections, a METHOD keyword that wins over the cache variable,
#         hidden embeds of a shared library, a static library under LTO, a
#         wrapper in the compiler's place that nothing knows, and the
#         refusals.
# cross:  ASSEMBLER in an aarch64 build (run under qemu), Cortex-M firmware
#         (not run) and MinGW builds for x86-64 and i686 (run under Wine).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
run("${CMAKE_COMMAND}" --install "${HEXLOOM_BUILD}" --prefix "${WORK}/prefix")
set(package "-Dhexloom_DIR=${WORK}/prefix/lib/cmake/hexloom")

# What the consumer embeds: name, then its file (see consumer_test.cmake).
set(embeds every_byte bytes.bin big big.txt notes "read me.txt" empty empty.txt)

# The strict sets of a parent project, for C and for C++.
set(strict_C "-Wsign-conversion -Wshadow -Wcast-qual -Wundef")
set(strict_CXX "-Wsign-conversion -Wshadow -Wcast-qual -Wundef -Wold-style-cast"
               " -Wzero-as-null-pointer-constant")
string(CONCAT strict_CXX ${strict_CXX})

# consumer(<case> <lang> <method> <expected> <generator> <c> <c++> <run prefix> <nm>
#          [<cmake arg>...]): configures and builds a copy of the consumer as
# <case>, checks that its embeds use <expected> and that it hands back its
# files; the copy is left in ${WORK}/<case> for the rebuild.
function(consumer case lang method expected generator cc cxx emulator nm)
  set(src "${WORK}/${case}/src")
  set(bin "${WORK}/${case}/build")
  consumer_source("${src}")
  set(compilers "-DCMAKE_C_COMPILER=${cc}")
  if(cxx)
    list(APPEND compilers "-DCMAKE_CXX_COMPILER=${cxx}")
  endif()
  run("${CMAKE_COMMAND}" -S "${src}" -B "${bin}" -G "${generator}" ${package} ${compilers}
      -DCONSUMER_LANGUAGE=${lang} -DHEXLOOM_EMBED_METHOD=${method}
      "-DCMAKE_${lang}_FLAGS=${strict_${lang}}" ${ARGN})
  check_consumer(${case} "first build" "${emulator}" "${nm}")
  check_method(${case} ${expected})
endfunction()

# A copy of the consumer in <src>, with the inputs that it embeds.
function(consumer_source src)
  file(COPY "${HEXLOOM_SOURCE}/tests/consumer/" DESTINATION "${src}")
  set(big "")
  foreach(i RANGE 1 2000)
    string(APPEND big "line ${i} of big.txt\n")
  endforeach()
  file(WRITE "${src}/big.txt" "${big}")
  file(WRITE "${src}/read me.txt" "A file whose name has a space.\n")
  file(WRITE "${src}/empty.txt" "")
endfunction()

# The units of <case> say that every embed takes <expected>: the
# assembler's .incbin, #embed, or bytes as C integers, and no other way.
function(check_method case expected)
  file(GLOB units "${WORK}/${case}/build/hexloom_embed/embeds/embeds*.c*")
  list(FILTER units EXCLUDE REGEX "[.](args|stamp)$")
  set(text "")
  foreach(unit IN LISTS units)
    file(READ "${unit}" more)
    string(APPEND text "${more}")
  endforeach()
  set(ways ASSEMBLER "\n__asm__\\(HEXLOOM_ASM_ARRAY_\\(" DIRECTIVE "\n#embed <"
           FRAGMENT "\n0x[0-9a-f][0-9a-f], 0x")
  while(ways)
    list(POP_FRONT ways way pattern)
    if(way STREQUAL expected AND NOT text MATCHES "${pattern}")
      message(FATAL_ERROR "${case}: the embeds do not take ${expected}:\n${text}")
    elseif(NOT way STREQUAL expected AND text MATCHES "${pattern}")
      message(FATAL_ERROR "${case}: an embed takes ${way}, not ${expected}:\n${text}")
    endif()
  endwhile()
endfunction()

# Builds <case> again and checks what its program hands back; its symbols,
# under their link names, must be read-only.
function(check_consumer case round emulator nm)
  set(src "${WORK}/${case}/src")
  set(bin "${WORK}/${case}/build")
  run("${CMAKE_COMMAND}" --build "${bin}")
  # Only FRAGMENT runs hexloom at build time.
  file(GLOB_RECURSE fragments "${bin}/hexloom_embed/*.inc")
  if(fragments AND NOT case MATCHES "fragment")
    message(FATAL_ERROR "${case}: hexloom made fragments: ${fragments}")
  endif()
  file(GLOB program "${bin}/embeds" "${bin}/embeds.exe" "${bin}/embeds.elf")
  check_symbols("${case}" "${round}" "${nm}" "${program}")
  if(emulator STREQUAL "none")
    return() # firmware, which nothing here runs
  endif()
  file(REMOVE_RECURSE "${bin}/out")
  file(MAKE_DIRECTORY "${bin}/out")
  execute_process(COMMAND ${emulator} "${program}" WORKING_DIRECTORY "${bin}/out"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r\n" "\n" out "${out}")
  set(want "")
  set(differ "")
  set(rows ${embeds})
  while(rows)
    list(POP_FRONT rows name file)
    file(SIZE "${src}/${file}" size)
    string(APPEND want "${name} ${size}\n")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
      "${src}/${file}" "${bin}/out/${name}.out" RESULT_VARIABLE rc_compare)
    if(NOT rc_compare EQUAL 0)
      list(APPEND differ ${name})
    endif()
  endwhile()
  if(NOT rc EQUAL 0 OR NOT out STREQUAL want OR NOT err STREQUAL "")
    message(FATAL_ERROR "${case}, ${round}: the consumer ended with ${rc}, printed\n"
                        "${out}${err}instead of\n${want}")
  endif()
  if(differ)
    message(FATAL_ERROR "${case}, ${round}: the bytes of ${differ} are not those of their files")
  endif()
endfunction()

function(check_symbols case round nm program)
  if(nm STREQUAL "-")
    return()
  endif()
  run("${nm}" "${program}")
  set(rows ${embeds})
  while(rows)
    list(POP_FRONT rows name file)
    foreach(symbol ${name} ${name}_size)
      if(NOT out MATCHES " [rR] _?hexloom_[0-9a-f]+_${symbol}\r?\n")
        message(FATAL_ERROR "${case}, ${round}: ${symbol} is not read-only data:\n${out}")
      endif()
    endforeach()
  endwhile()
endfunction()

# Edits two inputs of <case> (one with NUL, one aligned) and checks that the
# build follows.
function(edit_and_check case emulator nm)
  set(src "${WORK}/${case}/src")
  file(WRITE "${src}/read me.txt" "Changed, and longer: the embed follows its input.\n")
  file(APPEND "${src}/big.txt" "one more line\n")
  check_consumer(${case} "after editing the inputs" "${emulator}" "${nm}")
endfunction()

# refused(<case> <message regex> <cmake arg>...): a configure that must stop.
function(refused case regex)
  consumer_source("${WORK}/${case}/src")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${WORK}/${case}/src" -B "${WORK}/${case}/build"
                          ${package} ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps a long message across lines.
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(rc EQUAL 0 OR NOT err MATCHES "${regex}")
    message(FATAL_ERROR "${case}: the configure did not stop with ${regex} (${rc}):\n${err}")
  endif()
endfunction()

# configured(<case> <regex> <count> <cmake arg>...): a configure that must
# succeed and print a line that matches <regex>, <count> times.
function(configured case regex count)
  consumer_source("${WORK}/${case}/src")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${WORK}/${case}/src" -B "${WORK}/${case}/build"
                          ${package} ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " text "${out}${err}")
  string(REGEX MATCHALL "${regex}" found "${text}")
  list(LENGTH found n)
  if(NOT rc EQUAL 0 OR NOT n EQUAL count)
    message(FATAL_ERROR "${case}: the configure (${rc}) printed ${regex} ${n} times, not "
                        "${count}:\n${out}${err}")
  endif()
endfunction()

# A tool that is missing leaves <case> out, with a notice, unless every
# suite is required.
function(missing what case)
  if("$ENV{HEXLOOM_REQUIRE_ALL}" STREQUAL "1")
    message(FATAL_ERROR "${what} is needed for ${case}")
  endif()
  message(WARNING "${what} not found: ${case} is left out")
endfunction()

find_program(NM nm REQUIRED)
if(SET STREQUAL "native")
  set(generators "Unix Makefiles")
  if(NINJA)
    list(APPEND generators Ninja)
  endif()
  # Case, language, method asked, method expected, compilers: each with both
  # generators, edited and built again.
  set(cases
    assembler-c    C   ASSEMBLER ASSEMBLER "${CC}" "${CXX}"
    assembler-cxx  CXX ASSEMBLER ASSEMBLER "${CC}" "${CXX}"
    auto-c         C   AUTO      ASSEMBLER "${CC}" "${CXX}"
    fragment-c     C   FRAGMENT  FRAGMENT  "${CC}" "${CXX}")
  if(CLANG19)
    string(REGEX REPLACE "clang-([0-9]+)$" "clang++-\\1" clangxx "${CLANG19}")
    list(APPEND cases
      directive-c    C   DIRECTIVE DIRECTIVE "${CLANG19}" "${clangxx}"
      directive-cxx  CXX DIRECTIVE DIRECTIVE "${CLANG19}" "${clangxx}"
      auto-clang19-c C   AUTO      ASSEMBLER "${CLANG19}" "${clangxx}")
  endif()
  while(cases)
    list(POP_FRONT cases case lang method expected cc cxx)
    foreach(generator IN LISTS generators)
      string(REPLACE " " "-" g "${generator}")
      consumer(${case}-${g} ${lang} ${method} ${expected} "${generator}" "${cc}" "${cxx}" ""
               "${NM}")
      edit_and_check(${case}-${g} "" "${NM}")
    endforeach()
  endwhile()

  # The rest of the program may be built for link-time optimisation, or
  # with a section each and the unused ones dropped.
  consumer(assembler-lto C ASSEMBLER ASSEMBLER Ninja "${CC}" "${CXX}" "" "${NM}"
           "-DCMAKE_EXE_LINKER_FLAGS=-flto" -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON)
  if(CLANG19)
    # Clang assembles top-level assembly at link time under LTO, where the
    # unit's directory is not known: the unit is kept out of it.
    consumer(assembler-lto-clang19 C ASSEMBLER ASSEMBLER Ninja "${CLANG19}" "${clangxx}" ""
             "${NM}" -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON)
    # -flto in the flags leaves the checks to a real object: AUTO still
    # takes the assembler, whose unit compiles without LTO, and DIRECTIVE
    # still passes. Whole-program optimisation may fold the sizes away, so
    # the symbols are not looked for.
    consumer(auto-lto-clang19 C AUTO ASSEMBLER Ninja "${CLANG19}" "${clangxx}" "" -
             "-DCMAKE_C_FLAGS=${strict_C} -flto" "-DCMAKE_EXE_LINKER_FLAGS=-flto")
    consumer(directive-lto-clang19 C DIRECTIVE DIRECTIVE Ninja "${CLANG19}" "${clangxx}" "" -
             "-DCMAKE_C_FLAGS=${strict_C} -flto" "-DCMAKE_EXE_LINKER_FLAGS=-flto")
  endif()
  consumer(assembler-gc C ASSEMBLER ASSEMBLER Ninja "${CC}" "${CXX}" "" "${NM}"
           "-DCMAKE_C_FLAGS=-ffunction-sections -fdata-sections"
           "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--gc-sections")

  # --gc-sections drops an embed that nothing uses, with every method,
  # although a target's embeds share a unit and no flag of the build asks
  # for a section of each datum.
  set(gc_methods ASSEMBLER FRAGMENT)
  if(CLANG19)
    list(APPEND gc_methods DIRECTIVE)
  endif()
  foreach(method IN LISTS gc_methods)
    set(cc "${CC}")
    if(method STREQUAL "DIRECTIVE")
      set(cc "${CLANG19}")
    endif()
    set(src "${WORK}/gc-${method}/src")
    set(bin "${WORK}/gc-${method}/build")
    file(WRITE "${src}/used.bin" "used")
    file(WRITE "${src}/unused.bin" "unused")
    file(WRITE "${src}/main.c" "#include \"hexloom/used.h\"\n"
      "int main(void) { return used_size == 4 && used[0] == 'u' ? 0 : 1; }\n")
    file(WRITE "${src}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)\n"
      "project(gc C)\nfind_package(hexloom REQUIRED CONFIG)\nadd_executable(app main.c)\n"
      "target_link_options(app PRIVATE -Wl,--gc-sections)\n"
      "hexloom_embed(app used used.bin METHOD ${method})\n"
      "hexloom_embed(app unused unused.bin METHOD ${method})\n")
    run("${CMAKE_COMMAND}" -S "${src}" -B "${bin}" ${package} "-DCMAKE_C_COMPILER=${cc}")
    run("${CMAKE_COMMAND}" --build "${bin}")
    run("${bin}/app")
    run("${NM}" "${bin}/app")
    if(NOT out MATCHES "_used\n" OR out MATCHES "unused")
      message(FATAL_ERROR "gc-${method}: --gc-sections kept the unused embed or dropped the "
                          "used one:\n${out}")
    endif()
  endforeach()

  # The METHOD keyword of a call wins over the cache variable: the project
  # asks for DIRECTIVE, which GCC cannot do, and its calls for ASSEMBLER
  # and AUTO. AUTO takes the assembler for a file whose name #embed <...>
  # cannot write; the assembler's string escapes it. The sources are named
  # like files of the build's directory, where the compiler runs: the
  # assembler must take the source's. A table's file named notes.c is data,
  # never a source of the target; a directory a>b is in no #embed <...>,
  # and a path that ends in ]= is in no bracket argument of CMake's as it is.
  set(keyword "${WORK}/keyword")
  file(COPY "${HEXLOOM_SOURCE}/tests/consumer/bytes.bin" DESTINATION "${keyword}")
  file(WRITE "${keyword}/odd \"q\" \\ ??=.bin" "odd")
  # A file whose first byte is 0x80 or above, which clang 19's #embed gives
  # as a negative int: the unit builds under -Wsign-conversion -Werror.
  string(ASCII 255 ff)
  file(WRITE "${keyword}/high.bin" "${ff}A")
  file(WRITE "${keyword}/odd \"q\" ??=.bin" "odd")
  set(table CMakeCache.txt "source cache" Makefile "source make" build.ninja "source ninja"
            notes.c "not C" "a>b/in.txt" "angle")
  set(files "")
  set(checks "")
  while(table)
    list(POP_FRONT table path text)
    file(WRITE "${keyword}/${path}" "${text}")
    string(APPEND files " ${path}")
    string(APPEND checks "\n    && holds(\"${path}\", \"${text}\")")
  endwhile()
  file(WRITE "${keyword}/z]=" "bracket")
  file(WRITE "${keyword}/main.c" [==[
#include <string.h>
#include "hexloom/every_byte.h"
#include "hexloom/odd.h"
#include "hexloom/cache.h"
#include "hexloom/high.h"
#include "hexloom/table.h"
#ifdef BRACKET
#include "hexloom/bracket.h"
#else
#define bracket_count 1
#endif
static int holds(const char *path, const char *text) {
  const struct hexloom_file *file = table_find(path);
  return file && file->size == strlen(text) && memcmp(file->data, text, file->size) == 0;
}
int main(void) {
  return every_byte_size == 256 && every_byte[255] == 255
    && odd_size == 3 && odd[2] == 'd' && odd[3] == 0
    && high_size == 2 && high[0] == 0xff && high[1] == 'A'
    && cache_size == 12 && memcmp(cache, "source cache", 12) == 0 && bracket_count == 1]==]
    "${checks} ? 0 : 1;\n}\n")
  file(WRITE "${keyword}/CMakeLists.txt" [==[
cmake_minimum_required(VERSION 3.25)
project(keyword LANGUAGES C)
find_package(hexloom 1 CONFIG REQUIRED)
add_executable(keyword main.c)
hexloom_embed(keyword every_byte bytes.bin METHOD ASSEMBLER)
# #embed where the compiler has it.
set(high_method AUTO)
if(CMAKE_C_COMPILER_ID STREQUAL "Clang" AND CMAKE_C_COMPILER_VERSION VERSION_GREATER_EQUAL 19)
  set(high_method DIRECTIVE)
endif()
hexloom_embed(keyword high high.bin METHOD ${high_method})
hexloom_embed(keyword cache CMakeCache.txt METHOD ASSEMBLER)
# Ninja takes a \ in a path for a /, and Make takes a = in a rule for a
# variable's value.
if(CMAKE_GENERATOR STREQUAL "Ninja")
  hexloom_embed(keyword odd [=[odd "q" ??=.bin]=] NUL METHOD AUTO)
  hexloom_embed_files(keyword bracket METHOD AUTO FILES z]=)
  target_compile_definitions(keyword PRIVATE BRACKET)
else()
  hexloom_embed(keyword odd [=[odd "q" \ ??=.bin]=] NUL METHOD AUTO)
endif()
]==] "hexloom_embed_files(keyword table METHOD AUTO FILES${files})\n")
  set(compilers "${CC}")
  if(CLANG19)
    list(APPEND compilers "${CLANG19}")
  endif()
  foreach(cc IN LISTS compilers)
    cmake_path(GET cc FILENAME c)
    foreach(generator IN LISTS generators)
      string(REPLACE " " "-" g "${generator}")
      set(bin "${keyword}/build-${c}-${g}")
      run("${CMAKE_COMMAND}" -S "${keyword}" -B "${bin}" -G "${generator}" ${package}
          -DHEXLOOM_EMBED_METHOD=DIRECTIVE "-DCMAKE_C_COMPILER=${cc}"
          "-DCMAKE_C_FLAGS=-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Werror")
      run("${CMAKE_COMMAND}" --build "${bin}")
      run("${bin}/keyword")
      # The units' text says how each array is made: odd's label in the
      # assembly, by .incbin of the copy under its digest, and high's
      # initialiser by #embed.
      file(GLOB_RECURSE units "${bin}/hexloom_embed/*.c")
      set(text "")
      foreach(unit IN LISTS units)
        file(READ "${unit}" more)
        string(APPEND text "${more}")
      endforeach()
      set(odd "HEXLOOM_ASM_ARRAY_\\([^\n]*, hexloom_[0-9a-f]+_odd, [^\n]*[.]blobs/[0-9a-f]+")
      if(NOT text MATCHES "${odd}")
        message(FATAL_ERROR "${c}: AUTO did not take the assembler for odd:\n${text}")
      endif()
      # (HEXLOOM_C_ names it as its header declares it.)
      set(high "unsigned char HEXLOOM_C_\\(high, [a-z0-9_]+\\)\\[\\][^=\n]*= {\n[^}]*\n"
               "#embed <high.bin>")
      string(CONCAT high ${high})
      if(c MATCHES "clang-19" AND NOT text MATCHES "${high}")
        message(FATAL_ERROR "${c}: DIRECTIVE did not write #embed for high:\n${text}")
      endif()
      # No unit names an input by its path: the assembler's names the copy
      # under its digest in the build tree, #embed a name under its folder.
      foreach(unit IN LISTS units)
        file(READ "${unit}" text)
        foreach(input bytes.bin high.bin CMakeCache.txt odd)
          string(FIND "${text}" "${keyword}/${input}" at)
          if(NOT at EQUAL -1)
            message(FATAL_ERROR "${c}: ${unit} names ${keyword}/${input}")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()

  # A shared library's embeds stay out of its dynamic symbol table with
  # each method: the assembler's labels are marked hidden in the assembly,
  # #embed's array takes the unit's visibility flag.
  set(shared "${WORK}/shared")
  file(COPY "${HEXLOOM_SOURCE}/tests/consumer/bytes.bin" DESTINATION "${shared}")
  file(WRITE "${shared}/CMakeLists.txt" [==[
cmake_minimum_required(VERSION 3.25)
project(shared LANGUAGES C)
find_package(hexloom 1 CONFIG REQUIRED)
file(WRITE "${CMAKE_BINARY_DIR}/lib.c" "#include \"hexloom/every_byte.h\"\n"
     "int last_byte(void) { return every_byte[every_byte_size - 1]; }\n")
file(WRITE "${CMAKE_BINARY_DIR}/main.c" "int last_byte(void);\n"
     "int main(void) { return last_byte() == 255 ? 0 : 1; }\n")
set(LIB_TYPE SHARED CACHE STRING "SHARED or STATIC")
add_library(lib ${LIB_TYPE} "${CMAKE_BINARY_DIR}/lib.c")
hexloom_embed(lib every_byte bytes.bin)
add_executable(app "${CMAKE_BINARY_DIR}/main.c")
target_link_libraries(app PRIVATE lib)
]==])
  set(rows ASSEMBLER "${CC}")
  if(CLANG19)
    list(APPEND rows DIRECTIVE "${CLANG19}")
  endif()
  while(rows)
    list(POP_FRONT rows method cc)
    run("${CMAKE_COMMAND}" -S "${shared}" -B "${shared}/build-${method}" ${package}
        -DHEXLOOM_EMBED_METHOD=${method} "-DCMAKE_C_COMPILER=${cc}")
    run("${CMAKE_COMMAND}" --build "${shared}/build-${method}")
    run("${shared}/build-${method}/app")
    run("${NM}" -D --defined-only "${shared}/build-${method}/liblib.so")
    if(out MATCHES "every_byte" OR NOT out MATCHES " T last_byte")
      message(FATAL_ERROR "${method}: the shared library exports its embed:\n${out}")
    endif()
  endwhile()

  # A static library and its program built for link-time optimisation: the
  # assembler's unit stays a real object in the archive, whose data the
  # link finds (GCC 12 drops its assembly under LTO otherwise). Clang's
  # archive of bitcode members needs the llvm-ar of its own version, which
  # CMake looks for beside it and which comes with llvm, not with clang.
  set(rows cc "${CC}")
  if(CLANG19)
    list(APPEND rows clang19 "${CLANG19}")
  endif()
  while(rows)
    list(POP_FRONT rows c cc)
    execute_process(COMMAND "${cc}" --version OUTPUT_VARIABLE version)
    if(version MATCHES "clang version ([0-9]+)")
      set(ar llvm-ar-${CMAKE_MATCH_1})
      find_program(LLVM_AR_${CMAKE_MATCH_1} ${ar})
      if(NOT LLVM_AR_${CMAKE_MATCH_1})
        missing(${ar} "the static library under LTO with ${cc}")
        continue()
      endif()
    endif()
    set(bin "${shared}/build-static-lto-${c}")
    run("${CMAKE_COMMAND}" -S "${shared}" -B "${bin}" ${package} -DLIB_TYPE=STATIC
        -DHEXLOOM_EMBED_METHOD=ASSEMBLER "-DCMAKE_C_COMPILER=${cc}"
        -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON)
    run("${CMAKE_COMMAND}" --build "${bin}")
    run("${bin}/app")
  endwhile()

  # A wrapper in the compiler's place that nothing knows, a script of the
  # user's that runs the compiler: AUTO takes the fragment's way, whose text
  # carries the bytes wherever it compiles. The assembler named explicitly
  # holds, and the configure says once why it may be wrong.
  file(WRITE "${WORK}/wrapper/ccwrap" "#!/bin/sh\nexec \"${CC}\" \"$@\"\n")
  file(CHMOD "${WORK}/wrapper/ccwrap" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  consumer(auto-wrapper-c C AUTO FRAGMENT Ninja "${WORK}/wrapper/ccwrap" "${CXX}" "" "${NM}")
  configured(assembler-wrapper "CMake Warning .* hexloom_embed: HEXLOOM_EMBED_METHOD ASSEMBLER is taken as asked, although the C compile '[^']*/ccwrap' is not shown to run on this machine"
    1 -DHEXLOOM_EMBED_METHOD=ASSEMBLER "-DCMAKE_C_COMPILER=${WORK}/wrapper/ccwrap")
  configured(auto-wrapper-said "hexloom_embed: C embeds use FRAGMENT \\(HEXLOOM_EMBED_METHOD AUTO\\): the C compile '[^']*/ccwrap' is not shown to run on this machine \\([^)]*ccwrap is a script, a wrapper that hexloom does not know\\)"
    1 "-DCMAKE_C_COMPILER=${WORK}/wrapper/ccwrap")
  # The CMake functions and hexloom-embed decide AUTO from the same entries
  # of embed_rules.def; for the words of a compile they must agree, and
  # take the assembler only where the compile is shown to run here. A row:
  # the environment (- for none), the words, the method.
  set(verdict "${WORK}/verdict")
  file(WRITE "${verdict}/x.bin" "x")
  set(modules "${WORK}/prefix/lib/cmake/hexloom")
  file(WRITE "${verdict}/here.cmake" "cmake_minimum_required(VERSION 3.25)
include(\"${modules}/hexloomChecks.cmake\")
include(\"${modules}/hexloomMethod.cmake\")
separate_arguments(words UNIX_COMMAND \"\${WORDS}\")
_hexloom_words_here(\"\${words}\" why)
if(why)
  message(FRAGMENT)
else()
  message(ASSEMBLER)
endif()\n")
  set(rows - "${CC}" ASSEMBLER
           - "nosuch ${CC}" FRAGMENT
           - "${WORK}/wrapper/ccwrap" FRAGMENT
           - "distcc ${CC}" FRAGMENT)
  find_program(CCACHE ccache)
  if(CCACHE)
    list(APPEND rows - "ccache ${CC}" ASSEMBLER
                     CCACHE_PREFIX=distcc "ccache ${CC}" FRAGMENT
                     - "ccache distcc ${CC}" FRAGMENT
                     - "ccache ccache ${CC}" FRAGMENT
                     - "ccache ${WORK}/wrapper/ccwrap" FRAGMENT)
    if(EXISTS /usr/lib/ccache/gcc)
      list(APPEND rows - /usr/lib/ccache/gcc ASSEMBLER)
    endif()
  endif()
  while(rows)
    list(POP_FRONT rows environment words want)
    if(environment STREQUAL "-")
      set(environment "")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${environment}
                            "${CMAKE_COMMAND}" "-DWORDS=${words}" -P "${verdict}/here.cmake"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE cmake_says)
    string(STRIP "${cmake_says}" cmake_says)
    run("${CMAKE_COMMAND}" -E env ${environment} "${WORK}/prefix/bin/hexloom-embed"
        --compiler "${words}" --method auto "${verdict}/u.c" x "${verdict}/x.bin" "${verdict}/x.h")
    file(READ "${verdict}/u.c" unit)
    set(embed_says FRAGMENT)
    if(unit MATCHES "HEXLOOM_ASM_ARRAY_")
      set(embed_says ASSEMBLER)
    endif()
    if(NOT cmake_says STREQUAL want OR NOT embed_says STREQUAL want)
      message(FATAL_ERROR "'${words}' (${environment}): the CMake functions take ${cmake_says} "
                          "and hexloom-embed ${embed_says}, not ${want}")
    endif()
  endwhile()

  # The configure's checks (check/ of the package) are made of the shipped
  # headers' macros, as the units are: each compiles to the bytes, in the
  # array's section, of the unit that hexloom-embed writes for the same
  # file, name and options, so that a check that passes speaks for the
  # units.
  find_program(OBJCOPY objcopy REQUIRED)
  set(same "${WORK}/check-units")
  file(COPY "${modules}/check/check.bin" DESTINATION "${same}")
  set(rows ASSEMBLER "${CC}")
  if(CLANG19)
    list(APPEND rows DIRECTIVE "${CLANG19}")
  endif()
  while(rows)
    list(POP_FRONT rows method cc)
    string(TOLOWER ${method} m)
    run("${WORK}/prefix/bin/hexloom-embed" --prefix x_ --nul --align 16 --method ${m}
        "${same}/${m}.c" hexloom_check "${same}/check.bin" "${same}/${m}.h")
    # The unit's link name has the prefix, and so has its section.
    foreach(unit "${same}/${m}.c" "${modules}/check/${m}.c")
      cmake_path(GET unit PARENT_PATH from)
      cmake_path(GET from FILENAME from)
      set(object "${same}/${m}-${from}.o")
      set(section .rodata.hexloom_check)
      if(from STREQUAL "check-units")
        set(section .rodata.x_hexloom_check)
      endif()
      set(options "-DHEXLOOM_CHECK_FILE=\"\\\"${same}/check.bin\\\"\"")
      if(method STREQUAL "DIRECTIVE")
        set(options "--embed-dir=${same}")
      endif()
      run("${cc}" -c -fdata-sections "-I${WORK}/prefix/include" ${options} "${unit}"
          -o "${object}")
      run("${OBJCOPY}" -O binary -j ${section} "${object}" "${object}.bin")
    endforeach()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${same}/${m}-check.o.bin"
      "${same}/${m}-check-units.o.bin" RESULT_VARIABLE differ)
    file(SIZE "${same}/${m}-check.o.bin" size)
    if(differ OR size LESS 11)
      message(FATAL_ERROR "${method}: the configure's check and hexloom-embed's unit compile to "
                          "other bytes (${same})")
    endif()
  endwhile()

  # An alignment above the largest that the target's object format takes.
  refused(refused-align "hexloom_embed: ALIGN '536870912' is not a power of two from 1 to 268435456, the largest that ELF takes"
          -DCONSUMER_ALIGN=536870912 "-DCMAKE_C_COMPILER=${CC}")

  # A method the compiler cannot do, named, stops the configure; so does a
  # method that does not exist.
  string(CONCAT cannot "hexloom_embed: HEXLOOM_EMBED_METHOD DIRECTIVE: the C compiler "
                       "\\([^)]+\\) does not embed the right bytes this way")
  refused(refused-directive "${cannot}"
          -DHEXLOOM_EMBED_METHOD=DIRECTIVE "-DCMAKE_C_COMPILER=${CC}")
  refused(refused-name "hexloom_embed: HEXLOOM_EMBED_METHOD 'INCBIN' is not AUTO"
          -DHEXLOOM_EMBED_METHOD=INCBIN "-DCMAKE_C_COMPILER=${CC}")
  # The check compiles with the build type's flags, as the units do: a
  # Release build whose release flags the compiler refuses cannot embed.
  refused(refused-release-flags "hexloom_embed: HEXLOOM_EMBED_METHOD ASSEMBLER: the C compiler"
          -DHEXLOOM_EMBED_METHOD=ASSEMBLER -DCMAKE_BUILD_TYPE=Release
          -DCMAKE_C_FLAGS_RELEASE=-fno-such-flag "-DCMAKE_C_COMPILER=${CC}")
elseif(SET STREQUAL "cross")
  set(toolchains "${HEXLOOM_SOURCE}/cmake")
  find_program(AARCH64_GCC aarch64-linux-gnu-gcc)
  find_program(QEMU_AARCH64 qemu-aarch64-static)
  find_program(AARCH64_NM aarch64-linux-gnu-nm)
  if(AARCH64_GCC AND QEMU_AARCH64)
    consumer(assembler-aarch64 C ASSEMBLER ASSEMBLER Ninja "${AARCH64_GCC}" "" 
             "${QEMU_AARCH64};-L;/usr/aarch64-linux-gnu" "${AARCH64_NM}"
             "-DCMAKE_TOOLCHAIN_FILE=${toolchains}/linux-aarch64.cmake")
    edit_and_check(assembler-aarch64 "${QEMU_AARCH64};-L;/usr/aarch64-linux-gnu"
                   "${AARCH64_NM}")
  else()
    missing("aarch64-linux-gnu-gcc or qemu-aarch64-static" "the aarch64 build")
  endif()
  # Bare-metal firmware for a Cortex-M, built with newlib's stubs: it links,
  # and its embeds are read-only.
  find_program(ARM_GCC arm-none-eabi-gcc)
  find_program(ARM_NM arm-none-eabi-nm)
  if(ARM_GCC AND ARM_NM)
    consumer(assembler-cortex-m C ASSEMBLER ASSEMBLER Ninja "${ARM_GCC}" "" none "${ARM_NM}"
             -DCMAKE_SYSTEM_NAME=Generic -DCMAKE_SYSTEM_PROCESSOR=arm
             -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY -DCMAKE_EXECUTABLE_SUFFIX_C=.elf
             "-DCMAKE_C_FLAGS=${strict_C} -mcpu=cortex-m4 -mthumb"
             "-DCMAKE_EXE_LINKER_FLAGS=--specs=nosys.specs")
  else()
    missing(arm-none-eabi-gcc "the Cortex-M build")
  endif()

  # Wine in the prefix that the caller names, quiet, without the installers
  # of Mono and Gecko, which nothing here needs.
  find_program(WINE wine)
  set(ENV{WINEPREFIX} "${WINEPREFIX}")
  set(ENV{WINEDEBUG} -all)
  set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
  if(WINE)
    # The first start makes the prefix and says so: not in a test's output.
    execute_process(COMMAND "${WINE}" cmd /c exit OUTPUT_QUIET ERROR_QUIET)
  endif()
  foreach(cpu x86_64 i686)
    find_program(MINGW_GCC_${cpu} ${cpu}-w64-mingw32-gcc-posix)
    find_program(MINGW_NM_${cpu} ${cpu}-w64-mingw32-nm)
    if(NOT MINGW_GCC_${cpu} OR NOT WINE)
      missing("${cpu}-w64-mingw32-gcc-posix or wine" "the ${cpu} MinGW build")
      continue()
    endif()
    set(toolchain mingw-w64.cmake)
    if(cpu STREQUAL "i686")
      set(toolchain mingw-w64-i686.cmake)
    endif()
    consumer(assembler-mingw-${cpu} C ASSEMBLER ASSEMBLER Ninja "${MINGW_GCC_${cpu}}" ""
             "${WINE}" "${MINGW_NM_${cpu}}" "-DCMAKE_TOOLCHAIN_FILE=${toolchains}/${toolchain}")
    # COFF takes at most 8192, which ELF passes.
    refused(refused-align-mingw-${cpu}
            "hexloom_embed: ALIGN '16384' is not a power of two from 1 to 8192, the largest that COFF takes"
            -DCONSUMER_ALIGN=16384 "-DCMAKE_TOOLCHAIN_FILE=${toolchains}/${toolchain}")
  endforeach()
  find_program(WINESERVER wineserver)
  if(WINE AND WINESERVER)
    execute_process(COMMAND "${WINESERVER}" -k OUTPUT_QUIET ERROR_QUIET)
  endif()
else()
  message(FATAL_ERROR "SET must be native or cross")
endif()
message(STATUS "${SET}: the consumer embeds its inputs with each method and follows edits")
