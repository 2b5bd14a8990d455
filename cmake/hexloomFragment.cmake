#[=======================================================================[.rst:
hexloomFragment
---------------

.. command:: hexloom_add_fragment

  .. code-block:: cmake

    hexloom_add_fragment(<output> <input> [TARGET <target>] [DEPENDS <dep>...])

  Adds a custom command that runs hexloom (the one that hexloomTool.cmake
  chooses: ``HEXLOOM_EXECUTABLE``, ``hexloom::hexloom`` or a host build) to
  turn ``<input>`` into the C fragment ``<output>``, an
  ``unsigned char bin_data[]`` definition that a ``.c`` file can
  ``#include``. A relative ``<output>`` is taken in
  ``CMAKE_CURRENT_BINARY_DIR`` and a relative ``<input>`` in
  ``CMAKE_CURRENT_SOURCE_DIR``. The command depends on the input and on the
  tool, so editing either makes the fragment again, and on the targets and
  files of ``DEPENDS`` (as ``add_custom_command(DEPENDS)``), for an input
  that another rule makes, such as a custom target of another directory.

  With ``TARGET``, ``<output>`` joins the sources of ``<target>`` (a target
  of the same directory) and its folder joins the target's include path
  (``PRIVATE``):

  .. code-block:: cmake

    find_package(hexloom CONFIG REQUIRED)     # or add_subdirectory(hexloom)
    add_executable(app main.c)
    hexloom_add_fragment(logo.inc assets/logo.png TARGET app)

  and in ``main.c``:

  .. code-block:: c

    #include "logo.inc"   /* sizeof bin_data is the length of logo.png */

  Without ``TARGET``, name ``<output>`` among a target's sources (or in a
  custom target's ``DEPENDS``) so that it gets built, and add its folder to
  the include path yourself.

  Every fragment defines the same external ``bin_data``: for more than one
  file in a program, use ``hexloom_embed()`` (hexloomEmbed.cmake).
#]=======================================================================]
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/hexloomTool.cmake")

# Sets <var> to the -D definitions that pass hexloom's command, and
# <arg>... after it, to hexloomQuiet.cmake (-DWORDS=<n> -DWORD0=...
# -DWORD<n-1>=...), and <var>_DEPENDS to what a rule that runs it depends
# on. A target in the command becomes its file,
# with the emulator that CMake would put before it in a cross build, since
# CMake does that only for the first word of a command. The words go as
# definitions because cmake takes some words after a script's name as
# options of its own (-L, which an emulator's command line may hold), even
# after "--".
function(_hexloom_tool_words caller var)
  _hexloom_tool_command(${caller} hexloom tool)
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


function(hexloom_add_fragment output input)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TARGET" "DEPENDS")
  if(arg_UNPARSED_ARGUMENTS OR "TARGET" IN_LIST arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "hexloom_add_fragment(<output> <input> [TARGET <target>] "
                        "[DEPENDS <dep>...]): bad arguments: ${ARGN}")
  endif()
  if(DEFINED arg_TARGET AND NOT TARGET "${arg_TARGET}")
    message(FATAL_ERROR "hexloom_add_fragment: there is no target '${arg_TARGET}'")
  endif()
  # A custom command's output is built only for targets of its own
  # directory: a target of another would compile without its fragment.
  if(DEFINED arg_TARGET)
    get_target_property(target_dir "${arg_TARGET}" SOURCE_DIR)
    if(NOT target_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      message(FATAL_ERROR "hexloom_add_fragment: '${arg_TARGET}' is a target of another "
                          "directory (${target_dir}); call hexloom_add_fragment there")
    endif()
  endif()
  cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH input BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(GET output PARENT_PATH output_dir)
  cmake_path(GET output FILENAME output_name)
  cmake_path(GET input FILENAME input_name)
  _hexloom_tool_rule(hexloom_add_fragment "${input}" "${output}"
    "Generating ${output_name} from ${input_name}" ${arg_DEPENDS})
  if(DEFINED arg_TARGET)
    target_sources("${arg_TARGET}" PRIVATE "${output}")
    target_include_directories("${arg_TARGET}" PRIVATE "${output_dir}")
  endif()
endfunction()
