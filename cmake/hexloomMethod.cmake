# How an embed's bytes reach its object. Nothing here is part of the
# interface but the cache variable HEXLOOM_EMBED_METHOD:
#
#   AUTO       (the default) ASSEMBLER where the unit's compiler is GCC or
#              Clang and passes its check, else DIRECTIVE where it passes
#              its check, else FRAGMENT; under AddressSanitizer not
#              ASSEMBLER, and FRAGMENT where a compile may run elsewhere
#   DIRECTIVE  C23 #embed in the array's initialiser: the compiler reads the
#              file without parsing text
#   ASSEMBLER  the assembler's .incbin in a top-level __asm__: the compiler
#              proper never sees the bytes
#   FRAGMENT   the bytes as C text in the unit, which any C or C++ compiler
#              takes
#
# hexloom-embed writes the unit of each way; the first two read the file by
# its path when the unit is compiled, so their units are compiled on this
# machine only (hexloomUnits.cmake), and a compiler that would send them to
# another one takes FRAGMENT instead.
#
# Each method is checked once per language and build tree, the first time
# an embed needs it, by compiling the method's unit of a file that holds
# 0x00, 0x80 and 0xff between two markers (check/, which hexloom-embed
# wrote, and the tests see that it still would) with the flags that units
# get from CMAKE_<LANG>_FLAGS and CMAKE_<LANG>_FLAGS_<CONFIG> of
# CMAKE_BUILD_TYPE, and finding the bytes in the object: that works in
# cross builds, where nothing can run. The result is cached with the
# compiler and flags it was found with. Options of directories and targets
# (COMPILE_OPTIONS) are not part of the check.
include_guard(GLOBAL)

set(HEXLOOM_EMBED_METHOD AUTO CACHE STRING
  "How hexloom_embed() compiles a file's bytes: AUTO, DIRECTIVE, ASSEMBLER or FRAGMENT")
set_property(CACHE HEXLOOM_EMBED_METHOD PROPERTY STRINGS AUTO DIRECTIVE ASSEMBLER FRAGMENT)

# _hexloom_embed_method(<caller> <lang> <target> <requested> <name> <var>
#                       [<unnamed>]): the method of one array of <target>,
# whose file the unit names <name> (a file's name, or a table's path).
# <requested> is a METHOD keyword, or empty for HEXLOOM_EMBED_METHOD.
# <unnamed>, where given, says why #embed cannot reach the file by <name>.
function(_hexloom_embed_method caller lang target requested name var)
  set(from METHOD)
  if(requested STREQUAL "")
    set(requested "${HEXLOOM_EMBED_METHOD}")
    set(from HEXLOOM_EMBED_METHOD)
  endif()
  string(TOUPPER "${requested}" method)
  if(NOT method MATCHES "^(AUTO|DIRECTIVE|ASSEMBLER|FRAGMENT)$")
    message(FATAL_ERROR "${caller}: ${from} '${requested}' is not AUTO, DIRECTIVE, ASSEMBLER "
                        "or FRAGMENT")
  endif()
  # A header name has no escapes, ends at > and has its trigraphs replaced
  # before C++17.
  set(unnamed "")
  if(ARGC GREATER 6)
    set(unnamed "${ARGV6}")
  endif()
  if(name MATCHES "[\"\\\\>]|[?][?]")
    set(unnamed "#embed <...> cannot write its name")
  endif()
  if(name MATCHES "[\n\r]" AND NOT method STREQUAL "FRAGMENT")
    message(FATAL_ERROR "${caller}: ${method} cannot name '${name}', whose name has a line "
                        "break: use METHOD FRAGMENT")
  endif()
  _hexloom_compiles_elsewhere(${lang} "${target}" elsewhere)
  _hexloom_sanitized(${lang} "${target}" sanitized)
  # What the choice depends on: the same gives the same for every file of a
  # table and every embed of the configure, so it is made once.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  string(SHA256 key "${lang};${method};${elsewhere};${sanitized};${unnamed};${CMAKE_${lang}_COMPILER}
${CMAKE_${lang}_FLAGS};${CMAKE_${lang}_FLAGS_${config}}")
  get_property(known GLOBAL PROPERTY _HEXLOOM_CHOSEN_${key} SET)
  if(NOT known)
    _hexloom_method_choose("${caller}: ${from}" ${lang} ${method} "${elsewhere}" "${sanitized}"
      "${unnamed}" "${name}" chosen)
    set_property(GLOBAL PROPERTY _HEXLOOM_CHOSEN_${key} ${chosen})
  endif()
  get_property(chosen GLOBAL PROPERTY _HEXLOOM_CHOSEN_${key})
  _hexloom_announce(${lang} ${from} ${method} ${chosen} "${name}")
  set(${var} ${chosen} PARENT_SCOPE)
