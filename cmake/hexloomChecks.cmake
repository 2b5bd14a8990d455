# The checks of the public functions' arguments, and what they share about
# the target that embeds: its link names, its visibility, the language of
# its units. Nothing here is part of the interface: the names start with
# _hexloom_ and may change. Every refusal names the public function that
# the user called, <caller>.
include_guard(GLOBAL)

# The rules of the code that hexloom-embed writes live in embed_rules.def,
# which hexloom-embed is compiled with: beside these files in the installed
# package, in src/ of the source tree. The calls check their names, sections
# and alignments early against the same entries, read once a configure into
# global properties (a variable of this file would not be seen from a
# sibling directory of an add_subdirectory() build) when this file is
# first included, so that a call is refused at configure time for what
# hexloom-embed would refuse at build time, and for nothing else.
function(_hexloom_rules)
  set(file "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_rules.def")
  if(NOT EXISTS "${file}")
    cmake_path(SET file NORMALIZE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/embed_rules.def")
  endif()
  file(STRINGS "${file}" lines REGEX "^[ \t]*HEXLOOM_[A-Z_]+[ \t]*\\(")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(HEXLOOM_[A-Z_]+)[ \t]*\\(([^)]*)\\)")
      set(kind "${CMAKE_MATCH_1}")
      string(STRIP "${CMAKE_MATCH_2}" value)
      if(value MATCHES "^\"(.*)\"$")
        set(value "${CMAKE_MATCH_1}")
      endif()
      set_property(GLOBAL APPEND PROPERTY _${kind} "${value}")
      # A property of each word too, which a name is looked up by at once.
      set_property(GLOBAL PROPERTY _${kind}_${value} TRUE)
    endif()
  endforeach()
  # What #embed cannot write in a name, from the bytes' hexadecimal values.
  get_property(refused GLOBAL PROPERTY _HEXLOOM_DIRECTIVE_REFUSES)
  foreach(hex IN LISTS refused)
    set(text "")
    string(LENGTH "${hex}" n)
    math(EXPR last "${n} - 2")
    foreach(at RANGE 0 ${last} 2)
      string(SUBSTRING "${hex}" ${at} 2 pair)
      math(EXPR byte "0x${pair}")
      string(ASCII ${byte} char)
      string(APPEND text "${char}")
    endforeach()
    # A property of its own for each: a list would read the backslash as
    # an escape of the ; after it.
    set_property(GLOBAL PROPERTY _HEXLOOM_DIRECTIVE_TEXT_${hex} "${text}")
  endforeach()
  # The prefixes, which are identifiers' starts, as one expression.
  get_property(prefixes GLOBAL PROPERTY _HEXLOOM_RESERVED_PREFIX)
  string(JOIN "|" prefixes ${prefixes})
  set_property(GLOBAL PROPERTY _HEXLOOM_RESERVED_PREFIXES "^(${prefixes})")
endfunction()
_hexloom_rules()

# Refuses <name> where hexloom-embed would, with its words.
function(_hexloom_check_name caller name)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "${caller}: the name '${name}' is not a C identifier")
  endif()
  get_property(keyword GLOBAL PROPERTY _HEXLOOM_KEYWORD_${name} SET)
  if(keyword)
    message(FATAL_ERROR
      "${caller}: the name '${name}' is a keyword of C or C++, or a name of <stddef.h>")
  endif()
  get_property(prefixes GLOBAL PROPERTY _HEXLOOM_RESERVED_PREFIXES)
  string(REGEX MATCH "${prefixes}" prefix "${name}")
  if(prefix MATCHES "^_")
    message(FATAL_ERROR "${caller}: the name '${name}' is reserved to the implementation")
  elseif(prefix)
    message(FATAL_ERROR "${caller}: the name '${name}' is reserved for hexloom's own code")
  endif()
  get_property(reserved GLOBAL PROPERTY _HEXLOOM_RESERVED_NAME_${name} SET)
  if(reserved)
    message(FATAL_ERROR "${caller}: the name '${name}' is reserved for hexloom's own code")
  endif()
