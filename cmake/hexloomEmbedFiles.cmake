# hexloom_embed_files(<target> <name> FILES <file>... [BASE <dir>] [ALIGN <n>]
#                     [DEPENDS <dep>...] [METHOD <m>])
#
# Embeds <file>... in <target> as one table, with C linkage, declared in the
# generated header "hexloom/<name>.h":
#
#   struct hexloom_file { const char *path; const unsigned char *data; size_t size; };
#   extern const struct hexloom_file <name>[];    /* sorted by path, bytewise */
#   extern const size_t <name>_count;
#   const struct hexloom_file *<name>_find(const char *path);  /* NULL if absent */
#
#   hexloom_embed_files(server www BASE www FILES www/index.html www/css/site.css)
#
#   #include "hexloom/www.h"         /* from C or C++ */
#   const struct hexloom_file *page = www_find("css/site.css");
#
# <file>... and BASE (default: CMAKE_CURRENT_SOURCE_DIR) are relative to
# CMAKE_CURRENT_SOURCE_DIR, or absolute, and both are normalised lexically
# (no symbolic link is resolved). A file's path in the table is its path
# under BASE, with / between names on every platform. Each file's bytes are
# read-only and followed by a 0 that size does not count, so that a text is
# also a string and an empty file an array; ALIGN <n> (a power of two)
# aligns each file's bytes. struct hexloom_file is defined in a header of
# its own, hexloom/hexloom_file.h, which every table's header includes.
#
# The files' arrays are compiled in units that take files in path order up
# to about 64 KiB of input each (a larger file has a unit of its own): few
# compiler runs for many small files, and large files compiled in
# parallel. A file that the build makes (GENERATED, or missing at configure
# time) has a unit of its own too. One rule a unit makes its fragments with
# hexloom at build time, from copies of the files with a 0 appended. The
# arrays are hidden symbols, reached only through the table. The table's
# unit is written at build time, as it holds the files' sizes. The units
# are compiled as hexloom_embed()'s are, in an OBJECT library of their own,
# <target>_hexloom_<name> (C where the project has C enabled, C++
# otherwise, with an unsigned plain char), linked into <target>, and the
# folder above hexloom/ goes on <target>'s include path (PRIVATE). Editing
# a file makes its unit's fragments and the table's unit again; the table
# compiles again only if a size has changed. DEPENDS <dep>... (targets or
# files) are made before any of them. METHOD <m>, over HEXLOOM_EMBED_METHOD,
# is how each array is made, as for hexloom_embed() (hexloomMethod.cmake):
# with DIRECTIVE or ASSEMBLER a unit reads its files itself and hexloom
# does not run; AUTO may take the assembler for a file whose path #embed
# cannot write.
#
# Refused at configure time, with a message that starts with
# hexloom_embed_files: a file outside BASE, two files with the same path in
# the table, a directory, an empty FILES; a <name> that hexloom_embed()
# refuses, or hexloom_file; a <name> whose symbols (<name>, <name>_count,
# <name>_find) are those of another embed or table of <target>; a bad ALIGN.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/hexloomPrivate.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/hexloomMethod.cmake")

