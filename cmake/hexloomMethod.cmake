# How an embed's bytes reach its object. Nothing here is part of the
# interface but the cache variable HEXLOOM_EMBED_METHOD:
#
#   AUTO       (the default) DIRECTIVE where the unit's compiler passes the
#              check below, else ASSEMBLER where it is GCC or Clang and
#              passes its check, else FRAGMENT
#   DIRECTIVE  C23 #embed in the array's initialiser: no hexloom at build
#              time, and the compiler reads the file without parsing text
#   ASSEMBLER  the assembler's .incbin in a top-level __asm__: no hexloom at
#              build time, and the compiler proper never sees the bytes
#   FRAGMENT   hexloom writes the bytes as C at build time, which any C or
#              C++ compiler takes
#
#   _hexloom_embed_method(<caller> <lang> <requested> <input> <var> [<name>])
#                         the method of one embed of <input>: <requested>
#                         (a METHOD keyword, or empty for
#                         HEXLOOM_EMBED_METHOD); <name> is the text that
#                         the unit writes for it (default: its file name)
#   _hexloom_method_unit(<method> <unit> <input> NAME <name>
#                        LINK_NAMES <data> <size> ALIGN <n> NUL <0|1>
#                        HIDDEN <0|1> [TARGET <target>])
#                         writes the unit of one DIRECTIVE or ASSEMBLER embed
#                         of <target>, and gives it its options
#   _hexloom_method_array(<method> <base> <path> <symbol> <align> <var>)
#                         one file's array, with its 0, for a unit of a table
#   _hexloom_method_unit_options(<unit> <base> <target> <method>...)
#                         the options of a table's unit with those arrays
#   _hexloom_method_depends(<target> <unit target> <unit> <dep>...)
#                         makes the unit wait for <dep>... (targets or files)
#
# Each method is checked once per language, the first time an embed needs
# it, by compiling the method's own template for a file that holds 0x00,
# 0x80 and 0xff between two markers (hexloomCheck.bin) with the flags that
# the units get from the variables, CMAKE_<LANG>_FLAGS and
# CMAKE_<LANG>_FLAGS_<CONFIG> of CMAKE_BUILD_TYPE, and finding the bytes in
# the object: that works in cross builds, where nothing can run. The result
# is cached with the compiler and flags it was found with. Options of
# directories and targets (COMPILE_OPTIONS) are not part of the check.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/hexloomPrivate.cmake")

set(HEXLOOM_EMBED_METHOD AUTO CACHE STRING
  "How hexloom_embed() compiles a file's bytes: AUTO, DIRECTIVE, ASSEMBLER or FRAGMENT")
set_property(CACHE HEXLOOM_EMBED_METHOD PROPERTY STRINGS AUTO DIRECTIVE ASSEMBLER FRAGMENT)

