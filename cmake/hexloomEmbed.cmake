# hexloom_embed(<target> <name> <input> [ALIGN <n>] [NUL])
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
# hexloom makes a fragment of the input at build time; a generated unit
# includes it under <name>, const, and is compiled in an OBJECT library of
# its own (<target>_hexloom_<name>), so the target's warning flags and
# language standard do not apply to it. The unit is C where the project has
# C enabled, C++ otherwise; it is built with an unsigned plain char, which a
# C++ compiler needs for items of 0x80 and above. Its object is linked into
# <target>, and the folder above hexloom/ goes on <target>'s include path
# (PRIVATE). The fragment and the unit are made again when the input or
# hexloom changes.
#
#   ALIGN <n>  the array starts on an n-byte boundary (a power of two).
#   NUL        the array holds one more byte, a 0 after the file's bytes, so
#              that C code can use it as a string; <name>_size stays the
#              file's length.
#
# An empty input without NUL gives an empty initialiser, and standard C and
# C++ have no zero-length arrays: GCC and Clang make one (<name>_size 0)
# unless pedantic flags reach the unit (g++ refuses it under -Wpedantic;
# gcc, clang and clang++ warn, so -Wpedantic -Werror refuses it), and MSVC
# refuses it. With NUL an empty
# input gives the single 0 and a <name>_size of 0.
#
# Refused at configure time: a <name> that is not a C identifier, is a C or
# C++ keyword, is reserved (leading _ and a capital, or __) or is defined by
# <stddef.h>; a <name> already embedded in <target>, or whose array or
# _size symbol is another embed's there; a missing or non-compiled target; a
# bad ALIGN. The symbols are external: the same <name> in two libraries
# that are linked together collides at link time.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/hexloomTool.cmake")

