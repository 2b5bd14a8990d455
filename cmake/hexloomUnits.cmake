# The one rule of every generated unit, for hexloom_embed() and
# hexloom_embed_files() alike: hexloom-embed writes the unit (and the
# headers that go with it) at build time, from a file of its arguments that
# the configure writes, and the unit is compiled apart from the target's own
# sources. Nothing here is part of the interface.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/hexloomChecks.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/hexloomMethod.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/hexloomShow.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/hexloomTool.cmake")

# _hexloom_add_unit(<caller> <target> <objects> <lang> <unit>
#                   [OUTPUTS <file>...] FILES <file>... METHODS <method>...
#                   [EMBED_DIR <dir>] ARGS <text> [DEPENDS <dep>...]
#                   [ABOUT <text>])
#
# The rule that runs hexloom-embed with the arguments <text>, one a line
# (a text rather than a list, which CMake splits wrongly after an element
# with a ]), to write <unit> and
# <file>... (headers) from the inputs FILES, each made its METHODS way,
# and the unit's place among <target>'s objects. <objects> is the OBJECT
# library that compiles the units of <target>, made by the first of them,
# unless <target> is an OBJECT library itself.
#
# The rule's output is a stamp that hexloom-embed touches each run; the
# unit and headers are byproducts that it rewrites only when their text
# changes, so that an input touched without a change of bytes (or a table's
# file without a change of size) compiles nothing through this rule (with
# #embed, the compiler's own dependency file names the input, so its unit
# compiles again, as a cache hit where a cache stands in front). The unit's
# text changes with every byte it embeds (its digest), so that a compiler
# cache in front of the compiler never hands back an object of other bytes.
#
# The rule's one line in the build's log names what it writes from, so that
# a slow step says which input it holds: <text> after "from" (a table's
# name and count), or else the names of the first FILES.
function(_hexloom_add_unit caller target objects lang unit)
  cmake_parse_arguments(PARSE_ARGV 5 arg "" "EMBED_DIR;ARGS;ABOUT"
    "OUTPUTS;FILES;METHODS;DEPENDS")
  set(stamp "${unit}.stamp")
  set(args_file "${unit}.args")
  # Rewritten only when it changes, as the rule depends on it.
  set(text "--stamp\n${stamp}\n${arg_ARGS}")
  set(old "")
  if(EXISTS "${args_file}")
    file(READ "${args_file}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${args_file}" "${text}")
  endif()
  # CMake's rules take a \ in a path for a /, so the rule depends on a file
  # whose name has one through a link of a plain name to it.
  set(inputs "")
  foreach(file IN LISTS arg_FILES)
    if(file MATCHES "[\\]" AND NOT CMAKE_HOST_WIN32)
      string(SHA256 link "${file}")
      string(SUBSTRING "${link}" 0 12 link)
      set(link "${unit}.inputs/${link}")
      file(MAKE_DIRECTORY "${unit}.inputs")
      file(CREATE_LINK "${file}" "${link}" SYMBOLIC)
      set(file "${link}")
    endif()
    list(APPEND inputs "${file}")
  endforeach()
  _hexloom_tool_command(${caller} hexloom-embed tool)
  cmake_path(GET unit FILENAME unit_name)
  if(NOT DEFINED arg_ABOUT)
    _hexloom_input_names(arg_ABOUT ${arg_FILES})
  endif()
  add_custom_command(OUTPUT "${stamp}" BYPRODUCTS "${unit}" ${arg_OUTPUTS}
    COMMAND ${tool} "@${args_file}"
    DEPENDS ${inputs} "${args_file}" ${tool_DEPENDS} ${arg_DEPENDS}
    COMMENT "Generating ${unit_name} from ${arg_ABOUT}"
    VERBATIM)
  # The stamp is a source only so that the target runs the rule: in an
  # IDE it sits with CMake's own rules, not among the sources.
  source_group("CMake Rules" FILES "${stamp}")

  if(unit MATCHES "[.]obj$")
    _hexloom_unit_object("${target}" "${unit}" "${stamp}")
    return()
  endif()
  _hexloom_unit_objects("${target}" "${objects}" ${lang} "${unit}" "${stamp}" compiler)
  _hexloom_unit_compile("${target}" "${compiler}" ${lang} "${unit}" "${arg_EMBED_DIR}"
    "${arg_FILES}" "${arg_METHODS}")
  _hexloom_unit_sanitize_sections("${compiler}" ${lang} "${unit}" "${arg_ARGS}")
endfunction()

