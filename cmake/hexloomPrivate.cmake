# The steps that the public functions of this package share. Nothing here
# is part of the interface: the names start with _hexloom_ and may change.
#
#   _hexloom_check_name(<caller> <name>)          a C name the package may use
#   _hexloom_check_align(<caller> <prefix>)       <prefix>_ALIGN, if given
#   _hexloom_embedding_target(<caller> <target> <var>)
#                                                  the real target that embeds
#   _hexloom_claim(<caller> <target> <name> <symbol>...)
#                                                  <name> and its C symbols
#   _hexloom_link_name(<target> <symbol> <var>)   the link name of a C symbol
#   _hexloom_visibility(<target> <lang> <var>)    the visibility of its embeds
#   _hexloom_unit_language(<caller> <var>)        C or CXX, for the units
#   _hexloom_tool_words(<caller> <var> [<arg>...])
#                                                  the tool's command, for a script
#   _hexloom_tool_rule(<caller> <input> <output> <comment> [<depends>...])
#                                                  the rule that runs hexloom
#   _hexloom_configure(<template> <output>)       a file of templates/,
#                                                  with the link name macros
#   _hexloom_add_unit(<target> <unit target> <lang> <source>...)
#                                                  the unit's target
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/hexloomTool.cmake")

# Keywords of C (to C23) and C++ (to C++20, with the alternative tokens),
# and what <stddef.h> defines, which every generated unit includes. A
# variable of this file would not be seen from a sibling directory of an
# add_subdirectory() build; a global property is.
set_property(GLOBAL PROPERTY _HEXLOOM_REFUSED_NAMES
  auto break case char const continue default do double else enum extern float for
  goto if inline int long register restrict return short signed sizeof static struct
  switch typedef union unsigned void volatile while alignas alignof bool constexpr
  false nullptr static_assert thread_local true typeof typeof_unqual
  and and_eq asm bitand bitor catch char8_t char16_t char32_t class compl concept
  consteval constinit const_cast co_await co_return co_yield decltype delete
  dynamic_cast explicit export friend mutable namespace new noexcept not not_eq
  operator or or_eq private protected public reinterpret_cast requires static_cast
  template this throw try typeid typename using virtual wchar_t xor xor_eq
  NULL offsetof size_t ptrdiff_t max_align_t nullptr_t)

function(_hexloom_check_name caller name)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "${caller}: the name '${name}' is not a C identifier")
  endif()
  get_property(refused GLOBAL PROPERTY _HEXLOOM_REFUSED_NAMES)
  if(name IN_LIST refused)
    message(FATAL_ERROR
      "${caller}: the name '${name}' is a C or C++ keyword or a name of <stddef.h>")
  endif()
  if(name MATCHES "^(_[A-Z]|__)")
    message(FATAL_ERROR "${caller}: the name '${name}' is reserved to the compiler")
  endif()
endfunction()

function(_hexloom_check_align caller prefix)
  if(NOT DEFINED ${prefix}_ALIGN AND NOT "ALIGN" IN_LIST ${prefix}_KEYWORDS_MISSING_VALUES)
    return()
  endif()
  set(align "${${prefix}_ALIGN}")
  # At most 2^28, a bound every ELF, COFF and Mach-O compiler takes.
  string(LENGTH "${align}" digits)
  if(align MATCHES "^[1-9][0-9]*$" AND digits LESS_EQUAL 9)
    math(EXPR rest "${align} & (${align} - 1)")
    if(rest EQUAL 0 AND align LESS_EQUAL 268435456)
      return()
    endif()
  endif()
  message(FATAL_ERROR "${caller}: ALIGN '${align}' is not a power of two from 1 to 268435456")
endfunction()

function(_hexloom_embedding_target caller target var)
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "${caller}: there is no target '${target}'")
  endif()
  get_target_property(real "${target}" ALIASED_TARGET)
  if(real)
    set(target "${real}")
  endif()
  get_target_property(imported "${target}" IMPORTED)
  get_target_property(type "${target}" TYPE)
  if(imported OR NOT type MATCHES "^(EXECUTABLE|(STATIC|SHARED|MODULE|OBJECT)_LIBRARY)$")
    message(FATAL_ERROR
      "${caller}: '${target}' is not an executable or a library that is built here")
  endif()
  set(${var} "${target}" PARENT_SCOPE)
endfunction()

