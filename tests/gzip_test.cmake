# COMPRESS gzip stores the same stream for the same bytes in every build:
# two runs of the packaged script, a second apart, on copies of one file
# under other names and times, give the same bytes, whose header holds no
# name and a time of 0, and which inflate to the file.
#
#   cmake -DHEXLOOM_SOURCE=<source tree> -DWORK=<scratch dir> -P gzip_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/a" "${WORK}/b")
string(RANDOM LENGTH 5000 RANDOM_SEED 7 text)
file(WRITE "${WORK}/a/page.html" "${text}")
set(script "${HEXLOOM_SOURCE}/cmake/hexloomGzip.cmake")
run("${CMAKE_COMMAND}" -DINPUT=${WORK}/a/page.html -DOUTPUT=${WORK}/a/out/page.html.gz
    -P "${script}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1.1)
file(WRITE "${WORK}/b/other name.txt" "${text}")
run("${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=1700000000 "${CMAKE_COMMAND}"
    "-DINPUT=${WORK}/b/other name.txt" "-DOUTPUT=${WORK}/b/other.gz" -P "${script}")

file(READ "${WORK}/a/out/page.html.gz" first HEX)
file(READ "${WORK}/b/other.gz" second HEX)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "two builds stored other streams:\n${first}\n${second}")
endif()
# The magic, deflate, no flags (so no name), a time of 0.
string(SUBSTRING "${first}" 0 16 header)
if(NOT header STREQUAL "1f8b080000000000")
  message(FATAL_ERROR "the stream's header is ${header}")
endif()
find_program(GZIP gzip)
if(GZIP)
  run("${GZIP}" -dc "${WORK}/a/out/page.html.gz")
  if(NOT out STREQUAL text)
    message(FATAL_ERROR "the stream does not inflate to the file")
  endif()
endif()
file(REMOVE_RECURSE "${WORK}")