# GCC's AddressSanitizer guards the arrays of its own sections only, and
# those of a SECTION where told so: <unit>, compiled by <compiler>, gets
# -fsanitize-sections= for each section that its arguments <args> name
# (where hexloom-embed puts each array as <section>.<link name>). The flag
# does nothing without -fsanitize=address, and so holds however ASan reaches
# the unit. Clang guards every section, and knows no such flag, nor do
# GCCs without ASan (avr-gcc).
function(_hexloom_unit_sanitize_sections compiler lang unit args)
  if(NOT CMAKE_${lang}_COMPILER_ID STREQUAL "GNU" OR NOT args MATCHES "--section\n")
    return()
  endif()
  include(CheckCompilerFlag)
  check_compiler_flag(${lang} -fsanitize-sections=.hexloom HEXLOOM_${lang}_SANITIZE_SECTIONS)
  if(NOT HEXLOOM_${lang}_SANITIZE_SECTIONS)
    return()
  endif()
  string(REGEX MATCHALL "--section\n[^\n]+" named "${args}")
  set(patterns "")
  foreach(section IN LISTS named)
    string(REGEX REPLACE "^--section\n" "" section "${section}")
    list(APPEND patterns "${section}" "${section}.*")
  endforeach()
  if(patterns)
    list(REMOVE_DUPLICATES patterns)
    list(JOIN patterns "," patterns)
    set_property(SOURCE "${unit}" DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
      TARGET_DIRECTORY "${compiler}" APPEND PROPERTY COMPILE_OPTIONS
      "-fsanitize-sections=${patterns}")
  endif()
endfunction()

# Links <unit>, an object that hexloom-embed writes (--method coff-...),
# into <target> as it is, after the rule of <stamp>: an OBJECT library's
# $<TARGET_OBJECTS> would not hand it on.
function(_hexloom_unit_object target unit stamp)
  set_property(SOURCE "${unit}" DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
    TARGET_DIRECTORY "${target}" PROPERTY EXTERNAL_OBJECT TRUE)
  set_property(SOURCE "${unit}" DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
    TARGET_DIRECTORY "${target}" PROPERTY GENERATED TRUE)
  target_sources("${target}" PRIVATE "${unit}")
  string(SHA256 id "${unit}")
  string(SUBSTRING "${id}" 0 12 id)
  add_custom_target("${target}_hexloom_${id}" DEPENDS "${stamp}")
  add_dependencies("${target}" "${target}_hexloom_${id}")
  _hexloom_folder("${target}_hexloom_${id}" "${target}")
endfunction()

# Gives <unit>, compiled by <compiler> for <target>, what the methods of
# its <files> need: the options of _hexloom_method_options, and the
# visibility where <compiler> is <target> itself.
function(_hexloom_unit_compile target compiler lang unit embed_dir files methods)
  set(options "")
  foreach(method IN LISTS methods)
    _hexloom_method_options("${method}" "${embed_dir}" more)
    list(APPEND options ${more})
  endforeach()
  list(REMOVE_DUPLICATES options)
  # Each array of C in a section of its own, as the assembler's arrays are,
  # so that --gc-sections (or MSVC's /OPT:REF, with /Gw) drops an embed that
  # nothing uses, although the embeds of a target share a unit; an
  # assembler's unit too, which hexloom-embed may write as C at build time.
  _hexloom_gnu_like(${lang} gnu)
  if(gnu)
    list(APPEND options -fdata-sections)
  elseif(MSVC)
    list(APPEND options /Gw)
  endif()
  if(compiler STREQUAL "${target}")
    _hexloom_visibility("${target}" ${lang} visibility)
    if(CMAKE_${lang}_COMPILE_OPTIONS_VISIBILITY)
      list(APPEND options "${CMAKE_${lang}_COMPILE_OPTIONS_VISIBILITY}${visibility}")
    endif()
  elseif(methods MATCHES "ASSEMBLER|DIRECTIVE")
    # The assembler and #embed read the files by their paths, which another
    # machine does not have: no launcher sends the unit to one (distcc,
    # icecc, a cache that hands compiles on). The units are few and quick.
    set_target_properties("${compiler}" PROPERTIES C_COMPILER_LAUNCHER "" CXX_COMPILER_LAUNCHER "")
  endif()
  set_property(SOURCE "${unit}" DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
    TARGET_DIRECTORY "${compiler}" PROPERTY COMPILE_OPTIONS "${options}")
endfunction()

