# cmake -DBASE=<dir> -DDIR=<dir> -DSTEPS=<file> -DWORDS=<n> -DWORD0=<tool> -DWORD1=<arg>...
#       -P hexloomFilesData.cmake
#
# Makes the fragments of one unit of a table of hexloom_embed_files(): for
# each _hexloom_file(<path> <symbol>) of STEPS, a copy of BASE/<path> with a
# 0 appended, then the tool's fragment of the copy, DIR/<symbol>.inc. The
# bytes go through cat (cmake -E cat where the system has no cat), never
# through a CMake string, which cannot hold a 0. The tool's standard output
# (its progress line and summary) is discarded, so that a successful run
# leaves no line in the build log; its messages pass through. A failure
# removes the fragment, so that the next build makes it again.
cmake_minimum_required(VERSION 3.25)
set(tool "")
if(WORDS GREATER 0)
  math(EXPR last "${WORDS} - 1")
  foreach(i RANGE ${last})
    list(APPEND tool "${WORD${i}}")
  endforeach()
endif()
if(NOT tool OR NOT DEFINED BASE OR NOT DEFINED DIR OR NOT DEFINED STEPS)
  message(FATAL_ERROR "usage: cmake -DBASE=<dir> -DDIR=<dir> -DSTEPS=<file> "
                      "-DWORDS=<n> -DWORD0=<tool>... -P hexloomFilesData.cmake")
endif()
# A start of cat takes a fraction of a start of CMake.
if(CMAKE_HOST_UNIX)
  set(cat cat)
else()
  set(cat "${CMAKE_COMMAND}" -E cat)
endif()
set(nul "${CMAKE_CURRENT_LIST_DIR}/hexloomNul.bin")

function(_hexloom_file path symbol)
  set(copy "${DIR}/${symbol}.bin")
  set(fragment "${DIR}/${symbol}.inc")
  execute_process(COMMAND ${cat} "${BASE}/${path}" "${nul}" OUTPUT_FILE "${copy}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE "${copy}" "${fragment}")
    message(FATAL_ERROR "hexloom_embed_files: could not read ${BASE}/${path} (${status})")
  endif()
  execute_process(COMMAND ${tool} "${copy}" "${fragment}" OUTPUT_QUIET RESULT_VARIABLE status)
  file(REMOVE "${copy}")
  if(NOT status EQUAL 0)
    file(REMOVE "${fragment}")
    list(GET tool 0 program)
    message(FATAL_ERROR "hexloom_embed_files: ${program} failed (${status}) on ${BASE}/${path}")
  endif()
endfunction()

include("${STEPS}")
