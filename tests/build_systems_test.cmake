# Builds the GNU Make or the Meson example with the hexloom of this build,
# checks what the program writes back, edits an input and checks that the
# rebuild embeds the new bytes.
#
#   cmake -DSYSTEM=make|meson -DHEXLOOM=<hexloom> -DHEXLOOM_SOURCE=<source tree>
#         -DWORK=<scratch dir> -DC_COMPILER=<cc> -DTOOL=<make or meson>
#         [-DNINJA=<ninja>] -P build_systems_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(COPY "${HEXLOOM_SOURCE}/examples/${SYSTEM}/" DESTINATION "${WORK}/src")
set(src "${WORK}/src")

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

if(SYSTEM STREQUAL "make")
  set(build "${TOOL}" -C "${src}" "CC=${C_COMPILER}" "HEXLOOM=${HEXLOOM}")
  set(program "${src}/both")
  set(inputs greeting.txt farewell.txt)
  set(edited farewell.txt)
elseif(SYSTEM STREQUAL "meson")
  cmake_path(GET HEXLOOM PARENT_PATH tool_dir)
  # The example finds the shipped headers through hexloom.pc, as an
  # installed hexloom gives it: here one that names the source tree's.
  file(WRITE "${WORK}/pkgconfig/hexloom.pc" "Name: hexloom\nDescription: hexloom\n"
    "Version: 1.0.0\nCflags: -I${HEXLOOM_SOURCE}/include\n")
  run("${CMAKE_COMMAND}" -E env "CC=${C_COMPILER}" "PATH=${tool_dir}:$ENV{PATH}"
      "PKG_CONFIG_PATH=${WORK}/pkgconfig" "${TOOL}" setup "${WORK}/build" "${src}")
  set(build "${NINJA}" -C "${WORK}/build")
  set(program "${WORK}/build/show_sample")
  set(inputs sample.txt texts/hello.txt texts/more/bye.txt)
  set(edited texts/more/bye.txt)
else()
  message(FATAL_ERROR "SYSTEM must be make or meson")
endif()

function(build_and_check round)
  run(${build})
  run("${program}")
  set(want "")
  foreach(f ${inputs})
    file(READ "${src}/${f}" text)
    string(APPEND want "${text}")
  endforeach()
  if(NOT out STREQUAL want)
    message(FATAL_ERROR "${SYSTEM}, ${round}: the program wrote\n${out}\ninstead of\n${want}")
  endif()
endfunction()

build_and_check("first build")
file(WRITE "${src}/${edited}" "Changed: the rebuild follows the input.\n")
build_and_check("after editing ${edited}")