# Adds <unit> (and the <stamp> of its rule) to the target that compiles
# <target>'s units, and sets <var> to it: the OBJECT library <objects>, made
# here the first time, whose objects join <target>, so that <target>'s
# warning flags and language standard do not apply to the units; or
# <target> itself where it is an OBJECT library, which hands on only the
# objects of its own sources (through target_link_libraries and
# $<TARGET_OBJECTS> alike). The units compile under any standard from C89
# and C++98, with strict warnings, and need no flag.
function(_hexloom_unit_objects target objects lang unit stamp var)
  get_target_property(type "${target}" TYPE)
  if(type STREQUAL "OBJECT_LIBRARY")
    target_sources("${target}" PRIVATE "${unit}")
    # A target of another directory does not see this directory's rules:
    # a target here runs the rule first.
    get_target_property(dir "${target}" SOURCE_DIR)
    if(dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      target_sources("${target}" PRIVATE "${stamp}")
    else()
      string(SHA256 id "${unit}")
      string(SUBSTRING "${id}" 0 12 id)
      add_custom_target("${target}_hexloom_${id}" DEPENDS "${stamp}")
      add_dependencies("${target}" "${target}_hexloom_${id}")
      _hexloom_folder("${target}_hexloom_${id}" "${target}")
    endif()
    set(${var} "${target}" PARENT_SCOPE)
    return()
  endif()
  if(NOT TARGET "${objects}")
    add_library("${objects}" OBJECT)
    _hexloom_folder("${objects}" "${target}")
    _hexloom_visibility("${target}" ${lang} visibility)
    set_target_properties("${objects}" PROPERTIES ${lang}_STANDARD 11 ${lang}_EXTENSIONS OFF
      ${lang}_VISIBILITY_PRESET "${visibility}")
    # Position-independent where <target>'s own code is, whenever that is
    # set: a table of pointers is then relocated at load time, and read-only
    # data elsewhere (flash, on a microcontroller). Elsewhere the compiler's
    # default, as for <target>'s sources. <target>'s sanitizers instrument
    # the units too, so that AddressSanitizer guards the arrays.
    get_target_property(type "${target}" TYPE)
    if(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      set_target_properties("${objects}" PROPERTIES POSITION_INDEPENDENT_CODE ON)
    else()
      set(pic "$<TARGET_PROPERTY:${target},POSITION_INDEPENDENT_CODE>")
      target_compile_options("${objects}" PRIVATE
        "$<$<BOOL:${pic}>:${CMAKE_${lang}_COMPILE_OPTIONS_PIC}>")
    endif()
    target_compile_options("${objects}" PRIVATE
      "$<FILTER:$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>,INCLUDE,^-f(no-)?sanitize>")
    target_sources("${target}" PRIVATE "$<TARGET_OBJECTS:${objects}>")
    _hexloom_shipped_include(shipped)
    target_include_directories("${objects}" PRIVATE "${shipped}")
  endif()
  target_sources("${objects}" PRIVATE "${unit}" "${stamp}")
  set(${var} "${objects}" PARENT_SCOPE)
endfunction()

# Sets <var> to the arguments, one a line, that every run of hexloom-embed
# for <target> takes: the link names' prefix, the visibility, and the words
# of the units' compile, from which hexloom-embed decides the method of
# --method auto again at build time (hexloomMethod.cmake).
function(_hexloom_unit_args target lang var)
  _hexloom_link_prefix("${target}" link)
  _hexloom_visibility("${target}" ${lang} visibility)
  _hexloom_compiles_here(${lang} "${target}" elsewhere words)
  string(JOIN " " words ${words})
  set(text "--prefix\n${link}\n--compiler\n${words}\n")
  if(NOT visibility_HIDDEN)
    string(APPEND text "--visible\n")
  endif()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# Sets <var> to hexloom's shipped include folder, which the generated units
# and headers include hexloom/hexloom_embed.h and hexloom/hexloom_file.h
# from: the installed package's (hexloomConfig.cmake), else the source
# tree's.
function(_hexloom_shipped_include var)
  get_property(dir GLOBAL PROPERTY _HEXLOOM_INCLUDE_DIR)
  if(NOT dir)
    cmake_path(SET dir NORMALIZE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../include")
  endif()
  set(${var} "${dir}" PARENT_SCOPE)
endfunction()

# Adds the folder of <target>'s generated headers, <dir>, and the shipped
# one to <target>'s include path, privately: the embeds are its own. Once
# each, so that a thousand embeds do not give the generator a thousand.
function(_hexloom_include_dirs target dir)
  get_target_property(dirs "${target}" INCLUDE_DIRECTORIES)
  if(NOT dir IN_LIST dirs)
    _hexloom_shipped_include(shipped)
    target_include_directories("${target}" PRIVATE "${dir}" "${shipped}")
  endif()
endfunction()

# Sets <var> to the arguments, one a line, that say how the files after them
# are embedded, from the keywords <prefix>_ALIGN, <prefix>_SECTION and
# <prefix>_COMPRESS of <caller>, each given or undone, so that they hold
# for those files alone in a unit of many.
function(_hexloom_file_args caller prefix var)
  set(text "--no-align\n--no-section\n--no-gzip\n")
  if(${prefix}_ALIGN)
    string(REPLACE "--no-align\n" "--align\n${${prefix}_ALIGN}\n" text "${text}")
  endif()
  if(DEFINED ${prefix}_SECTION OR "SECTION" IN_LIST ${prefix}_KEYWORDS_MISSING_VALUES)
    _hexloom_check_section(${caller} "${${prefix}_SECTION}")
    string(REPLACE "--no-section\n" "--section\n${${prefix}_SECTION}\n" text "${text}")
  endif()
  if(DEFINED ${prefix}_COMPRESS)
    if(NOT ${prefix}_COMPRESS STREQUAL "gzip")
      message(FATAL_ERROR "${caller}: COMPRESS '${${prefix}_COMPRESS}' is not gzip")
    endif()
    string(REPLACE "--no-gzip\n" "--gzip\n" text "${text}")
  endif()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# Sets <var> to the unit of each file, in order, from the lists of the
# files' <methods> and <sizes>: each unit takes files until the next would
# bring it past 64 KiB of text for the compiler to parse, or past 128 files,
# so that many small files cost few compiler runs and large ones compile in
# parallel. The compiler parses a fragment's bytes, which cost their size;
# the assembler and #embed copy theirs, which cost a sixteenth of it, so
# their units hold about 1 MiB and a compiler's start (10 ms with GCC, 25 ms
# with Clang) serves more files. The cap keeps an assembler unit's command,
# which names each of its files, far below any system's limit. A size of -1
# (a file that the build makes) has a unit of its own.
function(_hexloom_pack var methods sizes)
  set(budget 65536)
  set(units "")
  set(k 0)
  set(bytes 0)
  set(count 0)
  set(last "")
  foreach(method size IN ZIP_LISTS methods sizes)
    # An object of hexloom-embed's holds only such arrays.
    set(object FALSE)
    if(method STREQUAL "OBJECT")
      set(object TRUE)
    endif()
    if(count GREATER 0 AND NOT object STREQUAL last)
      math(EXPR k "${k} + 1")
      set(bytes 0)
      set(count 0)
    endif()
    set(last ${object})
    if(size EQUAL -1)
      set(size ${budget})
    elseif(NOT method STREQUAL "FRAGMENT")
      math(EXPR size "(${size} + 15) / 16")
    endif()
    math(EXPR bytes "${bytes} + ${size}")
    if(count GREATER 0 AND (bytes GREATER budget OR count EQUAL 128))
      math(EXPR k "${k} + 1")
      set(bytes ${size})
      set(count 0)
    endif()
    math(EXPR count "${count} + 1")
    list(APPEND units ${k})
  endforeach()
  set(${var} "${units}" PARENT_SCOPE)
endfunction()

# Sets <var> to the size of <file> for _hexloom_pack, or -1 where the
# build makes it (or where it is no file, which the build then reports).
function(_hexloom_size file var)
  get_source_file_property(generated "${file}" GENERATED)
  set(size -1)
  if(EXISTS "${file}" AND NOT IS_DIRECTORY "${file}" AND NOT generated)
    file(SIZE "${file}" size)
  endif()
  set(${var} ${size} PARENT_SCOPE)
endfunction()

# Refuses an input that is not there at configure time and that no rule is
# known to make: not GENERATED, and no DEPENDS (<depends>) that could make
# it, as add_executable() refuses a missing source.
function(_hexloom_check_input caller file depends)
  get_source_file_property(generated "${file}" GENERATED)
  if(NOT EXISTS "${file}" AND NOT generated AND NOT depends)
    message(FATAL_ERROR "${caller}: there is no file '${file}', and no rule makes it: make it "
                        "before the call, or name what makes it in DEPENDS")
  endif()
endfunction()

# Sets <var> to <file> stored as its gzip stream: the rule that makes
# <dir>/<hash>.gz from it at build time, with no name and no time in the
# stream's header, so that every build stores the same bytes.
function(_hexloom_gzip file dir depends var)
  string(SHA256 id "${file}")
  string(SUBSTRING "${id}" 0 12 id)
  set(out "${dir}/${id}.gz")
  cmake_path(GET file FILENAME file_name)
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/hexloomGzip.cmake")
  add_custom_command(OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${file}" "-DOUTPUT=${out}" -P "${script}"
    DEPENDS "${file}" "${script}" ${depends}
    COMMENT "Compressing ${file_name}"
    VERBATIM)
  set_property(SOURCE "${out}" PROPERTY _HEXLOOM_INPUT_NAME "${file_name}")
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

# Appends <path> to the arguments <var> as a line of its own, refusing a
# line break, which no build tool passes.
function(_hexloom_arg_line caller var path)
  if(path MATCHES "[\n\r]")
    message(FATAL_ERROR "${caller}: '${path}' has a line break, which no build tool passes")
  endif()
  set(${var} "${${var}}${path}\n" PARENT_SCOPE)
endfunction()