function(hexloom_embed_files target name)
  set(usage "hexloom_embed_files(<target> <name> FILES <file>... [BASE <dir>] [ALIGN <n>] "
            "[DEPENDS <dep>...] [METHOD <m>])")
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "BASE;ALIGN;METHOD" "FILES;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS OR "BASE" IN_LIST arg_KEYWORDS_MISSING_VALUES)
    string(JOIN " " given ${ARGN})
    message(FATAL_ERROR "hexloom_embed_files: bad arguments: ${given}; usage: " ${usage})
  endif()
  if(NOT arg_FILES)
    message(FATAL_ERROR "hexloom_embed_files: the table '${name}' has no FILES")
  endif()
  _hexloom_check_name(hexloom_embed_files "${name}")
  _hexloom_check_reserved(hexloom_embed_files "${name}")
  _hexloom_check_align(hexloom_embed_files arg)
  _hexloom_embedding_target(hexloom_embed_files "${target}" target)
  _hexloom_unit_language(hexloom_embed_files lang)

  set(base "${CMAKE_CURRENT_SOURCE_DIR}")
  if(DEFINED arg_BASE)
    set(base "${arg_BASE}")
  endif()
  cmake_path(ABSOLUTE_PATH base BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  # Without a trailing /, so that <base>/<path> is the file.
  string(REGEX REPLACE "(.)/$" "\\1" base "${base}")

  # The path of each file in the table, checked, and sorted bytewise as
  # strcmp() compares: the order that <name>_find() searches.
  set(paths "")
  foreach(file IN LISTS arg_FILES)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    cmake_path(IS_PREFIX base "${file}" NORMALIZE inside)
    cmake_path(RELATIVE_PATH file BASE_DIRECTORY "${base}" OUTPUT_VARIABLE path)
    if(NOT inside OR path STREQUAL "." OR path STREQUAL "")
      message(FATAL_ERROR "hexloom_embed_files: '${file}' is not a file under BASE '${base}'")
    endif()
    if(IS_DIRECTORY "${file}")
      message(FATAL_ERROR "hexloom_embed_files: '${file}' is a directory, not a file")
    endif()
    if(path IN_LIST paths)
      message(FATAL_ERROR
        "hexloom_embed_files: two files have the path '${path}' in the table '${name}'")
    endif()
    list(APPEND paths "${path}")
  endforeach()
  list(SORT paths COMPARE STRING CASE SENSITIVE)

  # Each file's array has a symbol of its own, from a hash of its path, so
  # that adding a file renames nothing. It is named only by the generated
  # units, so its C name is its link name.
  set(c_names "")
  set(symbols "")
  foreach(path IN LISTS paths)
    string(SHA1 hash "${path}")
    string(SUBSTRING "${hash}" 0 12 hash)
    list(APPEND c_names "${name}_${hash}")
    _hexloom_link_name("${target}" "${name}_${hash}" symbol)
    list(APPEND symbols "${symbol}")
  endforeach()
  _hexloom_claim(hexloom_embed_files "${target}" "${name}"
    "${name}" "${name}_count" "${name}_find" ${c_names})

  set(dir "${CMAKE_CURRENT_BINARY_DIR}/hexloom_embed/${target}")
  set(files_dir "${dir}/${name}-files")
  set(align 0)
  if(arg_ALIGN)
    set(align "${arg_ALIGN}")
  endif()
  if(lang STREQUAL "C")
    set(ext c)
  else()
    set(ext cpp)
  endif()

  # The arrays go into units in path order, each unit taking files until
  # the next one would bring it past the budget.
  set(budget 65536)
  set(unit 0)
  set(unit_files 0)
  set(unit_bytes 0)
  set(arrays_0 "")
  set(methods_0 "")
  set(fragments_0 "")
  set(incs_0 "")
  set(definitions_0 "")
  set(steps_0 "")
  set(inputs_0 "")
  set(inputs "")
  set(rows "")
  foreach(path symbol IN ZIP_LISTS paths symbols)
    cmake_path(APPEND base "${path}" OUTPUT_VARIABLE input)
    get_source_file_property(generated "${input}" GENERATED)
    set(size ${budget})
    if(EXISTS "${input}" AND NOT generated)
      file(SIZE "${input}" size)
    endif()
    math(EXPR unit_bytes "${unit_bytes} + ${size}")
    if(unit_files GREATER 0 AND unit_bytes GREATER budget)
      math(EXPR unit "${unit} + 1")
      set(arrays_${unit} "")
      set(methods_${unit} "")
      set(fragments_${unit} "")
      set(incs_${unit} "")
      set(definitions_${unit} "")
      set(steps_${unit} "")
      set(inputs_${unit} "")
      set(unit_files 0)
      set(unit_bytes ${size})
    endif()
    math(EXPR unit_files "${unit_files} + 1")
    _hexloom_embed_method(hexloom_embed_files ${lang} "${arg_METHOD}" "${input}" method
      "${path}")
    list(APPEND methods_${unit} ${method})
    _hexloom_file_array(hexloom_embed_files "${base}" "${path}" "${symbol}" "${files_dir}" array
      ${method})
    string(APPEND arrays_${unit} "${array}")
    string(APPEND steps_${unit} "${array_STEP}")
    list(APPEND fragments_${unit} ${array_DEPENDS})
    if(NOT array_STEP STREQUAL "")
      list(APPEND incs_${unit} ${array_DEPENDS})
    endif()
    list(APPEND definitions_${unit} ${array_DEFINITIONS})
    list(APPEND inputs_${unit} "${input}")
    list(APPEND inputs "${input}")
    _hexloom_c_string("${path}" literal)
    _hexloom_bracket("${literal}" literal_arg)
    _hexloom_bracket("${path}" path_arg)
    string(APPEND rows "_hexloom_row(${symbol} ${literal_arg} ${path_arg})\n")
  endforeach()
  set(sources "")
  foreach(k RANGE ${unit})
    set(arrays "${arrays_${k}}")
    set(unit_source "${files_dir}/unit${k}.${ext}")
    _hexloom_expand(aligned.h.in aligned)
    _hexloom_configure(files_unit.c.in "${unit_source}")
    set_source_files_properties("${unit_source}" PROPERTIES OBJECT_DEPENDS "${fragments_${k}}")
    _hexloom_method_unit_options("${unit_source}" "${base}" "${target}" ${methods_${k}}
      DEFINITIONS ${definitions_${k}})
    if(NOT steps_${k} STREQUAL "")
      _hexloom_files_rule(hexloom_embed_files "${base}" "${files_dir}" "${steps_${k}}"
        "${files_dir}/unit${k}.cmake" "${incs_${k}}" "${inputs_${k}}" ${arg_DEPENDS})
    endif()
    # The fragments are sources, so that their rule runs; the inputs of the
    # other methods are only what the unit depends on, never sources,
    # whatever their names (notes.c, data.o).
    list(APPEND sources "${unit_source}" ${incs_${k}})
  endforeach()

  # The table's unit, written at build time from the rows.
  list(LENGTH paths count)
  _hexloom_link_name("${target}" "${name}" name_link)
  _hexloom_link_name("${target}" "${name}_count" count_link)
  _hexloom_link_name("${target}" "${name}_find" find_link)
  _hexloom_visibility("${target}" ${lang} visibility)
  set(hidden "${visibility_HIDDEN}")
  set(rows_file "${files_dir}/rows.cmake")
  _hexloom_configure(files_rows.cmake.in "${rows_file}")
  set(table "${files_dir}/table.${ext}")
  set(here "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  add_custom_command(
    OUTPUT "${files_dir}/table.stamp"
    BYPRODUCTS "${table}"
    COMMAND "${CMAKE_COMMAND}" "-DBASE=${base}" "-DROWS=${rows_file}" "-DOUTPUT=${table}"
            "-DSTAMP=${files_dir}/table.stamp" -P "${here}/hexloomFilesTable.cmake"
    DEPENDS ${inputs} "${rows_file}" "${here}/hexloomFilesTable.cmake"
            "${here}/templates/files_table.c.in" "${here}/templates/files_row.c.in"
            "${here}/templates/files_declaration.c.in" ${arg_DEPENDS}
    COMMENT "Generating the table ${name}"
    VERBATIM)

  set(guard "HEXLOOM_FILES_${name}_H")
  _hexloom_configure(files.h.in "${dir}/include/hexloom/${name}.h")
  _hexloom_configure(hexloom_file.h.in "${dir}/include/hexloom/hexloom_file.h")
  _hexloom_add_unit("${target}" "${target}_hexloom_${name}" ${lang} "${table}"
    "${files_dir}/table.stamp" ${sources})
  target_include_directories("${target}" PRIVATE "${dir}/include")
endfunction()