# Records <name> and the C symbols it defines in <target>, after checking
# that no other embed of <target> has either.
function(_hexloom_claim caller target name)
  get_target_property(names "${target}" HEXLOOM_EMBED_NAMES)
  if(names AND name IN_LIST names)
    message(FATAL_ERROR "${caller}: '${target}' already embeds a file as '${name}'")
  endif()
  get_target_property(taken "${target}" HEXLOOM_EMBED_SYMBOLS)
  if(NOT taken)
    set(taken "")
  endif()
  foreach(symbol IN LISTS ARGN)
    if(symbol IN_LIST taken)
      message(FATAL_ERROR
        "${caller}: '${symbol}' is already a symbol of another embed in '${target}'")
    endif()
  endforeach()
  set_property(TARGET "${target}" APPEND PROPERTY HEXLOOM_EMBED_NAMES "${name}")
  set_property(TARGET "${target}" APPEND PROPERTY HEXLOOM_EMBED_SYMBOLS ${ARGN})
endfunction()

# The link name of the C symbol <symbol> that <target> defines:
# hexloom_<hash>_<symbol>, where <hash> is the first 12 hex digits of the
# SHA-256 of the project's and the target's names. The C name stays what
# the user wrote; the header maps it to the link name (an asm label, or a
# macro where the compiler has none), so that the same name in two targets
# of one program gives two symbols, and every build of a project gives the
# same ones. Every symbol a function of this package defines gets its link
# name here.
function(_hexloom_link_name target symbol var)
  string(SHA256 hash "${PROJECT_NAME}\n${target}")
  string(SUBSTRING "${hash}" 0 12 hash)
  set(${var} "hexloom_${hash}_${symbol}" PARENT_SCOPE)
endfunction()

# The visibility of <target>'s embeds on ELF and Mach-O: the target's
# <lang>_VISIBILITY_PRESET (or its preset of the other language) where it
# has one, and hidden where it has none. An embed is private to its
# target (its header is PRIVATE, its link names are the target's), so no
# code outside can name it: exporting it from a shared library would only
# grow the dynamic symbol table and let another library's symbol of the
# same name take its place. <var>_HIDDEN is 1 where the symbols stay out
# of the export table (hidden, internal), which MinGW's linker is told in
# the unit itself.
function(_hexloom_visibility target lang var)
  set(visibility hidden)
  foreach(preset ${lang} C CXX)
    get_target_property(value "${target}" ${preset}_VISIBILITY_PRESET)
    if(value)
      set(visibility "${value}")
      break()
    endif()
  endforeach()
  set(${var} "${visibility}" PARENT_SCOPE)
  if(visibility MATCHES "^(hidden|internal)$")
    set(${var}_HIDDEN 1 PARENT_SCOPE)
  else()
    set(${var}_HIDDEN 0 PARENT_SCOPE)
  endif()
endfunction()

# The units are C where the project has C enabled, C++ otherwise.
function(_hexloom_unit_language caller var)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if("C" IN_LIST languages)
    set(${var} C PARENT_SCOPE)
  elseif("CXX" IN_LIST languages)
    set(${var} CXX PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${caller}: the project has neither C nor C++ enabled")
  endif()
endfunction()

# Sets <var> to the -D definitions that pass the tool's command, and
# <arg>... after it, to hexloomQuiet.cmake or hexloomFilesData.cmake
# (-DWORDS=<n> -DWORD0=... -DWORD<n-1>=...), and <var>_DEPENDS to what a
# rule that runs it depends on. A target in the command becomes its file,
# with the emulator that CMake would put before it in a cross build, since
# CMake does that only for the first word of a command. The words go as
# definitions because cmake takes some words after a script's name as
# options of its own (-L, which an emulator's command line may hold), even
# after "--".
function(_hexloom_tool_words caller var)
  _hexloom_tool_command(${caller} tool)
  set(command "")
  foreach(word IN LISTS tool)
    if(TARGET "${word}")
      get_target_property(imported "${word}" IMPORTED)
      get_target_property(emulator "${word}" CROSSCOMPILING_EMULATOR)
      if(NOT imported AND emulator)
        list(APPEND command ${emulator})
      endif()
      list(APPEND command "$<TARGET_FILE:${word}>")
    else()
      list(APPEND command "${word}")
    endif()
  endforeach()
  list(APPEND command ${ARGN})
  set(words "")
  set(count 0)
  foreach(word IN LISTS command)
    list(APPEND words "-DWORD${count}=${word}")
    math(EXPR count "${count} + 1")
  endforeach()
  set(${var} "-DWORDS=${count}" ${words} PARENT_SCOPE)
  set(${var}_DEPENDS ${tool_DEPENDS} PARENT_SCOPE)
endfunction()

# The custom command that makes the fragment <output> (and its folder) from
# <input>. It depends on the input, on the tool (a new hexloom makes it
# again) and on <depends>. The tool runs through hexloomQuiet.cmake, which
# keeps its progress line and summary out of the build log and lets its
# messages through.
function(_hexloom_tool_rule caller input output comment)
  _hexloom_tool_words(${caller} words "${input}" "${output}")
  cmake_path(GET output PARENT_PATH output_dir)
  set(quiet "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/hexloomQuiet.cmake")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DDIRECTORY=${output_dir}" ${words} -P "${quiet}"
    DEPENDS "${input}" ${words_DEPENDS} "${quiet}" ${ARGN}
    COMMENT "${comment}"
    VERBATIM)
