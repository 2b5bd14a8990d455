# hexloom_embed(<target> <name> <input> [ALIGN <n>] [NUL] [DEPENDS <dep>...]
#               [METHOD <m>])
#
# Embeds <input> (relative to CMAKE_CURRENT_SOURCE_DIR) in <target> as
#
#   const unsigned char <name>[];   /* the file's bytes, read-only */
#   const size_t <name>_size;       /* the file's length */
#
# declared, with C linkage, in the generated header "hexloom/<name>.h":
#
#   hexloom_embed(app logo assets/logo.png ALIGN 16)
#   hexloom_embed(app licence LICENSE NUL)
#
#   #include "hexloom/logo.h"       /* from C or C++ */
#   fwrite(logo, 1, logo_size, out);
#
# With METHOD FRAGMENT hexloom makes a fragment of the input at build
# time; a unit generated from templates/embed.c.in (the header from
# templates/embed.h.in)
# includes it under <name>, const, and is compiled in an OBJECT library of
# its own (<target>_hexloom_<name>), so the target's warning flags and
# language standard do not apply to it. The unit is C where the project has
# C enabled, C++ otherwise; it is built with an unsigned plain char, which a
# C++ compiler needs for items of 0x80 and above. Its object is linked into
# <target> (an OBJECT library compiles the unit among its own sources,
# with its own flags), and the folder above hexloom/ goes on <target>'s
# include path (PRIVATE). The fragment and the unit are made again when
# the input or hexloom changes.
#
#   ALIGN <n>  the array starts on an n-byte boundary (a power of two).
#   NUL        the array holds one more byte, a 0 after the file's bytes, so
#              that C code can use it as a string; <name>_size stays the
#              file's length.
#   DEPENDS    targets and files that the input is made by or from, as in
#              add_custom_command(DEPENDS): for an input that another rule
#              makes, such as a custom target of another directory.
#   METHOD <m> how the bytes reach the object, over HEXLOOM_EMBED_METHOD
#              (AUTO, DIRECTIVE, ASSEMBLER, FRAGMENT: see hexloomMethod.cmake);
#              the unit comes from templates/embed_<method>.c.in.
#
# An empty input without NUL gives an empty initialiser, and standard C and
# C++ have no zero-length arrays: GCC and Clang make one (<name>_size 0)
# unless pedantic flags reach the unit (g++ refuses it under -Wpedantic;
# gcc, clang and clang++ warn, so -Wpedantic -Werror refuses it), and MSVC
# refuses it. With NUL an empty input gives the single 0 and a <name>_size
# of 0.
#
# Refused at configure time: a <name> that is not a C identifier, is a C or
# C++ keyword, is reserved (leading _ and a capital, or __) or is defined by
# <stddef.h>; a <name> already embedded in <target>, or whose array or
# _size symbol is another embed's there; a missing or non-compiled target; a
# bad ALIGN.
#
# The embed is private to <target>: the symbols' link names are unique to
# it (see _hexloom_link_name), and the header maps <name> and <name>_size
# to them, so the same <name> in two targets of one program gives each its
# own bytes. Another target reaches the embed through a function of
# <target>.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/hexloomPrivate.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/hexloomMethod.cmake")

function(hexloom_embed target name input)
  cmake_parse_arguments(PARSE_ARGV 3 arg "NUL" "ALIGN;METHOD" "DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "hexloom_embed(<target> <name> <input> [ALIGN <n>] [NUL] "
                        "[DEPENDS <dep>...] [METHOD <m>]): unexpected arguments: "
                        "${arg_UNPARSED_ARGUMENTS}")
  endif()
  _hexloom_check_name(hexloom_embed "${name}")
  _hexloom_check_reserved(hexloom_embed "${name}")
  _hexloom_check_align(hexloom_embed arg)
  _hexloom_embedding_target(hexloom_embed "${target}" target)
  _hexloom_claim(hexloom_embed "${target}" "${name}" "${name}" "${name}_size")
  _hexloom_unit_language(hexloom_embed lang)

  cmake_path(ABSOLUTE_PATH input BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  _hexloom_embed_method(hexloom_embed ${lang} "${arg_METHOD}" "${input}" method)
  cmake_path(GET input FILENAME input_name)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/hexloom_embed/${target}")
  set(stem "${name}")
  set(align 0)
  if(arg_ALIGN)
    set(align "${arg_ALIGN}")
    string(APPEND stem ".align${align}")
  endif()
  set(nul_bytes 0)
  if(arg_NUL)
    set(nul_bytes 1)
    string(APPEND stem ".nul")
  endif()
  set(fragment "${dir}/${stem}.inc")
  set(header "${dir}/include/hexloom/${name}.h")
  if(lang STREQUAL "C")
    set(unit "${dir}/${stem}.c")
  else()
    set(unit "${dir}/${stem}.cpp")
  endif()

  _hexloom_link_name("${target}" "${name}" name_link)
  _hexloom_link_name("${target}" "${name}_size" size_link)
  _hexloom_visibility("${target}" ${lang} visibility)
  set(hidden "${visibility_HIDDEN}")
  set(guard "HEXLOOM_EMBED_${name}_H")
  _hexloom_configure(embed.h.in "${header}")
  if(NOT method STREQUAL "FRAGMENT")
    _hexloom_method_unit(${method} "${unit}" "${input}" NAME "${name}"
      LINK_NAMES "${name_link}" "${size_link}" ALIGN ${align} NUL ${nul_bytes} HIDDEN ${hidden}
      TARGET "${target}")
    _hexloom_add_unit("${target}" "${target}_hexloom_${name}" ${lang} "${unit}")
    _hexloom_method_depends("${target}" "${target}_hexloom_${name}" "${unit}" ${arg_DEPENDS})
    target_include_directories("${target}" PRIVATE "${dir}/include")
    return()
  endif()

  set(source "${input}")
  if(arg_NUL)
    # CMake strings cannot hold a 0 byte: the copy with the 0 appended is
    # the input and a one-byte file, concatenated at build time.
    set(source "${dir}/${stem}.bin")
    set(here "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
    add_custom_command(
      OUTPUT "${source}"
      COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}" "-DNUL=${here}/hexloomNul.bin"
              "-DOUTPUT=${source}" -P "${here}/hexloomAppendNul.cmake"
      DEPENDS "${input}" "${here}/hexloomNul.bin" "${here}/hexloomAppendNul.cmake" ${arg_DEPENDS}
      COMMENT "Generating ${stem}.bin from ${input_name}"
      VERBATIM)
  endif()
  _hexloom_tool_rule(hexloom_embed "${source}" "${fragment}"
    "Generating ${stem}.inc from ${input_name}" ${arg_DEPENDS})

  _hexloom_expand(aligned.h.in aligned)
  _hexloom_configure(embed.c.in "${unit}")
  set_source_files_properties("${unit}" PROPERTIES OBJECT_DEPENDS "${fragment}")
  _hexloom_add_unit("${target}" "${target}_hexloom_${name}" ${lang} "${unit}" "${fragment}")
  target_include_directories("${target}" PRIVATE "${dir}/include")
endfunction()