function(hexloom_embed target name input)
  cmake_parse_arguments(PARSE_ARGV 3 arg "NUL" "ALIGN" "")
  set(usage "hexloom_embed(<target> <name> <input> [ALIGN <n>] [NUL])")
  # Variables of the file that defines the function are not seen from a
  # sibling directory of an add_subdirectory() build, so they live here.
  set(here "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  # Keywords of C (to C23) and C++ (to C++20, with the alternative tokens),
  # and what <stddef.h> defines, which the unit includes.
  set(refused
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

  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${usage}: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "hexloom_embed: the name '${name}' is not a C identifier")
  endif()
  if(name IN_LIST refused)
    message(FATAL_ERROR "hexloom_embed: the name '${name}' is a C or C++ keyword or a name of <stddef.h>")
  endif()
  if(name MATCHES "^(_[A-Z]|__)")
    message(FATAL_ERROR "hexloom_embed: the name '${name}' is reserved to the compiler")
  endif()
  if(DEFINED arg_ALIGN OR "ALIGN" IN_LIST arg_KEYWORDS_MISSING_VALUES)
    # At most 2^28, a bound every ELF, COFF and Mach-O compiler takes.
    set(align_ok FALSE)
    string(LENGTH "${arg_ALIGN}" digits)
    if(arg_ALIGN MATCHES "^[1-9][0-9]*$" AND digits LESS_EQUAL 9)
      math(EXPR rest "${arg_ALIGN} & (${arg_ALIGN} - 1)")
      if(rest EQUAL 0 AND arg_ALIGN LESS_EQUAL 268435456)
        set(align_ok TRUE)
      endif()
    endif()
    if(NOT align_ok)
      message(FATAL_ERROR "hexloom_embed: ALIGN '${arg_ALIGN}' is not a power of two from 1 to 268435456")
    endif()
  endif()
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "hexloom_embed: there is no target '${target}'")
  endif()
  get_target_property(real "${target}" ALIASED_TARGET)
  if(real)
    set(target "${real}")
  endif()
  get_target_property(imported "${target}" IMPORTED)
  get_target_property(type "${target}" TYPE)
  if(imported OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
    message(FATAL_ERROR "hexloom_embed: '${target}' is not an executable or a library that is built here")
  endif()
  get_target_property(taken "${target}" HEXLOOM_EMBED_SYMBOLS)
  if(NOT taken)
    set(taken "")
  endif()
  get_target_property(names "${target}" HEXLOOM_EMBED_NAMES)
  if(names AND name IN_LIST names)
    message(FATAL_ERROR "hexloom_embed: '${target}' already embeds a file as '${name}'")
  endif()
  foreach(symbol "${name}" "${name}_size")
    if(symbol IN_LIST taken)
      message(FATAL_ERROR "hexloom_embed: '${symbol}' is already a symbol of another embed in '${target}'")
    endif()
  endforeach()
  _hexloom_tool_command(hexloom_embed tool)
  set_property(TARGET "${target}" APPEND PROPERTY HEXLOOM_EMBED_NAMES "${name}")
  set_property(TARGET "${target}" APPEND PROPERTY HEXLOOM_EMBED_SYMBOLS "${name}" "${name}_size")

  cmake_path(ABSOLUTE_PATH input BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(GET input FILENAME input_name)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/hexloom_embed/${target}")
  set(stem "${name}")
  if(arg_ALIGN)
    string(APPEND stem ".align${arg_ALIGN}")
  endif()
  if(arg_NUL)
    string(APPEND stem ".nul")
  endif()
  set(fragment "${dir}/${stem}.inc")

  set(source "${input}")
  if(arg_NUL)
    # CMake strings cannot hold a 0 byte: the copy with the 0 appended is
    # the input and a one-byte file, concatenated at build time.
    set(source "${dir}/${stem}.bin")
    add_custom_command(
      OUTPUT "${source}"
      COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}" "-DNUL=${here}/hexloomNul.bin"
              "-DOUTPUT=${source}" -P "${here}/hexloomAppendNul.cmake"
      DEPENDS "${input}" "${here}/hexloomNul.bin" "${here}/hexloomAppendNul.cmake"
      COMMENT "hexloom_embed: ${input_name} and a 0 byte"
      VERBATIM)
  endif()
  add_custom_command(
    OUTPUT "${fragment}"
    COMMAND ${tool} "${source}" "${fragment}"
    DEPENDS "${source}" ${tool_DEPENDS}
    COMMENT "hexloom ${input_name} -> ${stem}.inc"
    VERBATIM)

  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if("C" IN_LIST languages)
    set(lang C)
    set(unit "${dir}/${stem}.c")
  elseif("CXX" IN_LIST languages)
    set(lang CXX)
    set(unit "${dir}/${stem}.cpp")
  else()
    message(FATAL_ERROR "hexloom_embed: the project has neither C nor C++ enabled")
  endif()

  set(guard "HEXLOOM_EMBED_${name}_H")
  file(CONFIGURE OUTPUT "${dir}/include/hexloom/${name}.h" @ONLY CONTENT
"/* Generated by hexloom_embed(): the bytes of @input_name@. */
#ifndef @guard@
#define @guard@

#include <stddef.h>

#ifdef __cplusplus
extern \"C\" {
#endif

extern const unsigned char @name@[];
extern const size_t @name@_size;

#ifdef __cplusplus
}
#endif

#endif
")

  # The fragment starts with its declaration specifiers and names bin_data,
  # so a macro renames it and a const (and an alignment) written before the
  # #include apply to it.
  set(alignment "")
  if(arg_ALIGN)
    set(n "${arg_ALIGN}")
    set(alignment "#if defined __cplusplus && __cplusplus >= 201103L
alignas(${n})
#elif !defined __cplusplus && defined __STDC_VERSION__ && __STDC_VERSION__ >= 201112L
_Alignas(${n})
#elif defined _MSC_VER
__declspec(align(${n}))
#else
__attribute__((aligned(${n})))
#endif
")
  endif()
  set(size "sizeof ${name}")
  if(arg_NUL)
    string(APPEND size " - 1")
  endif()
  file(CONFIGURE OUTPUT "${unit}" @ONLY CONTENT
"/* Generated by hexloom_embed(): @name@ holds the bytes of @input_name@. */
#include \"include/hexloom/@name@.h\"

#define bin_data @name@
@alignment@const
#include \"@stem@.inc\"

const size_t @name@_size = @size@;
")

  set(objects "${target}_hexloom_${name}")
  add_library("${objects}" OBJECT "${unit}" "${fragment}")
  set_source_files_properties("${unit}" PROPERTIES OBJECT_DEPENDS "${fragment}")
  if(lang STREQUAL "C")
    set_target_properties("${objects}" PROPERTIES C_STANDARD 11 C_EXTENSIONS OFF)
  else()
    set_target_properties("${objects}" PROPERTIES CXX_STANDARD 11 CXX_EXTENSIONS OFF)
  endif()
  set_target_properties("${objects}" PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(CMAKE_${lang}_COMPILER_ID STREQUAL "MSVC" OR CMAKE_${lang}_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    target_compile_options("${objects}" PRIVATE /J)
  elseif(CMAKE_${lang}_COMPILER_ID MATCHES "GNU|Clang|Intel")
    target_compile_options("${objects}" PRIVATE -funsigned-char)
  endif()
  target_sources("${target}" PRIVATE "$<TARGET_OBJECTS:${objects}>")
  target_include_directories("${target}" PRIVATE "${dir}/include")
endfunction()