endfunction()

# Writes <output> from templates/<template>, with the @variables@ of the
# caller and @link_name_macros@, the text of templates/link_name.h, which
# a header puts before the declarations that take HEXLOOM_LINK_NAME_().
function(_hexloom_configure template output)
  file(READ "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/templates/link_name.h" link_name_macros)
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/templates/${template}" "${output}"
    @ONLY NEWLINE_STYLE UNIX)
endfunction()

# Compiles <source>... in an OBJECT library of their own, <unit target>, so
# that <target>'s warning flags and language standard do not apply to
# them, and links its objects into <target>. The plain char is unsigned,
# which a C++ compiler needs for items of 0x80 and above, and the symbols
# take the visibility of _hexloom_visibility().
#
# An OBJECT library hands on only the objects of its own sources, through
# target_link_libraries() and $<TARGET_OBJECTS> alike, so there the
# sources join <target> itself, with the unsigned char as a property of
# each source, and take the target's flags and standard (the units compile
# under any standard from C89 and C++98, with strict warnings); the
# visibility is a property of each source there too.
function(_hexloom_add_unit target objects lang)
  if(CMAKE_${lang}_COMPILER_ID STREQUAL "MSVC"
     OR CMAKE_${lang}_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    set(unsigned_char /J)
  elseif(CMAKE_${lang}_COMPILER_ID MATCHES "GNU|Clang|Intel")
    set(unsigned_char -funsigned-char)
  endif()
  _hexloom_visibility("${target}" ${lang} visibility)
  get_target_property(type "${target}" TYPE)
  if(type STREQUAL "OBJECT_LIBRARY")
    target_sources("${target}" PRIVATE ${ARGN})
    set(options ${unsigned_char})
    if(CMAKE_${lang}_COMPILE_OPTIONS_VISIBILITY)
      list(APPEND options "${CMAKE_${lang}_COMPILE_OPTIONS_VISIBILITY}${visibility}")
    endif()
    set_property(SOURCE ${ARGN} TARGET_DIRECTORY "${target}" APPEND PROPERTY
      COMPILE_OPTIONS ${options})
    return()
  endif()
  add_library("${objects}" OBJECT ${ARGN})
  if(lang STREQUAL "C")
    set_target_properties("${objects}" PROPERTIES C_STANDARD 11 C_EXTENSIONS OFF)
  else()
    set_target_properties("${objects}" PROPERTIES CXX_STANDARD 11 CXX_EXTENSIONS OFF)
  endif()
  set_target_properties("${objects}" PROPERTIES POSITION_INDEPENDENT_CODE ON
    ${lang}_VISIBILITY_PRESET "${visibility}")
  target_compile_options("${objects}" PRIVATE ${unsigned_char})
  target_sources("${target}" PRIVATE "$<TARGET_OBJECTS:${objects}>")
endfunction()

# The steps of hexloom_embed_files() (hexloomEmbedFiles.cmake):
#
#   _hexloom_check_reserved(<caller> <name>)      not the name of a header of
#                                                  the package itself
#   _hexloom_c_string(<string> <var>)             <string> as a C literal
#   _hexloom_bracket(<string> <var>)              <string> as a CMake bracket
#                                                  argument
#   _hexloom_expand(<template> <var>)             a file of templates/, expanded
#                                                  into <var>
#   _hexloom_file_array(<caller> <base> <path> <symbol> <dir> <var> [<method>])
#                                                  one file's array, with its 0
#   _hexloom_files_rule(<caller> <base> <dir> <steps> <steps file> <outputs>
#                       <inputs> [<depends>...])  the rule of a unit's arrays

# hexloom/hexloom_file.h is the header of the type of every table, so no
# embed or table may have a header of that name.
function(_hexloom_check_reserved caller name)
  if(name STREQUAL "hexloom_file")
    message(FATAL_ERROR
      "${caller}: the name 'hexloom_file' is reserved for the type of the file tables")
  endif()
endfunction()

# The literal, quotes included, that holds the bytes of <string> in every C
# and C++ compiler: \ and " are escaped, every ? is \? so that no trigraph
# forms (C99 has them), and control bytes and bytes from 0x80 up are
# three-digit octal escapes, which end where they must (a hex escape would
# run on into a hex digit that follows it).
function(_hexloom_c_string string var)
  string(REPLACE "\\" "\\\\" text "${string}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "?" "\\?" text "${text}")
  # Bytes of 0x20 to 0x7e only, the usual path, need nothing more.
  if(NOT text MATCHES "[^ -~]")
    set(${var} "\"${text}\"" PARENT_SCOPE)
    return()
  endif()
  string(HEX "${text}" hex)
  string(LENGTH "${hex}" digits)
  math(EXPR last "${digits} - 2")
  set(literal "")
  foreach(at RANGE 0 ${last} 2)
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "0x${byte}")
    if(value LESS 32 OR value GREATER 126)
      math(EXPR high "${value} >> 6")
      math(EXPR middle "(${value} >> 3) & 7")
      math(EXPR low "${value} & 7")
      string(APPEND literal "\\${high}${middle}${low}")
    else()
      string(ASCII ${value} char)
      string(APPEND literal "${char}")
    endif()
  endforeach()
  set(${var} "\"${literal}\"" PARENT_SCOPE)
endfunction()

# A bracket argument that holds <string> as it is, whatever ]=] it has.
function(_hexloom_bracket string var)
  # The closing ]=...] must not also end inside the string and its own
  # first ], as "x]=" would with ]=]: so the string and a ] are tested.
  set(equals "=")
  while("${string}]" MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${var} "[${equals}[${string}]${equals}]" PARENT_SCOPE)
endfunction()

# Sets <var> to templates/<template> with the @variables@ of the caller.
function(_hexloom_expand template var)
  file(READ "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/templates/${template}" text)
  string(CONFIGURE "${text}" text @ONLY)
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# One file's array for a unit of a table: sets <var> to the C text that
# defines the array <symbol> in the unit, from <base>/<path>, and
# <var>_DEPENDS to the files that the unit includes, <var>_DEFINITIONS to
# the definitions that the unit needs for it; <var>_STEP, if not
# empty, is what the unit's rule (_hexloom_files_rule) must do for the
# file, a line of CMake for hexloomFilesData.cmake. The array holds the
# file's bytes and a 0: the rule makes a fragment of a copy of the file with
# the 0 appended, and the text renames its bin_data and makes it const,
# with the unit's alignment. This is the one step that knows how an array
# is made.
function(_hexloom_file_array caller base path symbol dir var)
  # A seventh argument names a method of hexloomMethod.cmake, which then
  # makes the array without a fragment.
  if(ARGC GREATER 6 AND NOT ARGV6 STREQUAL "FRAGMENT")
    _hexloom_method_array(${ARGV6} "${base}" "${path}" "${symbol}" "${align}" text)
    set(${var} "${text}" PARENT_SCOPE)
    set(${var}_DEPENDS "${text_DEPENDS}" PARENT_SCOPE)
    set(${var}_DEFINITIONS "${text_DEFINITIONS}" PARENT_SCOPE)
    set(${var}_STEP "" PARENT_SCOPE)
    return()
  endif()
  _hexloom_bracket("${path}" path_arg)
  _hexloom_expand(files_array.c.in text)
  set(${var} "${text}" PARENT_SCOPE)
  set(${var}_DEPENDS "${dir}/${symbol}.inc" PARENT_SCOPE)
  set(${var}_DEFINITIONS "" PARENT_SCOPE)
  set(${var}_STEP "_hexloom_file(${path_arg} ${symbol})\n" PARENT_SCOPE)
endfunction()

# The rule of one unit of a table: runs hexloomFilesData.cmake, which does
# <steps> (the _STEP lines of the unit's files, written to <steps file>) to
# make <output>... from <input>..., files under <base>, in <dir>. One start
# of CMake does the whole unit: a rule for each file would cost three (the
# copy with its 0, the copy's `cmake -E cat` and the quiet wrapper of the
# tool), about 45 ms a file. The rule depends on the tool and on <depends>
# too.
function(_hexloom_files_rule caller base dir steps steps_file outputs inputs)
  _hexloom_configure(files_steps.cmake.in "${steps_file}")
  _hexloom_tool_words(${caller} words)
  set(here "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  cmake_path(GET steps_file STEM unit)
  cmake_path(GET dir FILENAME dir_name)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND "${CMAKE_COMMAND}" "-DBASE=${base}" "-DDIR=${dir}" "-DSTEPS=${steps_file}"
            ${words} -P "${here}/hexloomFilesData.cmake"
    DEPENDS ${inputs} "${steps_file}" "${here}/hexloomFilesData.cmake" "${here}/hexloomNul.bin"
            ${words_DEPENDS} ${ARGN}
    COMMENT "Generating the fragments of ${dir_name}/${unit}"
    VERBATIM)
endfunction()
