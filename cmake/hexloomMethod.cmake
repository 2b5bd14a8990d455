# How an embed's bytes reach its object. Nothing here is part of the
# interface but the cache variable HEXLOOM_EMBED_METHOD:
#
#   AUTO       (the default) ASSEMBLER where the unit is shown to compile on
#              this machine and the compiler passes its check, else
#              DIRECTIVE where that holds, else FRAGMENT; under
#              AddressSanitizer not ASSEMBLER
#   DIRECTIVE  C23 #embed in the array's initialiser: the compiler reads the
#              file without parsing text
#   ASSEMBLER  the assembler's .incbin in a top-level __asm__: the compiler
#              proper never sees the bytes
#   FRAGMENT   the bytes as C text in the unit, which any C or C++ compiler
#              takes
#   (OBJECT)   what AUTO takes for cl.exe, where it would be FRAGMENT: no
#              unit, but the COFF object that hexloom-embed writes
#
# hexloom-embed writes the unit of each way; the first two read the file by
# its path when the unit is compiled, so AUTO takes them only where the
# compile is shown to run here: the compiler named with nothing in front of
# it (the units clear their launcher), or behind a cache that compiles where
# it runs, by the entries HEXLOOM_COMPILER and HEXLOOM_CACHE of
# embed_rules.def (_hexloom_compiles_here). Any other wrapper, known or not,
# gets FRAGMENT. Where AUTO takes the assembler, hexloom-embed is passed
# --method auto and the compiler's words, and decides again at build time
# from what only the build sees (CCACHE_PREFIX): a compile it cannot show
# local gets FRAGMENT there. The assembler's unit names a copy of each file
# under the digest of its bytes, so a compile sent elsewhere all the same
# finds these bytes or none.
#
# Each method is checked once per language and build tree, the first time
# an embed needs it, by compiling a unit of a file that holds 0x00, 0x80
# and 0xff (check/, written with the macros of the shipped
# hexloom/hexloom_embed.h that the generated units use) with the flags that
# units get from CMAKE_<LANG>_FLAGS and CMAKE_<LANG>_FLAGS_<CONFIG> of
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
  # What #embed <...> cannot write in a name: embed_rules.def's entries.
  set(unnamed "")
  if(ARGC GREATER 6)
    set(unnamed "${ARGV6}")
  endif()
  get_property(refused GLOBAL PROPERTY _HEXLOOM_DIRECTIVE_REFUSES)
  foreach(hex IN LISTS refused)
    get_property(text GLOBAL PROPERTY _HEXLOOM_DIRECTIVE_TEXT_${hex})
    string(FIND "${name}" "${text}" at)
    if(NOT at EQUAL -1)
      set(unnamed "#embed <...> cannot write its name")
    endif()
  endforeach()
  if(name MATCHES "[\n\r]" AND NOT method STREQUAL "FRAGMENT")
    message(FATAL_ERROR "${caller}: ${method} cannot name '${name}', whose name has a line "
                        "break: use METHOD FRAGMENT")
  endif()
  _hexloom_compiles_here(${lang} "${target}" elsewhere words)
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
  # Where the bytes would be C for cl.exe, hexloom-embed writes the object
  # itself: nothing compiles it, so no compile elsewhere reads a path.
  set(machine "")
  if(method STREQUAL "AUTO" AND chosen STREQUAL "FRAGMENT" AND NOT sanitized)
    _hexloom_coff_machine(${lang} "${target}" machine)
    if(machine)
      set(chosen OBJECT)
    endif()
  endif()
  _hexloom_announce(${lang} ${from} ${method} ${chosen} "${name}" "${elsewhere}")
  set(${var} ${chosen} PARENT_SCOPE)
  # The assembler that AUTO takes is decided again by hexloom-embed when it
  # runs, from the words of the units' compile (_hexloom_unit_args).
  string(TOLOWER ${chosen} named)
  if(method STREQUAL "AUTO" AND chosen STREQUAL "ASSEMBLER")
    set(named auto)
  elseif(chosen STREQUAL "OBJECT")
    set(named "coff-${machine}")
  endif()
  set(${var}_ARGS "--method\n${named}\n" PARENT_SCOPE)
