#[=======================================================================[.rst:
hexloomEmbed
------------

.. command:: hexloom_embed

  .. code-block:: cmake

    hexloom_embed(<target> <name> <input> [ALIGN <n>] [NUL] [SECTION <name>]
                  [COMPRESS gzip] [DEPENDS <dep>...] [METHOD <m>])

  Embeds the file ``<input>`` in ``<target>`` under the C name ``<name>``.

.. command:: hexloom_embed_files

  .. code-block:: cmake

    hexloom_embed_files(<target> <name> [FILES <file>...] [PATH <path> <file>]...
                        [BASE <dir>] [ALIGN <n>] [SECTION <name>] [COMPRESS gzip]
                        [COMPRESSED <file>...] [DEPENDS <dep>...] [METHOD <m>])

  Embeds many files in ``<target>`` as the table ``<name>``, searched by
  path.

Each is declared in the generated header ``hexloom/<name>.h``.
docs/cmake.md says what each gives, takes and refuses. Both check their
arguments and lay out the units; hexloom-embed writes each unit and header
at build time (hexloomUnits.cmake).
#]=======================================================================]
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/hexloomUnits.cmake")

function(hexloom_embed target name input)
  cmake_parse_arguments(PARSE_ARGV 3 arg "NUL" "ALIGN;METHOD;SECTION;COMPRESS" "DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "hexloom_embed(<target> <name> <input> [ALIGN <n>] [NUL] "
                        "[SECTION <name>] [COMPRESS gzip] [DEPENDS <dep>...] [METHOD <m>]): "
                        "unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  _hexloom_check_name(hexloom_embed "${name}")
  _hexloom_check_align(hexloom_embed arg)
  _hexloom_embedding_target(hexloom_embed "${target}" target)
  set(symbols "${name}" "${name}_size")
  if(DEFINED arg_COMPRESS)
    list(APPEND symbols "${name}_original_size")
  endif()
  _hexloom_claim(hexloom_embed "${target}" "${name}" ${symbols})
  _hexloom_unit_language(hexloom_embed lang)
  _hexloom_file_args(hexloom_embed arg args)

  cmake_path(ABSOLUTE_PATH input BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  _hexloom_check_input(hexloom_embed "${input}" "${arg_DEPENDS}")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/hexloom_embed/${target}")
  if(DEFINED arg_COMPRESS)
    _hexloom_gzip("${input}" "${dir}/${name}-gzip" "${arg_DEPENDS}" input)
  endif()
  cmake_path(GET input FILENAME input_name)
  _hexloom_embed_method(hexloom_embed ${lang} "${target}" "${arg_METHOD}" "${input_name}" method)
  string(APPEND args "${method_ARGS}")
  if(arg_NUL)
    string(APPEND args "--nul\n")
  else()
    string(APPEND args "--no-nul\n")
  endif()
  set(header "${dir}/include/hexloom/${name}.h")
  set(operands "${name}\n")
  foreach(path IN ITEMS "${input}" "${header}")
    _hexloom_arg_line(hexloom_embed operands "${path}")
  endforeach()
  # The units come later, but a build that cannot run hexloom-embed is
  # refused now, in the words of this call.
  _hexloom_tool_command(hexloom_embed hexloom-embed tool)
  _hexloom_embed_later("${target}" ${lang} "${dir}" ${method} "${input}" "${header}" "${args}"
    "${operands}" "${arg_DEPENDS}")
  _hexloom_include_dirs("${target}" "${dir}/include")
endfunction()

# Keeps one embed of <target>, from <input> by <method> with the arguments
# <args>, for the units that _hexloom_flush_embeds lays out once the
# directory's calls are all made: a target's embeds share units, as many
# to a unit as a table's files, rather than one compiler run each. <args>
# are the file options that hold for the embed, <operands> its name, file
# and header, one a line. The
# embeds are kept on the target that compiles their units, and the
# directory's pending ones in its property _HEXLOOM_PENDING.
function(_hexloom_embed_later target lang dir method input header args operands depends)
  get_target_property(source_dir "${target}" SOURCE_DIR)
  set(objects "${target}_hexloom")
  if(NOT source_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    string(SHA256 id "${CMAKE_CURRENT_SOURCE_DIR}")
    string(SUBSTRING "${id}" 0 8 id)
    set(objects "${target}_hexloom_${id}")
  endif()
  get_directory_property(pending _HEXLOOM_PENDING)
  if(NOT pending)
    cmake_language(DEFER CALL _hexloom_flush_embeds)
  endif()
  if(NOT objects IN_LIST pending)
    set_property(DIRECTORY APPEND PROPERTY _HEXLOOM_PENDING "${objects}")
    set_property(DIRECTORY PROPERTY _HEXLOOM_${objects} "${target}" ${lang} "${dir}")
  endif()
  get_directory_property(count _HEXLOOM_${objects}_COUNT)
  if(NOT count)
    set(count 0)
  endif()
  # #embed reaches its files by their folder, one folder a unit.
  set(group ANY)
  if(method STREQUAL "DIRECTIVE")
    cmake_path(GET input PARENT_PATH group)
  endif()
  _hexloom_size("${input}" size)
  foreach(field IN ITEMS method input header args operands depends group size)
    set_property(DIRECTORY PROPERTY _HEXLOOM_${objects}_${count}_${field} "${${field}}")
  endforeach()
  math(EXPR count "${count} + 1")
  set_property(DIRECTORY PROPERTY _HEXLOOM_${objects}_COUNT ${count})
endfunction()

# Lays out the units of the directory's embeds (_hexloom_embed_later): for
# each target, those of each group (the assembler's and the fragment's, and
# #embed's by folder) in the units of _hexloom_pack, each unit's rule
# writing it and its embeds' headers in one run of hexloom-embed.
function(_hexloom_flush_embeds)
  get_directory_property(pending _HEXLOOM_PENDING)
  foreach(objects IN LISTS pending)
    get_directory_property(about _HEXLOOM_${objects})
    list(GET about 0 target)
    list(GET about 1 lang)
    list(GET about 2 dir)
    get_directory_property(count _HEXLOOM_${objects}_COUNT)
    math(EXPR last "${count} - 1")
    set(groups "")
    foreach(i RANGE ${last})
      get_directory_property(group _HEXLOOM_${objects}_${i}_group)
      if(NOT group IN_LIST groups)
        list(APPEND groups "${group}")
      endif()
    endforeach()
    set(n 0)
    foreach(group IN LISTS groups)
      _hexloom_flush_group("${target}" "${objects}" ${lang} "${dir}" "${group}" ${n} next)
      set(n ${next})
    endforeach()
  endforeach()
endfunction()

# The units of one <group> of <objects>'s embeds, numbered from <first>;
# <var> is set to the next unit's number. Each embed is read once, into the
# lists of its unit (unit_<k>_<field>), so that a target's thousand embeds
# cost a thousand reads, not a thousand for every unit.
function(_hexloom_flush_group target objects lang dir group first var)
  get_directory_property(count _HEXLOOM_${objects}_COUNT)
  math(EXPR last "${count} - 1")
  set(members "")
  set(methods "")
  set(sizes "")
  foreach(i RANGE ${last})
    get_directory_property(g _HEXLOOM_${objects}_${i}_group)
    if(g STREQUAL group)
      list(APPEND members ${i})
      get_directory_property(method _HEXLOOM_${objects}_${i}_method)
      list(APPEND methods ${method})
      get_directory_property(size _HEXLOOM_${objects}_${i}_size)
      list(APPEND sizes ${size})
    endif()
  endforeach()
  _hexloom_pack(units "${methods}" "${sizes}")
  foreach(i u method IN ZIP_LISTS members units methods)
    list(APPEND unit_${u}_method ${method})
    foreach(field IN ITEMS input header args operands depends)
      get_directory_property(item _HEXLOOM_${objects}_${i}_${field})
      if(field STREQUAL "args" AND NOT DEFINED unit_${u}_first)
        # The first embed's options come before the unit's name, which no
        # option may follow but a file's.
        set(unit_${u}_first "${item}")
      elseif(field MATCHES "^(args|operands)$")
        string(APPEND unit_${u}_args "${item}")
      elseif(field STREQUAL "depends")
        list(APPEND unit_${u}_depends ${item})
      else()
        list(APPEND unit_${u}_${field} "${item}")
      endif()
    endforeach()
  endforeach()
  _hexloom_unit_args("${target}" ${lang} common)
  set(ext c)
  if(lang STREQUAL "CXX")
    set(ext cpp)
  endif()
  list(GET units -1 top)
  foreach(k RANGE ${top})
    math(EXPR number "${first} + ${k}")
    set(unit "${dir}/embeds${number}.${ext}")
    if("OBJECT" IN_LIST unit_${k}_method)
      set(unit "${dir}/embeds${number}.obj")
    endif()
    _hexloom_add_unit(hexloom_embed "${target}" "${objects}" ${lang} "${unit}"
      OUTPUTS ${unit_${k}_header} FILES ${unit_${k}_input} METHODS ${unit_${k}_method}
      EMBED_DIR "${group}" ARGS "${common}${unit_${k}_first}${unit}\n${unit_${k}_args}"
      DEPENDS ${unit_${k}_depends})
  endforeach()
  math(EXPR next "${first} + ${top} + 1")
  set(${var} ${next} PARENT_SCOPE)
endfunction()

function(hexloom_embed_files target name)
  set(usage "hexloom_embed_files(<target> <name> [FILES <file>...] [PATH <path> <file>]... "
            "[BASE <dir>] [ALIGN <n>] [SECTION <name>] [COMPRESS gzip] [COMPRESSED <file>...] "
            "[DEPENDS <dep>...] [METHOD <m>])")
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "BASE;ALIGN;METHOD;SECTION;COMPRESS"
    "FILES;PATH;COMPRESSED;DEPENDS")
  list(LENGTH arg_PATH pairs)
  math(EXPR odd "${pairs} % 2")
  if(arg_UNPARSED_ARGUMENTS OR "BASE" IN_LIST arg_KEYWORDS_MISSING_VALUES OR odd)
    string(JOIN " " given ${ARGN})
    message(FATAL_ERROR "hexloom_embed_files: bad arguments: ${given}; usage: " ${usage})
  endif()
  if(NOT arg_FILES AND NOT arg_PATH)
    message(FATAL_ERROR "hexloom_embed_files: the table '${name}' has no FILES")
  endif()
  _hexloom_check_name(hexloom_embed_files "${name}")
  _hexloom_check_align(hexloom_embed_files arg)
  _hexloom_embedding_target(hexloom_embed_files "${target}" target)
  _hexloom_unit_language(hexloom_embed_files lang)
  _hexloom_claim(hexloom_embed_files "${target}" "${name}" "${name}" "${name}_count"
    "${name}_find")
  _hexloom_file_args(hexloom_embed_files arg file_args)

  set(base "${CMAKE_CURRENT_SOURCE_DIR}")
  if(DEFINED arg_BASE)
    set(base "${arg_BASE}")
  endif()
  cmake_path(ABSOLUTE_PATH base BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  # Without a trailing /, so that <base>/<path> is the file.
  string(REGEX REPLACE "(.)/$" "\\1" base "${base}")
  _hexloom_unit_args("${target}" ${lang} common)
  set(common "--table\n${name}\n--base\n${base}\n${common}")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/hexloom_embed/${target}")
  _hexloom_table_entries("${name}" "${base}" "${dir}/${name}-gzip" "${arg_COMPRESS}"
    "${arg_DEPENDS}" entries FILES ${arg_FILES} PATH ${arg_PATH} COMPRESSED ${arg_COMPRESSED})

  set(ext c)
  if(lang STREQUAL "CXX")
    set(ext cpp)
  endif()
  set(objects "${target}_hexloom_${name}")
  _hexloom_table_units("${target}" "${objects}" ${lang} "${name}" "${base}"
    "${dir}/${name}-files/unit" ${ext} "${arg_METHOD}" "${common}" "${file_args}"
    "${arg_DEPENDS}" ${entries})

  set(unit "${dir}/${name}-files/table.${ext}")
  set(header "${dir}/include/hexloom/${name}.h")
  set(args "${common}--rows-only\n${unit}\n${header}\n${file_args}")
  set(inputs "")
  foreach(entry IN LISTS entries)
    _hexloom_entry("${entry}" as file reach gzip)
    _hexloom_file_line(line "${as}" "${file}")
    string(APPEND args "${gzip}\n${line}")
    list(APPEND inputs "${file}")
  endforeach()
  _hexloom_table_about(about "${name}" "${inputs}" "${inputs}")
  _hexloom_add_unit(hexloom_embed_files "${target}" "${objects}" ${lang} "${unit}"
    OUTPUTS "${header}" FILES ${inputs} METHODS ARGS "${args}" DEPENDS ${arg_DEPENDS}
    ABOUT "${about}")
  _hexloom_include_dirs("${target}" "${dir}/include")
endfunction()

# Sets <var> to the table <name>'s entries, in the order given, each the
# path that the table gives the file where it is not the file's own under
# BASE (a PATH pair's, or a FILES file's whose bytes are a gzip stream made
# from it), the file that holds its bytes, the name that #embed reaches it
# by under <base> (empty where it cannot) and hexloom-embed's option for
# how it is stored (--gzip or --no-gzip), apart by a \1 (_hexloom_entry).
# With COMPRESS gzip the bytes of every file, and of each file named in
# COMPRESSED <file>... the bytes of that one, are the file's gzip stream,
# made in <gzip dir>. hexloom-embed checks, sorts and relativises the
# paths; this only tells the rules which inputs they read, and the methods
# which files #embed can reach.
function(_hexloom_table_entries name base gzip_dir compress depends var)
  cmake_parse_arguments(PARSE_ARGV 6 arg "" "" "FILES;PATH;COMPRESSED")
  string(ASCII 1 apart)
  set(compressed "")
  foreach(file IN LISTS arg_COMPRESSED)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    list(APPEND compressed "${file}")
  endforeach()
  set(entries "")
  foreach(file IN LISTS arg_FILES)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    cmake_path(IS_PREFIX base "${file}" NORMALIZE inside)
    set(reach "")
    if(inside)
      cmake_path(RELATIVE_PATH file BASE_DIRECTORY "${base}" OUTPUT_VARIABLE reach)
    endif()
    list(APPEND entries "${apart}${file}${apart}${reach}")
  endforeach()
  while(arg_PATH)
    list(POP_FRONT arg_PATH path file)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    set(reach "")
    cmake_path(SET named NORMALIZE "${base}/${path}")
    if(named STREQUAL file)
      set(reach "${path}")
    endif()
    list(APPEND entries "${path}${apart}${file}${apart}${reach}")
  endwhile()
  set(kept "")
  foreach(entry IN LISTS entries)
    _hexloom_entry("${entry}" as file reach)
    _hexloom_check_input(hexloom_embed_files "${file}" "${depends}")
    set(gzip --no-gzip)
    if(compress OR file IN_LIST compressed)
      list(REMOVE_ITEM compressed "${file}")
      # The stream's file has a name of its own: the table gives it the
      # path of the file it is made from.
      if(as STREQUAL "")
        cmake_path(RELATIVE_PATH file BASE_DIRECTORY "${base}" OUTPUT_VARIABLE as)
      endif()
      _hexloom_gzip("${file}" "${gzip_dir}" "${depends}" file)
      set(reach "")
      set(gzip --gzip)
    endif()
    list(APPEND kept "${as}${apart}${file}${apart}${reach}${apart}${gzip}")
  endforeach()
  foreach(file IN LISTS compressed)
    message(FATAL_ERROR "hexloom_embed_files: COMPRESSED names '${file}', which is not a file "
                        "of the table '${name}'")
  endforeach()
  set(${var} "${kept}" PARENT_SCOPE)
endfunction()

# Sets <as_var>, <file_var> and <reach_var> to the fields of a table's
# entry, and <gzip_var>, where given, to how the file is stored.
function(_hexloom_entry entry as_var file_var reach_var)
  string(ASCII 1 apart)
  string(FIND "${entry}" "${apart}" at)
  string(SUBSTRING "${entry}" 0 ${at} as)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${entry}" ${at} -1 rest)
  string(FIND "${rest}" "${apart}" at)
  string(SUBSTRING "${rest}" 0 ${at} file)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${rest}" ${at} -1 rest)
  set(gzip "")
  set(reach "${rest}")
  string(FIND "${rest}" "${apart}" at)
  if(at GREATER_EQUAL 0)
    string(SUBSTRING "${rest}" 0 ${at} reach)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${rest}" ${at} -1 gzip)
  endif()
  set(${as_var} "${as}" PARENT_SCOPE)
  set(${file_var} "${file}" PARENT_SCOPE)
  set(${reach_var} "${reach}" PARENT_SCOPE)
  if(ARGC GREATER 4)
    set(${ARGV4} "${gzip}" PARENT_SCOPE)
  endif()
endfunction()

# Sets <var> to the arguments of a table's file: --as <as> first where <as>
# is not empty.
function(_hexloom_file_line var as file)
  set(text "")
  if(NOT as STREQUAL "")
    string(APPEND text "--as\n")
    _hexloom_arg_line(hexloom_embed_files text "${as}")
  endif()
  _hexloom_arg_line(hexloom_embed_files text "${file}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# The units of a table's arrays, <stem><k>.<ext>, packed by _hexloom_pack.
# #embed reaches only files at <base>/<path>.
function(_hexloom_table_units target objects lang name base stem ext requested common
         file_args depends)
  set(files "")
  set(methods "")
  set(method_args "")
  set(sizes "")
  foreach(entry IN LISTS ARGN)
    _hexloom_entry("${entry}" as file reach)
    list(APPEND files "${file}")
    set(unnamed "")
    set(shown "${reach}")
    if(reach STREQUAL "")
      set(unnamed "#embed <...> reaches only the files under BASE")
      set(shown "${file}")
    endif()
    _hexloom_embed_method(hexloom_embed_files ${lang} "${target}" "${requested}" "${shown}"
      method "${unnamed}")
    _hexloom_size("${file}" size)
    list(APPEND methods ${method})
    list(APPEND method_args "${method_ARGS}")
    list(APPEND sizes ${size})
  endforeach()
  _hexloom_pack(units "${methods}" "${sizes}")
  foreach(entry method margs u IN ZIP_LISTS ARGN methods method_args units)
    _hexloom_entry("${entry}" as file reach gzip)
    list(APPEND unit_${u}_files "${file}")
    list(APPEND unit_${u}_methods ${method})
    _hexloom_file_line(line "${as}" "${file}")
    string(APPEND unit_${u}_args "${margs}${gzip}\n${line}")
  endforeach()
  list(GET units -1 top)
  foreach(k RANGE ${top})
    _hexloom_table_about(about "${name}" "${unit_${k}_files}" "${files}")
    set(unit "${stem}${k}.${ext}")
    if("OBJECT" IN_LIST unit_${k}_methods)
      set(unit "${stem}${k}.obj")
    endif()
    _hexloom_add_unit(hexloom_embed_files "${target}" "${objects}" ${lang} "${unit}"
      FILES ${unit_${k}_files} METHODS ${unit_${k}_methods} EMBED_DIR "${base}"
      ARGS "${common}--arrays-only\n${unit}\n${file_args}${unit_${k}_args}"
      DEPENDS ${depends} ABOUT "${about}")
  endforeach()
endfunction()