endfunction()

# Sets <var> to the way that <method> takes for <lang>, where <elsewhere>
# names what sends compiles to another machine, <sanitized> says whether
# ASan instruments the units and <unnamed> why #embed cannot name the file
# <name>; a method named explicitly that cannot be taken stops the
# configure with a message that starts with <who>.
function(_hexloom_method_choose who lang method elsewhere sanitized unnamed name var)
  set(chosen FRAGMENT)
  # The assembler first: it is the fastest where it works, and the digest
  # and the local compile make it right behind caches and distributed
  # compilers (compile-cost.md).
  foreach(candidate ASSEMBLER DIRECTIVE)
    if(method STREQUAL "AUTO" AND (elsewhere OR (candidate STREQUAL "DIRECTIVE" AND unnamed)
       OR (candidate STREQUAL "ASSEMBLER" AND sanitized)))
      continue()
    elseif(method STREQUAL "AUTO" OR method STREQUAL candidate)
      _hexloom_method_works(${candidate} ${lang} works why)
      if(works AND elsewhere)
        set(works FALSE)
        set(why "${elsewhere}, which compiles where the file may not be: use FRAGMENT")
      elseif(works AND candidate STREQUAL "DIRECTIVE" AND unnamed)
        set(works FALSE)
        set(why "${unnamed}: '${name}': use METHOD ASSEMBLER or FRAGMENT")
      endif()
      if(works)
        set(chosen ${candidate})
        break()
      elseif(NOT method STREQUAL "AUTO")
        message(FATAL_ERROR "${who} ${method}: ${why}")
      endif()
    endif()
  endforeach()
  set(${var} ${chosen} PARENT_SCOPE)
endfunction()

# Prints the project's default method once per language in a configure,
# and then the name of each unit that AUTO makes another way.
function(_hexloom_announce lang from method chosen name)
  get_property(default GLOBAL PROPERTY _HEXLOOM_METHOD_${lang})
  if(from STREQUAL "HEXLOOM_EMBED_METHOD" AND NOT default)
    set_property(GLOBAL PROPERTY _HEXLOOM_METHOD_${lang} ${chosen})
    message(STATUS "hexloom_embed: ${lang} embeds use ${chosen} (HEXLOOM_EMBED_METHOD "
                   "${HEXLOOM_EMBED_METHOD})")
  elseif(default AND NOT chosen STREQUAL default AND method STREQUAL "AUTO")
    message(STATUS "hexloom_embed: '${name}' takes ${chosen}")
  endif()
endfunction()