endfunction()

# Refuses a SECTION whose name holds a character that hexloom-embed refuses.
function(_hexloom_check_section caller section)
  get_property(chars GLOBAL PROPERTY _HEXLOOM_SECTION_CHARS)
  if(NOT section MATCHES "^[${chars}]+$")
    message(FATAL_ERROR "${caller}: SECTION '${section}' is not a section's name")
  endif()
endfunction()

# Refuses an ALIGN that is not a power of two up to the largest that the
# target's object format takes (ELF, COFF or Mach-O), which hexloom-embed
# cannot see: it refuses only what no format takes, and the unit stops its
# compile with #error above its own format's. A target of another format
# gets the smallest of them all.
function(_hexloom_check_align caller prefix)
  if(NOT DEFINED ${prefix}_ALIGN AND NOT "ALIGN" IN_LIST ${prefix}_KEYWORDS_MISSING_VALUES)
    return()
  endif()
  set(format "")
  if(CMAKE_EXECUTABLE_FORMAT MATCHES "^(ELF|MACHO)$")
    set(format "${CMAKE_EXECUTABLE_FORMAT}")
  elseif(WIN32 OR CYGWIN)
    set(format COFF)
  elseif(APPLE)
    set(format MACHO)
  endif()
  get_property(limits GLOBAL PROPERTY _HEXLOOM_ALIGN_MAX)
  set(max "")
  foreach(entry IN LISTS limits)
    string(REGEX MATCH "^([A-Z]+)[ \t]*,[ \t]*([0-9]+)$" entry "${entry}")
    set(name "${CMAKE_MATCH_1}")
    set(limit "${CMAKE_MATCH_2}")
    if(name STREQUAL format OR (NOT format AND (NOT max OR limit LESS max)))
      set(max "${limit}")
    endif()
  endforeach()
  set(align "${${prefix}_ALIGN}")
  string(LENGTH "${align}" digits)
  if(align MATCHES "^[1-9][0-9]*$" AND digits LESS_EQUAL 10)
    math(EXPR rest "${align} & (${align} - 1)")
    if(rest EQUAL 0 AND align LESS_EQUAL max)
      return()
    endif()
  endif()
  if(NOT format)
    set(format "any object format")
  endif()
  message(FATAL_ERROR "${caller}: ALIGN '${align}' is not a power of two from 1 to ${max}, "
                      "the largest that ${format} takes")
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
# that no other embed of <target> has either. Each is a property of its own,
# so that a target's thousandth embed checks as fast as its first.
function(_hexloom_claim caller target name)
  get_target_property(taken "${target}" _HEXLOOM_NAME_${name})
  if(taken)
    message(FATAL_ERROR "${caller}: '${target}' already embeds a file as '${name}'")
  endif()
  foreach(symbol IN LISTS ARGN)
    get_target_property(taken "${target}" _HEXLOOM_SYMBOL_${symbol})
    if(taken)
      message(FATAL_ERROR
        "${caller}: '${symbol}' is already a symbol of another embed in '${target}'")
    endif()
  endforeach()
  set_property(TARGET "${target}" PROPERTY _HEXLOOM_NAME_${name} TRUE)
  foreach(symbol IN LISTS ARGN)
    set_property(TARGET "${target}" PROPERTY _HEXLOOM_SYMBOL_${symbol} TRUE)
  endforeach()
endfunction()

# The start of the link name of every C symbol that <target>'s embeds and
# tables define: hexloom_<hash>_, where <hash> is the first 12 hex digits of
# the SHA-256 of the project's and the target's names. The C name stays what
# the user wrote; the header maps it to the link name (an asm label, or a
# macro where the compiler has none), so that the same name in two targets
# of one program gives two symbols, and every build of a project gives the
# same ones.
function(_hexloom_link_prefix target var)
  string(SHA256 hash "${PROJECT_NAME}\n${target}")
  string(SUBSTRING "${hash}" 0 12 hash)
  set(${var} "hexloom_${hash}_" PARENT_SCOPE)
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
