# hexloom_embed(<target> <name> <input> [ALIGN <n>] [NUL] [DEPENDS <dep>...]
#               [METHOD <m>])
# hexloom_embed_files(<target> <name> FILES <file>... [BASE <dir>] [ALIGN <n>]
#                     [DEPENDS <dep>...] [METHOD <m>])
#
# Embed a file under a name of its own, or many files as one table searched
# by path, in <target>, declared in the generated header hexloom/<name>.h.
# docs/cmake.md says what each gives, takes and refuses. Both check their
# arguments and lay out the units; hexloom-embed writes each unit and
# header at build time (hexloomUnits.cmake).
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/hexloomUnits.cmake")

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
  cmake_path(GET input FILENAME input_name)
  cmake_path(GET input PARENT_PATH input_dir)
  _hexloom_embed_method(hexloom_embed ${lang} "${target}" "${arg_METHOD}" "${input_name}" method)
  _hexloom_unit_args("${target}" ${lang} "${arg_ALIGN}" args)
  set(stem "${name}")
  if(arg_ALIGN)
    string(APPEND stem ".align${arg_ALIGN}")
  endif()
  if(arg_NUL)
    string(APPEND stem ".nul")
    string(APPEND args "--nul\n")
  endif()
  set(ext c)
  if(lang STREQUAL "CXX")
    set(ext cpp)
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/hexloom_embed/${target}")
  set(unit "${dir}/${stem}.${ext}")
  set(header "${dir}/include/hexloom/${name}.h")
  string(TOLOWER ${method} m)
  string(APPEND args "--method\n${m}\n${name}\n")
  foreach(path IN ITEMS "${input}" "${unit}" "${header}")
    _hexloom_arg_line(hexloom_embed args "${path}")
  endforeach()
  _hexloom_add_unit(hexloom_embed "${target}" "${target}_hexloom_${name}" ${lang} "${unit}"
    OUTPUTS "${header}" FILES "${input}" METHODS ${method} EMBED_DIR "${input_dir}"
    ARGS "${args}" DEPENDS ${arg_DEPENDS})
  target_include_directories("${target}" PRIVATE "${dir}/include")
endfunction()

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
  _hexloom_claim(hexloom_embed_files "${target}" "${name}" "${name}" "${name}_count"
    "${name}_find")

  set(base "${CMAKE_CURRENT_SOURCE_DIR}")
  if(DEFINED arg_BASE)
    set(base "${arg_BASE}")
  endif()
  cmake_path(ABSOLUTE_PATH base BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  # Without a trailing /, so that <base>/<path> is the file.
  string(REGEX REPLACE "(.)/$" "\\1" base "${base}")
  _hexloom_table_paths("${name}" "${base}" paths ${arg_FILES})

  _hexloom_unit_args("${target}" ${lang} "${arg_ALIGN}" common)
  set(ext c)
  if(lang STREQUAL "CXX")
    set(ext cpp)
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/hexloom_embed/${target}")
  set(objects "${target}_hexloom_${name}")
  _hexloom_table_units("${target}" "${objects}" ${lang} "${name}" "${base}"
    "${dir}/${name}-files/unit" ${ext} "${arg_METHOD}" "${common}" "${arg_DEPENDS}" ${paths})

  # The table's unit: its rows, count and search, and the header.
  set(unit "${dir}/${name}-files/table.${ext}")
  set(args "--table\n--rows-only\n${common}${name}\n${unit}\n${dir}/include/hexloom/${name}.h\n")
  set(inputs "")
  foreach(path IN LISTS paths)
    string(APPEND args "--as\n")
    _hexloom_arg_line(hexloom_embed_files args "${path}")
    _hexloom_arg_line(hexloom_embed_files args "${base}/${path}")
    list(APPEND inputs "${base}/${path}")
  endforeach()
  set(headers "${dir}/include/hexloom/${name}.h")
  # Every table's run writes the type's header beside its own; the first
  # table of the target names it as its rule's, as one rule may.
  get_target_property(typed "${target}" _HEXLOOM_FILE_TYPE)
  if(NOT typed)
    set_property(TARGET "${target}" PROPERTY _HEXLOOM_FILE_TYPE TRUE)
    list(APPEND headers "${dir}/include/hexloom/hexloom_file.h")
  endif()
  _hexloom_add_unit(hexloom_embed_files "${target}" "${objects}" ${lang} "${unit}"
    OUTPUTS ${headers} FILES ${inputs} METHODS ARGS "${args}" DEPENDS ${arg_DEPENDS})
  target_include_directories("${target}" PRIVATE "${dir}/include")
endfunction()

# Sets <var> to the path in the table <name> of each <file>... under <base>,
# checked, and sorted bytewise as strcmp() compares: the order that
# <name>_find() searches.
function(_hexloom_table_paths name base var)
  set(paths "")
  foreach(file IN LISTS ARGN)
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
  set(${var} "${paths}" PARENT_SCOPE)
endfunction()

# The units of a table's arrays, <stem><k>.<ext>: each takes files in path
# order until the next would bring it past about 64 KiB of input, so that
# many small files cost few compiler runs and large ones compile in
# parallel. A file that the build makes (GENERATED, or missing at configure
# time) has a unit of its own, as its size is not known.
function(_hexloom_table_units target objects lang name base stem ext requested common depends)
  set(budget 65536)
  set(k 0)
  set(bytes 0)
  set(files "")
  set(methods "")
  set(args "")
  set(head "--table\n--arrays-only\n${common}${name}\n")
  foreach(path IN LISTS ARGN)
    set(file "${base}/${path}")
    get_source_file_property(generated "${file}" GENERATED)
    set(size ${budget})
    if(EXISTS "${file}" AND NOT generated)
      file(SIZE "${file}" size)
    endif()
    math(EXPR bytes "${bytes} + ${size}")
    if(files AND bytes GREATER budget)
      _hexloom_table_unit("${target}" "${objects}" ${lang} "${stem}${k}.${ext}" "${base}"
        "${files}" "${methods}" "${head}${stem}${k}.${ext}\n${args}" "${depends}")
      math(EXPR k "${k} + 1")
      set(bytes ${size})
      set(files "")
      set(methods "")
      set(args "")
    endif()
    _hexloom_embed_method(hexloom_embed_files ${lang} "${target}" "${requested}" "${path}" method)
    string(TOLOWER ${method} m)
    list(APPEND files "${file}")
    list(APPEND methods ${method})
    string(APPEND args "--method\n${m}\n--as\n")
    _hexloom_arg_line(hexloom_embed_files args "${path}")
    _hexloom_arg_line(hexloom_embed_files args "${file}")
  endforeach()
  _hexloom_table_unit("${target}" "${objects}" ${lang} "${stem}${k}.${ext}" "${base}"
    "${files}" "${methods}" "${head}${stem}${k}.${ext}\n${args}" "${depends}")
endfunction()

function(_hexloom_table_unit target objects lang unit base files methods args depends)
  _hexloom_add_unit(hexloom_embed_files "${target}" "${objects}" ${lang} "${unit}"
    FILES ${files} METHODS ${methods} EMBED_DIR "${base}"
    ARGS "${args}" DEPENDS ${depends})
endfunction()