# Sets <var> to whether <target>'s units are compiled for AddressSanitizer:
# -fsanitize=...address... in the flags that reach them, or in <target>'s
# own options, which its units then get too (_hexloom_unit_objects). ASan
# guards arrays that C defines, not data in assembly.
function(_hexloom_sanitized lang target var)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  get_directory_property(directory COMPILE_OPTIONS)
  get_target_property(own "${target}" COMPILE_OPTIONS)
  set(flags "${CMAKE_${lang}_FLAGS} ${CMAKE_${lang}_FLAGS_${config}} ${directory} ${own}")
  if(flags MATCHES "-fsanitize=[^ ;]*address")
    set(${var} TRUE PARENT_SCOPE)
  else()
    set(${var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Sets <var> to a sentence's start that names what would send a compile of
# <target>'s units to another machine, or to an empty string. A target
# property cannot reach the compiler itself, so a distcc or icecc in its
# place (CC="distcc gcc", CC="ccache distcc gcc", a masquerade folder on the
# PATH, behind ccache's own) is found by the compiler's real name and its
# first words; and the units of an OBJECT library that embeds are its own
# sources, compiled through its launcher, every word of which counts.
# ccache and sccache only cache, and the unit's digest keeps their results
# apart, unless ccache hands its compiles on (prefix_command, or
# CCACHE_PREFIX at configure time).
function(_hexloom_compiles_elsewhere lang target var)
  separate_arguments(first UNIX_COMMAND "${CMAKE_${lang}_COMPILER_ARG1}")
  set(compiler "${CMAKE_${lang}_COMPILER}" ${first})
  set(launcher "")
  get_target_property(type "${target}" TYPE)
  get_target_property(own "${target}" ${lang}_COMPILER_LAUNCHER)
  if(type STREQUAL "OBJECT_LIBRARY" AND own)
    set(launcher ${own})
  endif()
  # The same words give the same answer for every embed of the target in a
  # configure: they are looked up once, not once an embed.
  string(SHA256 key "${lang};${target};${compiler};${launcher}")
  get_property(known GLOBAL PROPERTY _HEXLOOM_ELSEWHERE_${key} SET)
  if(NOT known)
    set(elsewhere "")
    _hexloom_words_elsewhere("the ${lang} compiler" "${compiler}" elsewhere)
    if(NOT elsewhere)
      _hexloom_words_elsewhere("the OBJECT library '${target}'" "${launcher}" elsewhere)
    endif()
    set_property(GLOBAL PROPERTY _HEXLOOM_ELSEWHERE_${key} "${elsewhere}")
  endif()
  get_property(elsewhere GLOBAL PROPERTY _HEXLOOM_ELSEWHERE_${key})
  set(${var} "${elsewhere}" PARENT_SCOPE)
endfunction()

# Sets <var> as _hexloom_compiles_elsewhere does, for the command <words>,
# which <what> runs, where one of its programs hands compiles on.
function(_hexloom_words_elsewhere what words var)
  foreach(word IN LISTS words)
    _hexloom_program("${word}" program)
    cmake_path(GET program STEM name)
    if(name MATCHES "^(distcc|icecc|pump)$")
      set(${var} "${what} goes through ${name}" PARENT_SCOPE)
      return()
    endif()
    cmake_path(GET word FILENAME called)
    if(name STREQUAL "ccache" AND NOT called MATCHES "^ccache")
      # ccache under a compiler's name runs the next program of that name
      # on the PATH that is not ccache itself.
      _hexloom_behind_ccache("${called}" behind)
      cmake_path(GET behind STEM next)
      if(next MATCHES "^(distcc|icecc|pump)$")
        set(${var} "${what} goes through ccache, and so through ${next}" PARENT_SCOPE)
        return()
      endif()
    endif()
    if(name STREQUAL "ccache")
      _hexloom_ccache_prefix("${program}" prefix)
      if(prefix MATCHES "(^|/)(distcc|icecc|pump)( |$)")
        set(${var} "${what} goes through ccache, which hands its compiles to ${prefix}"
          PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

# Sets <var> to the real path of the program that <word> runs, found on the
# PATH where it names no path, or to <word> where there is none.
function(_hexloom_program word var)
  if(NOT IS_ABSOLUTE "${word}")
    unset(path)
    find_program(path NAMES "${word}" NO_CACHE)
    if(path)
      set(word "${path}")
    endif()
  endif()
  if(EXISTS "${word}")
    file(REAL_PATH "${word}" word)
  endif()
  set(${var} "${word}" PARENT_SCOPE)
endfunction()

# Sets <var> to the real path of the first program <name> on the PATH that
# is not ccache, as ccache run under that name finds its compiler, or to an
# empty string.
function(_hexloom_behind_ccache name var)
  set(${var} "" PARENT_SCOPE)
  cmake_path(CONVERT "$ENV{PATH}" TO_CMAKE_PATH_LIST dirs NORMALIZE)
  foreach(dir IN LISTS dirs)
    if(EXISTS "${dir}/${name}" AND NOT IS_DIRECTORY "${dir}/${name}")
      file(REAL_PATH "${dir}/${name}" program)
      cmake_path(GET program STEM stem)
      if(NOT stem STREQUAL "ccache")
        set(${var} "${program}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

# Sets <var> to the command that ccache <ccache> puts in front of the
# compiler, asked once a configure.
function(_hexloom_ccache_prefix ccache var)
  get_property(asked GLOBAL PROPERTY _HEXLOOM_CCACHE_PREFIX_${ccache} SET)
  if(NOT asked)
    execute_process(COMMAND "${ccache}" --get-config prefix_command
      OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set_property(GLOBAL PROPERTY _HEXLOOM_CCACHE_PREFIX_${ccache} "${prefix}")
  endif()
  get_property(prefix GLOBAL PROPERTY _HEXLOOM_CCACHE_PREFIX_${ccache})
  set(${var} "${prefix}" PARENT_SCOPE)
endfunction()

# The options that a unit of <method> needs for files under <dir>. ASSEMBLER's
# unit names its files by the macros of _hexloom_incbin, and is never
# compiled for link-time optimisation: GCC 12 then drops assembler options
# and can lose an archive member's top-level assembly, and Clang runs the
# assembler at link time, away from the unit's options.
function(_hexloom_method_options method dir var)
  if(method STREQUAL "DIRECTIVE")
    set(${var} "--embed-dir=${dir}" PARENT_SCOPE)
  elseif(method STREQUAL "ASSEMBLER")
    set(${var} -fno-lto PARENT_SCOPE)
  else()
    set(${var} "" PARENT_SCOPE)
  endif()
endfunction()

# Sets <var> to the C string literal, quotes included, of the assembler's
# string that names <file> to .incbin. The path is absolute: the assembler
# looks for a relative name in its working directory first, the build's,
# where a file of the same name (CMakeCache.txt, Makefile) would win over
# any -I directory. So that the generated unit holds no path of the build's,
# the literal is the value of a definition on the unit's command line,
# which the unit's .incbin names; every byte but letters, digits and
# / . _ + - is an octal escape of the assembler's, so the value holds
# nothing that a build tool or the preprocessor could take for something
# else (CMake cannot pass # in a definition to every build tool, nor ; in a
# list of definitions). Each other character is escaped once, wherever it
# stands.
function(_hexloom_incbin file var)
  # The assembler's \ooo, with its backslash doubled for the C literal:
  # the backslash first, as the others bring more of it.
  string(REPLACE "\\" "\\\\134" text "${file}")
  string(REGEX MATCHALL "[^A-Za-z0-9/._+\\-]" odd "${text}")
  if(odd)
    list(REMOVE_DUPLICATES odd)
    foreach(char IN LISTS odd)
      string(HEX "${char}" hex)
      math(EXPR value "0x${hex}")
      math(EXPR high "${value} >> 6")
      math(EXPR middle "(${value} >> 3) & 7")
      math(EXPR low "${value} & 7")
      string(REPLACE "${char}" "\\\\${high}${middle}${low}" text "${text}")
    endforeach()
  endif()
  set(${var} "\"\\\"${text}\\\"\"" PARENT_SCOPE)
endfunction()

# Sets <var> to whether <lang>'s compiler is GCC or Clang with GCC's command
# line (not clang-cl). CMake before 3.26 leaves the front end's variant
# empty for GCC itself, so the compiler's id decides.
function(_hexloom_gnu_like lang var)
  if(CMAKE_${lang}_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$"
     AND NOT CMAKE_${lang}_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    set(${var} TRUE PARENT_SCOPE)
  else()
    set(${var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Sets <var> to whether <lang>'s compiler embeds with <method> (DIRECTIVE
# or ASSEMBLER), and <why> to the reason where it does not.
function(_hexloom_method_works method lang var why)
  set(id "${CMAKE_${lang}_COMPILER_ID}")
  _hexloom_gnu_like(${lang} gnu)
  if(NOT gnu)
    set(${var} FALSE PARENT_SCOPE)
    set(${why} "the ${lang} compiler is ${id}, and only GCC and Clang have it" PARENT_SCOPE)
    return()
  endif()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(here "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  string(CONCAT key "${method}\n${CMAKE_${lang}_COMPILER}\n${CMAKE_${lang}_COMPILER_VERSION}\n"
                    "${CMAKE_${lang}_FLAGS}\n${CMAKE_${lang}_FLAGS_${config}}\n${here}")
  string(SHA256 key "${key}")
  set(cached "_HEXLOOM_${method}_${lang}")
  if(NOT DEFINED ${cached} OR NOT "${${cached}}" MATCHES "^${key};")
    _hexloom_method_check(${method} ${lang} works)
    set(${cached} "${key};${works}" CACHE INTERNAL "")
  endif()
  list(GET ${cached} 1 works)
  set(${var} ${works} PARENT_SCOPE)
  set(log "${CMAKE_BINARY_DIR}/CMakeFiles/hexloom_check/${lang}_${method}.log")
  string(CONCAT reason "the ${lang} compiler (${id} ${CMAKE_${lang}_COMPILER_VERSION}) does not "
                      "embed the right bytes this way with this build's flags; see ${log}")
  set(${why} "${reason}" PARENT_SCOPE)
endfunction()

# Compiles <method>'s unit of check/check.bin and looks for the file's
# bytes in the object.
function(_hexloom_method_check method lang var)
  set(check "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check")
  set(dir "${CMAKE_BINARY_DIR}/CMakeFiles/hexloom_check/${lang}_${method}")
  file(REMOVE_RECURSE "${dir}")
  file(COPY "${check}/include" DESTINATION "${dir}")
  string(TOLOWER "${method}" name)
  set(unit "${dir}/check.c")
  if(lang STREQUAL "CXX")
    set(unit "${dir}/check.cpp")
  endif()
  configure_file("${check}/${name}.c" "${unit}" COPYONLY)
  _hexloom_method_options(${method} "${check}" options)
  if(method STREQUAL "ASSEMBLER")
    _hexloom_incbin("${check}/check.bin" incbin)
    list(APPEND options "-DHEXLOOM_INCBIN_0=${incbin}")
  endif()
  _hexloom_check_compile(${lang} "${unit}" "${dir}/check.o" built output ${options})
  set(works FALSE)
  if(built)
    file(READ "${dir}/check.o" bytes HEX)
    file(READ "${check}/check.bin" want HEX)
    string(FIND "${bytes}" "${want}00" at)
    if(NOT at EQUAL -1)
      set(works TRUE)
    else()
      string(APPEND output "\nThe library does not hold the bytes ${want}00.\n")
    endif()
  endif()
  file(WRITE "${CMAKE_BINARY_DIR}/CMakeFiles/hexloom_check/${lang}_${method}.log" "${output}")
  set(${var} ${works} PARENT_SCOPE)
endfunction()

# Compiles <unit> into <object> as the units are compiled: with the flags of
# CMAKE_<LANG>_FLAGS and CMAKE_<LANG>_FLAGS_<CONFIG> of CMAKE_BUILD_TYPE, the
# toolchain's target and sysroot, position-independent, in C11 or C++11,
# with <option>..., and never for link-time optimisation, under which the
# object would hold the compiler's own representation, where the bytes
# need not appear as they are. A compiler of the GNU command line is run as
# it is, which costs a tenth of a try_compile; others go through one.
function(_hexloom_check_compile lang unit object var output_var)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  _hexloom_gnu_like(${lang} gnu)
  if(gnu AND NOT CMAKE_OSX_ARCHITECTURES AND NOT CMAKE_OSX_SYSROOT
     AND NOT CMAKE_${lang}_COMPILER_EXTERNAL_TOOLCHAIN)
    separate_arguments(flags UNIX_COMMAND
      "${CMAKE_${lang}_FLAGS} ${CMAKE_${lang}_FLAGS_${config}}")
    separate_arguments(first UNIX_COMMAND "${CMAKE_${lang}_COMPILER_ARG1}")
    set(command "${CMAKE_${lang}_COMPILER}" ${first} ${flags}
      ${CMAKE_${lang}11_STANDARD_COMPILE_OPTION} ${CMAKE_${lang}_COMPILE_OPTIONS_PIC})
    if(CMAKE_${lang}_COMPILER_TARGET)
      list(APPEND command "${CMAKE_${lang}_COMPILE_OPTIONS_TARGET}${CMAKE_${lang}_COMPILER_TARGET}")
    endif()
    set(sysroot "${CMAKE_SYSROOT}")
    if(CMAKE_SYSROOT_COMPILE)
      set(sysroot "${CMAKE_SYSROOT_COMPILE}")
    endif()
    if(sysroot)
      list(APPEND command "${CMAKE_${lang}_COMPILE_OPTIONS_SYSROOT}${sysroot}")
    endif()
    list(APPEND command ${ARGN} -fno-lto -c "${unit}" -o "${object}")
    execute_process(COMMAND ${command} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(JOIN " " shown ${command})
    set(${output_var} "${shown}\n${out}" PARENT_SCOPE)
    if(rc EQUAL 0)
      set(${var} TRUE PARENT_SCOPE)
    else()
      set(${var} FALSE PARENT_SCOPE)
    endif()
    return()
  endif()
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  # The build type's flags are those of the try-compile configuration
  # (Debug unless set): with a build type, that is the build type.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "")
    set(CMAKE_TRY_COMPILE_CONFIGURATION "${CMAKE_BUILD_TYPE}")
  endif()
  try_compile(built SOURCES "${unit}"
    COMPILE_DEFINITIONS ${ARGN} -fno-lto
    CMAKE_FLAGS -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    ${lang}_STANDARD 11 ${lang}_EXTENSIONS OFF
    OUTPUT_VARIABLE output
    COPY_FILE "${object}"
    NO_CACHE)
  set(${var} ${built} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()
