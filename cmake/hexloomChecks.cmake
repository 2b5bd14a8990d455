# The checks of the public functions' arguments, and what they share about
# the target that embeds: its link names, its visibility, the language of
# its units. Nothing here is part of the interface: the names start with
# _hexloom_ and may change. Every refusal names the public function that
# the user called, <caller>.
include_guard(GLOBAL)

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

# hexloom/hexloom_file.h is the header of the type of every table, so no
# embed or table may have a header of that name.
function(_hexloom_check_reserved caller name)
  if(name STREQUAL "hexloom_file")
    message(FATAL_ERROR
      "${caller}: the name 'hexloom_file' is reserved for the type of the file tables")
  endif()
endfunction()