endfunction()

# Sets <var> to the machine of hexloom-embed's COFF objects (x64, x86,
# arm64) where <target>'s <lang> units would be the bytes as C for cl.exe,
# which has neither .incbin nor #embed, or to an empty string. An OBJECT
# library hands on only the objects that it compiles, so it keeps C.
function(_hexloom_coff_machine lang target var)
  set(${var} "" PARENT_SCOPE)
  get_target_property(type "${target}" TYPE)
  if(CMAKE_${lang}_COMPILER_ID STREQUAL "MSVC" AND NOT type STREQUAL "OBJECT_LIBRARY")
    string(TOLOWER "${CMAKE_${lang}_COMPILER_ARCHITECTURE_ID}" machine)
    if(machine MATCHES "^(x64|x86|arm64)$")
      set(${var} "${machine}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# Sets <var> to the way that <method> takes for <lang>, where <elsewhere>
# says why a compile may run on another machine (empty where it is shown
# to run here), <sanitized> whether ASan instruments the units and
# <unnamed> why #embed cannot name the file <name>; a method named
# explicitly that cannot be taken stops the configure with a message that
# starts with <who>.
function(_hexloom_method_choose who lang method elsewhere sanitized unnamed name var)
  set(chosen FRAGMENT)
  # The assembler first: it is the fastest where it works (compile-cost.md).
  foreach(candidate ASSEMBLER DIRECTIVE)
    if(method STREQUAL "AUTO" AND (elsewhere OR (candidate STREQUAL "DIRECTIVE" AND unnamed)
       OR (candidate STREQUAL "ASSEMBLER" AND sanitized)))
      continue()
    elseif(method STREQUAL "AUTO" OR method STREQUAL candidate)
      _hexloom_method_works(${candidate} ${lang} works why)
      if(works AND candidate STREQUAL "DIRECTIVE" AND unnamed)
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
# with why AUTO took it where the compiler goes through a cache or a
# wrapper, then the name of each unit that AUTO makes another way, and
# once, the reason that a method named explicitly may give another
# machine's bytes.
function(_hexloom_announce lang from method chosen name elsewhere)
  get_property(default GLOBAL PROPERTY _HEXLOOM_METHOD_${lang})
  if(from STREQUAL "HEXLOOM_EMBED_METHOD" AND NOT default)
    set_property(GLOBAL PROPERTY _HEXLOOM_METHOD_${lang} ${chosen})
    get_property(through GLOBAL PROPERTY _HEXLOOM_THROUGH_${lang})
    set(why "")
    if(method STREQUAL "AUTO" AND elsewhere)
      set(why ": ${elsewhere}")
    elseif(method STREQUAL "AUTO" AND chosen STREQUAL "ASSEMBLER" AND through)
      set(why ": the ${lang} compiler goes through ${through}, which compiles here, and a "
              "compile that the build hands on (CCACHE_PREFIX) takes FRAGMENT")
    endif()
    string(CONCAT why ${why})
    message(STATUS "hexloom_embed: ${lang} embeds use ${chosen} (HEXLOOM_EMBED_METHOD "
                   "${HEXLOOM_EMBED_METHOD})${why}")
  elseif(default AND NOT chosen STREQUAL default AND method STREQUAL "AUTO")
    message(STATUS "hexloom_embed: '${name}' takes ${chosen}")
  endif()
  get_property(warned GLOBAL PROPERTY _HEXLOOM_WARNED_${lang}_${chosen} SET)
  if(elsewhere AND chosen MATCHES "^(ASSEMBLER|DIRECTIVE)$" AND NOT warned)
    set_property(GLOBAL PROPERTY _HEXLOOM_WARNED_${lang}_${chosen} TRUE)
    message(WARNING "hexloom_embed: ${from} ${chosen} is taken as asked, although ${elsewhere}: "
                    "a compile on another machine reads the file there. AUTO would take FRAGMENT.")
  endif()
endfunction()

# Sets <var> to whether <target>'s units are compiled for AddressSanitizer:
# -fsanitize=...address... (/fsanitize= with cl's command line) in the
# flags that reach them, or in <target>'s
# own options, which its units then get too (_hexloom_unit_objects). ASan
# guards arrays that C defines, not data in assembly.
function(_hexloom_sanitized lang target var)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  get_directory_property(directory COMPILE_OPTIONS)
  get_target_property(own "${target}" COMPILE_OPTIONS)
  set(flags "${CMAKE_${lang}_FLAGS} ${CMAKE_${lang}_FLAGS_${config}} ${directory} ${own}")
  if(flags MATCHES "[-/]fsanitize=[^ ;]*address")
    set(${var} TRUE PARENT_SCOPE)
  else()
    set(${var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Sets <var> to a sentence's end that says why a compile of <target>'s
# <lang> units is not shown to run on this machine, or to an empty string
# where it is, and <words_var> to the words of the compile's command. The
# units are compiled by the compiler and its first words (CC="ccache gcc"),
# with no launcher, but an OBJECT library that embeds compiles them as its
# own sources, through its launcher. The global property
# _HEXLOOM_THROUGH_<lang> names the cache that the compile goes through.
function(_hexloom_compiles_here lang target var words_var)
  separate_arguments(first UNIX_COMMAND "${CMAKE_${lang}_COMPILER_ARG1}")
  set(words "${CMAKE_${lang}_COMPILER}" ${first})
  get_target_property(type "${target}" TYPE)
  get_target_property(own "${target}" ${lang}_COMPILER_LAUNCHER)
  if(type STREQUAL "OBJECT_LIBRARY" AND own)
    set(words ${own} ${words})
  endif()
  # The same words give the same answer for every embed of the configure.
  string(SHA256 key "${words}")
  get_property(known GLOBAL PROPERTY _HEXLOOM_HERE_${key} SET)
  if(NOT known)
    set(through "")
    _hexloom_words_here("${words}" elsewhere)
    if(elsewhere)
      string(JOIN " " shown ${words})
      set(elsewhere "the ${lang} compile '${shown}' is not shown to run on this machine "
                    "(${elsewhere})")
      string(CONCAT elsewhere ${elsewhere})
    endif()
    set_property(GLOBAL PROPERTY _HEXLOOM_HERE_${key} "${elsewhere}")
    set_property(GLOBAL PROPERTY _HEXLOOM_THROUGH_${lang} "${through}")
  endif()
  get_property(elsewhere GLOBAL PROPERTY _HEXLOOM_HERE_${key})
  set(${var} "${elsewhere}" PARENT_SCOPE)
  set(${words_var} "${words}" PARENT_SCOPE)
endfunction()

# Sets <var> to an empty string where the command <words> is shown to
# compile here, else to why not, and <through> in the caller to the cache
# it goes through. Its first word, found on the PATH and its links
# followed, must be a HEXLOOM_COMPILER, or a HEXLOOM_CACHE followed by one:
# the next word, or where the cache is called by a compiler's name (a
# masquerade folder), the next program of that name on the PATH that is
# not the cache, as the cache finds it; and ccache hands no compile on
# (its prefix_command and CCACHE_PREFIX are empty). A script is a wrapper
# that nothing knows, whatever its name. <behind>, where given, is the
# cache in front of <words>, which must then be a compiler.
function(_hexloom_words_here words var)
  list(POP_FRONT words word)
  _hexloom_program("${word}" program name)
  _hexloom_named(COMPILER "${name}" compiler)
  _hexloom_named(CACHE "${name}" cache)
  set(${var} "" PARENT_SCOPE)
  if(NOT program)
    set(${var} "there is no program '${word}'" PARENT_SCOPE)
  elseif(name STREQUAL "")
    set(${var} "${word} is a script, a wrapper that hexloom does not know" PARENT_SCOPE)
  elseif(compiler)
    return()
  elseif(NOT cache OR ARGC GREATER 2)
    set(${var} "${word} is no compiler or cache that hexloom knows" PARENT_SCOPE)
    if(ARGC GREATER 2)
      set(${var} "${word} follows ${ARGV2}, which takes a compiler" PARENT_SCOPE)
    endif()
  else()
    set(through "${name}" PARENT_SCOPE)
    if(name STREQUAL "ccache")
      _hexloom_ccache_prefix("${program}" prefix)
      if(prefix)
        set(${var} "ccache hands its compiles to ${prefix}" PARENT_SCOPE)
        return()
      endif()
    endif()
    cmake_path(GET word FILENAME called)
    _hexloom_program_name("${called}" called)
    if(called STREQUAL name)
      _hexloom_words_here("${words}" next ${name})
    else()
      _hexloom_behind("${called}" "${program}" behind)
      _hexloom_words_here("${behind};${words}" next ${name})
    endif()
    set(${var} "${next}" PARENT_SCOPE)
  endif()
endfunction()

# Sets <var> to the real path of the program that <word> runs, found on the
# PATH where it names no path, or to an empty string where there is none,
# and <name_var> to its name as _hexloom_program_name gives it, or to an
# empty string where it is a script (#!).
function(_hexloom_program word var name_var)
  if(NOT IS_ABSOLUTE "${word}" AND NOT word MATCHES "/")
    unset(path)
    find_program(path NAMES "${word}" NO_CACHE)
    set(word "${path}")
  endif()
  set(${var} "" PARENT_SCOPE)
  set(${name_var} "" PARENT_SCOPE)
  if(word AND EXISTS "${word}" AND NOT IS_DIRECTORY "${word}")
    file(REAL_PATH "${word}" word)
    set(${var} "${word}" PARENT_SCOPE)
    file(READ "${word}" start LIMIT 2 HEX)
    if(NOT start STREQUAL "2321")
      cmake_path(GET word FILENAME name)
      _hexloom_program_name("${name}" name)
      set(${name_var} "${name}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# Sets <var> to the program name in the file name <name>: without .exe, a
# HEXLOOM_PROGRAM_SUFFIX of embed_rules.def and a -<version> suffix
# (x86_64-w64-mingw32-gcc-12-posix: x86_64-w64-mingw32-gcc).
function(_hexloom_program_name name var)
  string(REGEX REPLACE "[.]exe$" "" name "${name}")
  get_property(suffixes GLOBAL PROPERTY _HEXLOOM_PROGRAM_SUFFIX)
  foreach(suffix IN LISTS suffixes)
    string(REGEX REPLACE "-${suffix}$" "" name "${name}")
  endforeach()
  string(REGEX REPLACE "-[0-9][0-9.]*$" "" name "${name}")
  set(${var} "${name}" PARENT_SCOPE)
endfunction()

# Sets <var> to whether the program name <name> is one of <kind>'s entries
# of embed_rules.def, alone or after a target's prefix and a dash.
function(_hexloom_named kind name var)
  get_property(entries GLOBAL PROPERTY _HEXLOOM_${kind})
  foreach(entry IN LISTS entries)
    string(LENGTH "${name}" n)
    string(LENGTH "-${entry}" k)
    set(tail "")
    if(n GREATER k)
      math(EXPR at "${n} - ${k}")
      string(SUBSTRING "${name}" ${at} -1 tail)
    endif()
    if(name STREQUAL entry OR tail STREQUAL "-${entry}")
      set(${var} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${var} FALSE PARENT_SCOPE)
endfunction()

# Sets <var> to the first program <name> on the PATH whose real path is not
# <cache>, as a cache run under that name finds its compiler, or to <name>
# where there is none.
function(_hexloom_behind name cache var)
  set(${var} "${name}" PARENT_SCOPE)
  cmake_path(CONVERT "$ENV{PATH}" TO_CMAKE_PATH_LIST dirs NORMALIZE)
  foreach(dir IN LISTS dirs)
    if(EXISTS "${dir}/${name}" AND NOT IS_DIRECTORY "${dir}/${name}")
      file(REAL_PATH "${dir}/${name}" program)
      if(NOT program STREQUAL cache)
        set(${var} "${dir}/${name}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

# Sets <var> to the command that ccache <ccache> puts in front of the
# compiler: CCACHE_PREFIX at configure time, else its prefix_command,
# asked once a configure.
function(_hexloom_ccache_prefix ccache var)
  if(NOT "$ENV{CCACHE_PREFIX}" STREQUAL "")
    set(${var} "$ENV{CCACHE_PREFIX}" PARENT_SCOPE)
    return()
  endif()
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
# unit is never compiled for link-time optimisation: GCC 12 then drops assembler options
# and can lose an archive member's top-level assembly, and Clang runs the
# assembler at link time, away from the unit's options.
function(_hexloom_method_options method dir var)
  if(method STREQUAL "DIRECTIVE" AND MSVC)
    # clang-cl takes Clang's own options through /clang:.
    set(${var} "/clang:--embed-dir=${dir}" PARENT_SCOPE)
  elseif(method STREQUAL "DIRECTIVE")
    set(${var} "--embed-dir=${dir}" PARENT_SCOPE)
  elseif(method STREQUAL "ASSEMBLER")
    set(${var} -fno-lto PARENT_SCOPE)
  else()
    set(${var} "" PARENT_SCOPE)
  endif()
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
  # GCC and Clang with either command line: clang-cl has the assembler's
  # .incbin and #embed too. MSVC has neither.
  if(NOT id MATCHES "^(GNU|Clang|AppleClang)$")
    set(${var} FALSE PARENT_SCOPE)
    string(CONCAT reason "the ${lang} compiler is ${id}, which has neither the assembler's "
                         ".incbin nor #embed")
    set(${why} "${reason}" PARENT_SCOPE)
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
# bytes in the object. The file is copied beside the unit, where the
# assembler reads it by its absolute path, as the units' copies are read,
# and #embed from --embed-dir. A build folder whose path holds a quote or
# a backslash fails the assembler's check, and so never takes it.
function(_hexloom_method_check method lang var)
  set(check "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check")
  set(dir "${CMAKE_BINARY_DIR}/CMakeFiles/hexloom_check/${lang}_${method}")
  file(REMOVE_RECURSE "${dir}")
  file(COPY "${check}/check.bin" DESTINATION "${dir}")
  string(TOLOWER "${method}" name)
  set(unit "${dir}/check.c")
  if(lang STREQUAL "CXX")
    set(unit "${dir}/check.cpp")
  endif()
  configure_file("${check}/${name}.c" "${unit}" COPYONLY)
  _hexloom_method_options(${method} "${dir}" options)
  _hexloom_shipped_include(shipped)
  list(APPEND options "-I${shipped}" "-DHEXLOOM_CHECK_FILE=\"\\\"${dir}/check.bin\\\"\"")
  _hexloom_check_compile(${lang} "${unit}" "${dir}/check.o" built output ${options})
  set(works FALSE)
  if(built)
    file(READ "${dir}/check.o" bytes HEX)
    file(READ "${check}/check.bin" want HEX)
    string(FIND "${bytes}" "${want}00" at)
    if(NOT at EQUAL -1)
      set(works TRUE)
    else()
      string(APPEND output "\nThe object does not hold the bytes ${want}00.\n")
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