function(_hexloom_embed_method caller lang requested input var)
  set(methods AUTO DIRECTIVE ASSEMBLER FRAGMENT)
  set(from "METHOD")
  if(requested STREQUAL "")
    set(requested "${HEXLOOM_EMBED_METHOD}")
    set(from "HEXLOOM_EMBED_METHOD")
  endif()
  string(TOUPPER "${requested}" method)
  if(NOT method IN_LIST methods)
    message(FATAL_ERROR "${caller}: ${from} '${requested}' is not AUTO, DIRECTIVE, ASSEMBLER "
                        "or FRAGMENT")
  endif()
  if(method STREQUAL "AUTO")
    set(method FRAGMENT)
    foreach(candidate DIRECTIVE ASSEMBLER)
      _hexloom_method_works(${candidate} ${lang} works why)
      if(works)
        set(method ${candidate})
        break()
      endif()
    endforeach()
  elseif(NOT method STREQUAL "FRAGMENT")
    _hexloom_method_works(${method} ${lang} works why)
    if(NOT works)
      message(FATAL_ERROR "${caller}: ${from} ${method}: ${why}")
    endif()
  endif()
  # One line per language for the project's default, the first time it is
  # needed in a configure.
  get_property(told GLOBAL PROPERTY _HEXLOOM_METHOD_TOLD_${lang})
  if(from STREQUAL "HEXLOOM_EMBED_METHOD" AND NOT told)
    set_property(GLOBAL PROPERTY _HEXLOOM_METHOD_TOLD_${lang} TRUE)
    message(STATUS
      "hexloom_embed: ${lang} embeds use ${method} (HEXLOOM_EMBED_METHOD ${requested})")
  endif()

  # Names that a unit cannot write: the file's name, or a table's whole
  # path. A header name has no escapes, ends at >, and trigraphs are
  # replaced inside it before C++17: AUTO takes the assembler for those.
  if(ARGC GREATER 5)
    set(input_name "${ARGV5}")
  else()
    cmake_path(GET input FILENAME input_name)
  endif()
  if(input_name MATCHES "[\n\r]" AND NOT method STREQUAL "FRAGMENT")
    message(FATAL_ERROR "${caller}: ${method} cannot name '${input}', whose name has a line "
                        "break: use METHOD FRAGMENT")
  endif()
  set(directive_name TRUE)
  foreach(text "\"" "\\" ">" "??")
    string(FIND "${input_name}" "${text}" at)
    if(NOT at EQUAL -1)
      set(directive_name FALSE)
    endif()
  endforeach()
  if(method STREQUAL "DIRECTIVE" AND NOT directive_name)
    if(NOT requested MATCHES "^[Aa][Uu][Tt][Oo]$")
      message(FATAL_ERROR "${caller}: ${from} DIRECTIVE cannot name '${input_name}' in "
                          "#embed <...>: use METHOD ASSEMBLER or FRAGMENT")
    endif()
    _hexloom_method_works(ASSEMBLER ${lang} works why)
    if(works)
      set(method ASSEMBLER)
    else()
      set(method FRAGMENT)
    endif()
  endif()
  set(${var} ${method} PARENT_SCOPE)
endfunction()

# The options that a unit of <method> needs to find <dir>, the directory
# of its input, and the rest it must be compiled with. ASSEMBLER's unit
# names its files by the definitions of _hexloom_method_incbin, and is
# never compiled for link-time optimisation: GCC 12 then drops assembler
# options and can lose an archive member's top-level assembly, and Clang
# runs the assembler at link time, away from the unit's options.
function(_hexloom_method_options method dir var)
  if(method STREQUAL "DIRECTIVE")
    set(${var} "--embed-dir=${dir}" PARENT_SCOPE)
  else()
    set(${var} -fno-lto PARENT_SCOPE)
  endif()
endfunction()

# Sets <var> to the C string literal, quotes included, of the assembler's
# string that names <file> to .incbin. The path is absolute: the assembler
# looks for a relative name in its working directory first, the build's,
# where a file of the same name (CMakeCache.txt, Makefile) would win over
# any -I directory. So that the generated unit holds no path of the
# build's, the literal is the value of a definition on the unit's command
# line, which the unit's .incbin names; every byte but letters, digits and
# / . _ + - is an octal escape of the assembler's, so the value holds
# nothing that a build tool or the preprocessor could take for something
# else (CMake cannot pass # in a definition to every build tool, nor ; in
# a list of definitions).
function(_hexloom_method_incbin file var)
  string(HEX "${file}" hex)
  string(LENGTH "${hex}" digits)
  set(text "")
  foreach(at RANGE 0 ${digits} 2)
    if(at EQUAL digits)
      break()
    endif()
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "0x${byte}")
    # 0-9, A-Z, a-z and / . _ + - as they are.
    if((value GREATER_EQUAL 48 AND value LESS_EQUAL 57) OR (value GREATER_EQUAL 65 AND
       value LESS_EQUAL 90) OR (value GREATER_EQUAL 97 AND value LESS_EQUAL 122) OR
       value MATCHES "^(47|46|95|43|45)$")
      string(ASCII ${value} char)
      string(APPEND text "${char}")
    else()
      # The assembler's \ooo, with its backslash doubled for the C literal.
      math(EXPR high "${value} >> 6")
      math(EXPR middle "(${value} >> 3) & 7")
      math(EXPR low "${value} & 7")
      string(APPEND text "\\\\${high}${middle}${low}")
    endif()
  endforeach()
  set(${var} "\"\\\"${text}\\\"\"" PARENT_SCOPE)
endfunction()

