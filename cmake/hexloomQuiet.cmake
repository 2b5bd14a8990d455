# cmake [-DDIRECTORY=<dir>] -DWORDS=<n> -DWORD0=<command> -DWORD1=<arg>...
#       -P hexloomQuiet.cmake
#
# Runs the command of <n> words for the rules of hexloom_embed() and
# hexloom_add_fragment() with its standard output discarded, so that a
# successful run leaves no line in the build log: hexloom writes its
# progress line and its summary there, and its messages to standard error,
# which passes through. A failing run fails the rule with the command's
# status. <dir>, the folder of the command's output, is made first: in this
# script rather than by a `cmake -E make_directory` of its own, which would
# cost a second start of CMake for every rule.
#
# The words come as -D definitions, not after the script's name: cmake
# takes some words there as options of its own (-L, for one, which an
# emulator's command line may hold), even after "--".
cmake_minimum_required(VERSION 3.25)
set(command "")
if(WORDS GREATER 0)
  math(EXPR last "${WORDS} - 1")
  foreach(i RANGE ${last})
    list(APPEND command "${WORD${i}}")
  endforeach()
endif()
if(NOT command)
  message(FATAL_ERROR "usage: cmake -DWORDS=<n> -DWORD0=<command>... -P hexloomQuiet.cmake")
endif()
if(DEFINED DIRECTORY)
  file(MAKE_DIRECTORY "${DIRECTORY}")
endif()
execute_process(COMMAND ${command} OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  list(GET command 0 program)
  message(FATAL_ERROR "${program} failed (${status})")
endif()
