# hexloom_add_fragment(<output> <input>)
#
# Adds a custom command that runs hexloom::hexloom to turn <input> into the
# C fragment <output>, an `unsigned char bin_data[]` definition that a .c
# file can #include. A relative <output> is taken in CMAKE_CURRENT_BINARY_DIR
# and a relative <input> in CMAKE_CURRENT_SOURCE_DIR. The command depends on
# the input and on the tool, so editing either makes the fragment again.
# Name <output> among a target's sources (or in a custom target's DEPENDS)
# so that it gets built:
#
#   find_package(hexloom CONFIG REQUIRED)     # or add_subdirectory(hexloom)
#   hexloom_add_fragment(logo.inc assets/logo.png)
#   add_executable(app main.c ${CMAKE_CURRENT_BINARY_DIR}/logo.inc)
#   target_include_directories(app PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
#
# and in main.c:
#
#   #include "logo.inc"   /* sizeof bin_data is the length of logo.png */
include_guard(GLOBAL)

function(hexloom_add_fragment output input)
  if(NOT ARGC EQUAL 2)
    message(FATAL_ERROR "hexloom_add_fragment(<output> <input>) takes exactly two arguments")
  endif()
  if(NOT TARGET hexloom::hexloom)
    message(FATAL_ERROR "hexloom_add_fragment: the target hexloom::hexloom is not defined")
  endif()
  cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH input BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(GET output PARENT_PATH output_dir)
  cmake_path(GET output FILENAME output_name)
  cmake_path(GET input FILENAME input_name)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_dir}"
    COMMAND hexloom::hexloom "${input}" "${output}"
    DEPENDS "${input}" hexloom::hexloom
    COMMENT "hexloom ${input_name} -> ${output_name}"
    VERBATIM)
endfunction()