# Sets <var> to whether <lang>'s compiler embeds with <method> (DIRECTIVE
# or ASSEMBLER), and <why> to the reason where it does not.
function(_hexloom_method_works method lang var why)
  set(id "${CMAKE_${lang}_COMPILER_ID}")
  if(NOT id MATCHES "^(GNU|Clang|AppleClang)$"
     OR CMAKE_${lang}_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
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
    _hexloom_method_check(${method} ${lang} works log)
    set(${cached} "${key};${works}" CACHE INTERNAL "")
  endif()
  list(GET ${cached} 1 works)
  set(${var} ${works} PARENT_SCOPE)
  set(log "${CMAKE_BINARY_DIR}/CMakeFiles/hexloom_check/${lang}_${method}.log")
  string(CONCAT reason "the ${lang} compiler (${id} ${CMAKE_${lang}_COMPILER_VERSION}) does not "
                      "embed the right bytes this way with this build's flags; see ${log}")
  set(${why} "${reason}" PARENT_SCOPE)
endfunction()

# Compiles <method>'s unit for hexloomCheck.bin into a static library and
# looks for the file's bytes in it.
function(_hexloom_method_check method lang var)
  set(here "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  set(dir "${CMAKE_BINARY_DIR}/CMakeFiles/hexloom_check/${lang}_${method}")
  set(log "${CMAKE_BINARY_DIR}/CMakeFiles/hexloom_check/${lang}_${method}.log")
  file(REMOVE_RECURSE "${dir}")
  if(lang STREQUAL "C")
    set(unit "${dir}/check.c")
    set(standard C_STANDARD 11 C_EXTENSIONS OFF)
  else()
    set(unit "${dir}/check.cpp")
    set(standard CXX_STANDARD 11 CXX_EXTENSIONS OFF)
  endif()
  file(WRITE "${dir}/include/hexloom/hexloom_check.h" [[
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
extern const unsigned char hexloom_check[];
extern const size_t hexloom_check_size;
#ifdef __cplusplus
}
#endif
]])
  _hexloom_method_unit(${method} "${unit}" "${here}/hexloomCheck.bin" NAME hexloom_check
    LINK_NAMES hexloom_check hexloom_check_size ALIGN 16 NUL 1 HIDDEN 0)
  _hexloom_method_options(${method} "${here}" options)
  if(method STREQUAL "ASSEMBLER")
    _hexloom_method_incbin("${here}/hexloomCheck.bin" incbin)
    list(APPEND options "-DHEXLOOM_INCBIN_=${incbin}")
  endif()
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  # The build type's flags, CMAKE_<LANG>_FLAGS_<CONFIG>, are those of the
  # try-compile configuration (Debug unless set): with a build type, that
  # is the build type, as for the units.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "")
    set(CMAKE_TRY_COMPILE_CONFIGURATION "${CMAKE_BUILD_TYPE}")
  endif()
  # Under -flto in the flags the object would hold the compiler's own
  # representation, where the bytes need not appear as they are.
  try_compile(built SOURCES "${unit}"
    COMPILE_DEFINITIONS -funsigned-char ${options} -fno-lto
    CMAKE_FLAGS -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    ${standard}
    OUTPUT_VARIABLE output
    COPY_FILE "${dir}/check.a"
    NO_CACHE)
  set(works FALSE)
  if(built)
    file(READ "${dir}/check.a" bytes HEX)
    file(READ "${here}/hexloomCheck.bin" want HEX)
    string(FIND "${bytes}" "${want}00" at)
    if(NOT at EQUAL -1)
      set(works TRUE)
    else()
      string(APPEND output "\nThe library does not hold the bytes ${want}00.\n")
    endif()
  endif()
  file(WRITE "${log}" "${output}")
  set(${var} ${works} PARENT_SCOPE)
endfunction()

function(_hexloom_method_unit method unit input)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "NAME;ALIGN;NUL;HIDDEN;TARGET" "LINK_NAMES")
  set(name "${arg_NAME}")
  list(GET arg_LINK_NAMES 0 name_link)
  list(GET arg_LINK_NAMES 1 size_link)
  set(align "${arg_ALIGN}")
  set(nul_bytes "${arg_NUL}")
  set(hidden "${arg_HIDDEN}")
  cmake_path(GET input FILENAME input_name)
  cmake_path(GET input PARENT_PATH input_dir)
  if(method STREQUAL "DIRECTIVE")
    set(embed_file "${input_name}")
    if(nul_bytes)
      set(embed_parameters " suffix(, 0) if_empty(0)")
    else()
      set(embed_parameters "")
    endif()
    _hexloom_expand(aligned.h.in aligned)
    _hexloom_expand(embed_line.c.in embed_line)
    _hexloom_configure(embed_directive.c.in "${unit}")
  elseif(method STREQUAL "ASSEMBLER")
    if(align EQUAL 0)
      set(align 1)
    endif()
    _hexloom_expand(asm_sections.h asm_sections)
    _hexloom_configure(embed_assembler.c.in "${unit}")
  else()
    message(FATAL_ERROR "_hexloom_method_unit: no unit of its own for ${method}")
  endif()
  _hexloom_method_options(${method} "${input_dir}" options)
  # The unit may join <target> itself, in the directory of <target>.
  set(where DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  if(arg_TARGET)
    list(APPEND where TARGET_DIRECTORY "${arg_TARGET}")
  endif()
  set_property(SOURCE "${unit}" ${where} PROPERTY COMPILE_OPTIONS "${options}")
  set_property(SOURCE "${unit}" ${where} PROPERTY OBJECT_DEPENDS "${input}")
  if(method STREQUAL "ASSEMBLER")
    _hexloom_method_incbin("${input}" incbin)
    set_property(SOURCE "${unit}" ${where} PROPERTY COMPILE_DEFINITIONS
      "HEXLOOM_INCBIN_=${incbin}")
  endif()
endfunction()

# <unit> of <unit target> (or of <target> itself, where an OBJECT library
# takes the unit as its own source) is compiled after the targets and
# files <dep>..., which make its input.
function(_hexloom_method_depends target objects unit)
  if(NOT TARGET "${objects}")
    set(objects "${target}")
  endif()
  foreach(dep IN LISTS ARGN)
    if(TARGET "${dep}")
      add_dependencies("${objects}" "${dep}")
    else()
      cmake_path(ABSOLUTE_PATH dep BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
      set_property(SOURCE "${unit}" DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
        TARGET_DIRECTORY "${target}" APPEND PROPERTY OBJECT_DEPENDS "${dep}")
    endif()
  endforeach()
endfunction()

# One file of a table, <base>/<path>, as the array <symbol> for a unit of
# the table's (see _hexloom_file_array): <var> is its C text, <var>_DEPENDS
# the input. The unit's options are those of _hexloom_method_options for
# <base>. A path is written relative to <base>, as the table has it.
function(_hexloom_method_array method base path symbol align var)
  string(REPLACE "*/" "* /" path_comment "${path}")
  if(method STREQUAL "DIRECTIVE")
    set(embed_file "${path}")
    set(embed_parameters " suffix(, 0) if_empty(0)")
    set(${var}_DEFINITIONS "" PARENT_SCOPE)
    _hexloom_expand(embed_line.c.in embed_line)
    _hexloom_expand(files_array_directive.c.in text)
  else()
    _hexloom_method_incbin("${base}/${path}" incbin)
    set(${var}_DEFINITIONS "HEXLOOM_INCBIN_${symbol}=${incbin}" PARENT_SCOPE)
    set(balign ${align})
    if(balign EQUAL 0)
      set(balign 1)
    endif()
    _hexloom_expand(asm_sections.h asm_sections)
    _hexloom_expand(files_array_assembler.c.in text)
  endif()
  set(${var} "${text}" PARENT_SCOPE)
  set(${var}_DEPENDS "${base}/${path}" PARENT_SCOPE)
  set(${var}_STEP "" PARENT_SCOPE)
endfunction()

# Gives <unit>, a unit of a table of <target> whose arrays take <method>...,
# the options that those methods need for files under <base>, and the
# definitions <definition>... of its arrays.
function(_hexloom_method_unit_options unit base target)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "DEFINITIONS")
  set(options "")
  foreach(method IN LISTS arg_UNPARSED_ARGUMENTS)
    if(NOT method STREQUAL "FRAGMENT")
      _hexloom_method_options(${method} "${base}" more)
      list(APPEND options ${more})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES options)
  if(options)
    set_property(SOURCE "${unit}" DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
      TARGET_DIRECTORY "${target}" PROPERTY COMPILE_OPTIONS "${options}")
  endif()
  if(arg_DEFINITIONS)
    set_property(SOURCE "${unit}" DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
      TARGET_DIRECTORY "${target}" PROPERTY COMPILE_DEFINITIONS "${arg_DEFINITIONS}")
  endif()
endfunction()
