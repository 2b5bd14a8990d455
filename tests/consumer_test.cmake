# Builds the example project against hexloom the way a user's build would,
# then edits the embedded file and checks that a rebuild embeds the new bytes.
#
#   cmake -DMODE=install|subdirectory -DHEXLOOM_BUILD=<build tree>
#         -DHEXLOOM_SOURCE=<source tree> -DWORK=<scratch dir>
#         -DC_COMPILER=<cc> -P consumer_test.cmake
#
# install:      cmake --install the build tree into a prefix, then
#               find_package(hexloom) from it.
# subdirectory: a parent project that add_subdirectory()s hexloom's source.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${HEXLOOM_SOURCE}/examples/" DESTINATION "${WORK}/example")

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGV}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "install")
  run("${CMAKE_COMMAND}" --install "${HEXLOOM_BUILD}" --prefix "${WORK}/prefix")
  foreach(f bin/hexloom share/man/man1/hexloom.1 lib/cmake/hexloom/hexloomConfig.cmake
            lib/cmake/hexloom/hexloomConfigVersion.cmake lib/cmake/hexloom/hexloomFragment.cmake)
    if(NOT EXISTS "${WORK}/prefix/${f}")
      message(FATAL_ERROR "the install has no ${f}")
    endif()
  endforeach()
  set(project_dir "${WORK}/example")
  set(extra "-DCMAKE_PREFIX_PATH=${WORK}/prefix")
  set(show "${WORK}/build/show_sample")
elseif(MODE STREQUAL "subdirectory")
  file(WRITE "${WORK}/parent/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES C CXX)
add_subdirectory(\"${HEXLOOM_SOURCE}\" hexloom)
add_subdirectory(\"${WORK}/example\" example)
")
  set(project_dir "${WORK}/parent")
  set(extra "")
  set(show "${WORK}/build/example/show_sample")
else()
  message(FATAL_ERROR "MODE must be install or subdirectory")
endif()

run("${CMAKE_COMMAND}" -S "${project_dir}" -B "${WORK}/build" "-DCMAKE_C_COMPILER=${C_COMPILER}" ${extra})

# What show_sample prints for a file: its size, its bytes in hex (16 to a
# line), then the bytes themselves.
function(expected file var)
  file(READ "${file}" hex HEX)
  file(READ "${file}" text)
  string(LENGTH "${hex}" len)
  math(EXPR n "${len} / 2")
  set(s "sizeof bin_data = ${n}\n")
  math(EXPR last "${n} - 1")
  foreach(i RANGE ${last})
    math(EXPR at "${i} * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR next "${i} + 1")
    math(EXPR col "${next} % 16")
    if(col EQUAL 0 OR next EQUAL n)
      string(APPEND s "${byte}\n")
    else()
      string(APPEND s "${byte} ")
    endif()
  endforeach()
  set(${var} "${s}${text}" PARENT_SCOPE)
endfunction()

function(build_and_check round)
  run("${CMAKE_COMMAND}" --build "${WORK}/build")
  run("${show}")
  expected("${WORK}/example/sample.txt" want)
  if(NOT out STREQUAL want)
    message(FATAL_ERROR "${round}: show_sample printed\n${out}\ninstead of\n${want}")
  endif()
endfunction()

build_and_check("first build")
# A new input must make a new fragment and a new program.
file(WRITE "${WORK}/example/sample.txt" "Changed: the fragment follows its input.\n")
build_and_check("after editing the input")
message(STATUS "${MODE}: the example embeds its input and follows edits")
