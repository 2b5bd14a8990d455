# Builds the cross-build project (tests/cross) the ways a cross build finds
# its hexloom, and checks what the program holds.
#
#   cmake -DHEXLOOM_SOURCE=<source tree> -DWORK=<scratch dir>
#         -DTARGETS=<aarch64;mingw;cortex-m> [-DHEXLOOM_NATIVE=<hexloom>]
#         -P cross_test.cmake
#
# aarch64:  through add_subdirectory with no emulator (the host hexloom is
#           built for the build machine, with CC, CXX and CXXFLAGS in the
#           environment and CMAKE_CXX_FLAGS set for the target, none of which
#           may reach it), with HEXLOOM_BUILD_TARGET_TOOL, with the toolchain
#           file's emulator and with HEXLOOM_EXECUTABLE; from the target's
#           installed package with HEXLOOM_EXECUTABLE, with an emulator, and
#           with neither, which must stop the configure; and from the build
#           machine's package. The default method (AUTO), which runs no
#           hexloom, through add_subdirectory and from the target's package
#           with neither. The program runs under qemu.
# mingw:    through add_subdirectory with no emulator, the .exe run under
#           Wine (run the script inside tests/wine_session.sh), and with
#           HEXLOOM_BUILD_TARGET_TOOL.
# cortex-m: a bare-metal firmware through add_subdirectory, C only: it links,
#           nothing of hexloom meets the target's C++ compiler, and the embed
#           is read-only data.
# With HEXLOOM_BUILD_TARGET_TOOL, the target's hexloom builds under a
# parent's strict warnings.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

foreach(target IN LISTS TARGETS)
  if(NOT target MATCHES "^(aarch64|mingw|cortex-m)$")
    message(FATAL_ERROR "TARGETS: no test for '${target}'")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(project "${HEXLOOM_SOURCE}/tests/cross")
cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
# Ninja where there is one, and Unix Makefiles for the firmware: the two
# wait for the host hexloom in different ways.
find_program(ninja ninja)
set(generator)
if(ninja)
  set(generator -G Ninja)
endif()
# The embeds take the fragment's way here, which needs a hexloom for the
# build machine; method_test.cmake builds the others across.
set(common ${generator} -DCMAKE_BUILD_TYPE=Release -DHEXLOOM_EMBED_METHOD=FRAGMENT)

# What the program prints: the bytes of its input as hex, once for the embed,
# once for the fragment and once for the table.
file(READ "${HEXLOOM_SOURCE}/tests/consumer/bytes.bin" hex HEX)
set(expected "${hex}\n${hex}\n${hex}\n")

# build(<name> <arg>...): configures and builds tests/cross in ${WORK}/<name>.
function(build name)
  run("${CMAKE_COMMAND}" -S "${project}" -B "${WORK}/${name}" ${common} ${ARGN})
  run("${CMAKE_COMMAND}" --build "${WORK}/${name}" -j ${jobs})
endfunction()

# check_run(<name> <command>...): the program of ${WORK}/<name>, run by
# <command>, prints the bytes.
function(check_run name)
  set(exe "${WORK}/${name}/cross")
  if(EXISTS "${exe}.exe")
    set(exe "${exe}.exe")
  endif()
  run(${ARGN} "${exe}")
  string(REPLACE "\r" "" out "${out}")
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "${name}: the program printed\n${out}\nnot\n${expected}")
  endif()
endfunction()

# check_host_tool(<name> <host hexloom expected> <where> [<program>]): the
# host hexloom (or <program>) of ${WORK}/<name> was built when it is
# expected and not otherwise; <where> ends the message for one built where
# none was expected.
function(check_host_tool name expected where)
  set(program hexloom)
  if(ARGC GREATER 3)
    set(program "${ARGV3}")
  endif()
  set(host "${WORK}/${name}/hexloom/host/${program}")
  if(expected AND NOT EXISTS "${host}")
    message(FATAL_ERROR "${name}: no host ${program} was built")
  elseif(NOT expected AND EXISTS "${host}")
    message(FATAL_ERROR "${name}: a host ${program} was built ${where}")
  endif()
endfunction()

# check_host_only(<name> <host hexloom expected> [<host hexloom-embed
# expected>]): in a build through add_subdirectory, hexloom enabled no
# language of its own (the parent is C only, so the target's C++ compiler
# was never tried), and the host hexloom was built when it is expected and
# not otherwise; so was the host hexloom-embed, which every embed runs,
# expected unless said otherwise.
function(check_host_only name expected)
  set(writer TRUE)
  if(ARGC GREATER 2)
    set(writer "${ARGV2}")
  endif()
  check_host_tool(${name} "${writer}" "where none is needed" hexloom-embed)
  file(GLOB cxx "${WORK}/${name}/CMakeFiles/*/CMakeCXXCompiler.cmake")
  if(cxx)
    message(FATAL_ERROR "${name}: C++ is enabled for the target")
  endif()
  if(EXISTS "${WORK}/${name}/hexloom/CMakeFiles/hexloom.dir")
    message(FATAL_ERROR "${name}: the target's hexloom is part of the build")
  endif()
  check_host_tool(${name} "${expected}" "where none is needed")
endfunction()

# check_target_tool(<name> <host hexloom expected>): through
# add_subdirectory, the target's hexloom is built, and the host hexloom too
# where it is expected: with HEXLOOM_BUILD_TARGET_TOOL, which builds the
# former but runs the latter, and not with an emulator, which runs the
# former.
function(check_target_tool name expected)
  file(GLOB tool "${WORK}/${name}/hexloom/hexloom" "${WORK}/${name}/hexloom/hexloom.exe")
  if(NOT tool)
    message(FATAL_ERROR "${name}: the target's hexloom was not built")
  endif()
  check_host_tool(${name} "${expected}" "beside the emulator")
endfunction()

# The strict warnings of a parent project, which hexloom's own sources
# compile clean under, for the target too.
set(strict "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow \
-Wcast-qual -Wformat=2 -Wundef -Wold-style-cast -Wzero-as-null-pointer-constant -Werror")

# A hexloom for the build machine, for HEXLOOM_EXECUTABLE: the one given,
# or one built here.
if(DEFINED HEXLOOM_NATIVE)
  set(native "${HEXLOOM_NATIVE}")
else()
  run("${CMAKE_COMMAND}" -S "${HEXLOOM_SOURCE}" -B "${WORK}/native" ${common} -DBUILD_TESTING=OFF)
  run("${CMAKE_COMMAND}" --build "${WORK}/native" -j ${jobs} --target hexloom hexloom-embed)
  set(native "${WORK}/native/hexloom")
endif()
set(subdirectory "-DHEXLOOM_SOURCE=${HEXLOOM_SOURCE}")
set(no_emulator "-DCMAKE_CROSSCOMPILING_EMULATOR=")

if("aarch64" IN_LIST TARGETS)
  set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${HEXLOOM_SOURCE}/cmake/linux-aarch64.cmake")
  set(qemu qemu-aarch64-static -L /usr/aarch64-linux-gnu)
  # The emulator for the command line, where a list would be split.
  file(WRITE "${WORK}/qemu.cmake"
    "set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} CACHE STRING \"qemu\")\n")

  # The target's compiler and flags, which the build machine's compiler
  # rejects, where a careless host build would take them from.
  set(ENV{CC} aarch64-linux-gnu-gcc)
  set(ENV{CXX} aarch64-linux-gnu-g++)
  set(ENV{CXXFLAGS} -mcpu=cortex-a53)
  build(aarch64-subdirectory ${toolchain} ${no_emulator} ${subdirectory}
    -DCMAKE_CXX_FLAGS=-mcpu=cortex-a53)
  unset(ENV{CC})
  unset(ENV{CXX})
  unset(ENV{CXXFLAGS})
  check_host_only(aarch64-subdirectory TRUE)
  check_run(aarch64-subdirectory ${qemu})

  build(aarch64-subdirectory-target ${toolchain} ${no_emulator} ${subdirectory}
    -DHEXLOOM_BUILD_TARGET_TOOL=ON "${strict}")
  check_target_tool(aarch64-subdirectory-target TRUE)
  check_run(aarch64-subdirectory-target ${qemu})

  # With the toolchain file's emulator, the target's hexloom is built (as
  # the platform links it, dynamically) and runs under qemu.
  build(aarch64-subdirectory-emulator ${toolchain} ${subdirectory})
  check_target_tool(aarch64-subdirectory-emulator FALSE)
  check_run(aarch64-subdirectory-emulator ${qemu})

  # The default method runs no hexloom, only hexloom-embed: the host build
  # makes that alone.
  set(auto -DHEXLOOM_EMBED_METHOD=AUTO -DCROSS_EMBEDS_ONLY=ON)
  build(aarch64-subdirectory-auto ${toolchain} ${no_emulator} ${subdirectory} ${auto})
  check_host_only(aarch64-subdirectory-auto FALSE)
  check_run(aarch64-subdirectory-auto ${qemu})

  build(aarch64-subdirectory-executable ${toolchain} ${no_emulator} ${subdirectory}
    "-DHEXLOOM_EXECUTABLE=${native}")
  check_host_only(aarch64-subdirectory-executable FALSE FALSE)
  check_run(aarch64-subdirectory-executable ${qemu})

  # The target's own hexloom and package, as its cross build installs them.
  run("${CMAKE_COMMAND}" -S "${HEXLOOM_SOURCE}" -B "${WORK}/aarch64-hexloom" ${common}
    ${toolchain} -DBUILD_TESTING=OFF)
  run("${CMAKE_COMMAND}" --build "${WORK}/aarch64-hexloom" -j ${jobs} --target hexloom
      hexloom-embed)
  run("${CMAKE_COMMAND}" --install "${WORK}/aarch64-hexloom" --prefix "${WORK}/aarch64-prefix")
  # The toolchain file roots package searches in the target's system, so
  # the package is named by its folder.
  set(package "-Dhexloom_DIR=${WORK}/aarch64-prefix/lib/cmake/hexloom")

  build(aarch64-install-executable ${toolchain} ${no_emulator} ${package}
    "-DHEXLOOM_EXECUTABLE=${native}")
  check_run(aarch64-install-executable ${qemu})

  build(aarch64-install-emulator ${toolchain} ${package} -C "${WORK}/qemu.cmake")
  check_run(aarch64-install-emulator ${qemu})

  build(aarch64-install-auto ${toolchain} ${package} ${auto} -C "${WORK}/qemu.cmake")
  check_run(aarch64-install-auto ${qemu})

  # The build machine's own package, found in a cross build, runs as it is:
  # it says which system its hexloom was made for.
  cmake_path(GET native PARENT_PATH native_dir)
  run("${CMAKE_COMMAND}" --install "${native_dir}" --prefix "${WORK}/native-prefix")
  build(aarch64-install-native ${toolchain} ${no_emulator}
    "-Dhexloom_DIR=${WORK}/native-prefix/lib/cmake/hexloom")
  check_run(aarch64-install-native ${qemu})

  # Refusals at configure time, each a case name, its arguments (separated
  # by "|") and the function whose words the message starts with. Neither
  # HEXLOOM_EXECUTABLE nor an emulator: the configure stops and says what to
  # set, with the default method too, as hexloom-embed writes every unit;
  # the package's programs are never looked for on the PATH, not even
  # where they are. A HEXLOOM_EXECUTABLE that is not there stops it too.
  set(refusals
    "none|-DCROSS_FRAGMENT_FIRST=OFF|hexloom_embed"
    "none-auto|-DHEXLOOM_EMBED_METHOD=AUTO|-DCROSS_EMBEDS_ONLY=ON|hexloom_embed"
    "none-fragment|-DCROSS_FRAGMENT_FIRST=ON|hexloom_add_fragment"
    "missing-executable|-DHEXLOOM_EXECUTABLE=${WORK}/no-hexloom|hexloom_embed")
  foreach(refusal IN LISTS refusals)
    string(REPLACE "|" ";" refusal "${refusal}")
    list(POP_FRONT refusal case)
    list(POP_BACK refusal caller)
    set(args ${refusal})
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PATH=${native_dir}:$ENV{PATH}"
        "${CMAKE_COMMAND}" -S "${project}" -B "${WORK}/aarch64-install-${case}" ${common}
        ${toolchain} ${no_emulator} ${package} ${args}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX REPLACE "[ \n]+" " " err "${err}")
    set(want "CMake Error at [^ ]+ \\(message\\): ${caller}: .*HEXLOOM_EXECUTABLE")
    if(rc EQUAL 0 OR NOT err MATCHES "${want}")
      message(FATAL_ERROR "aarch64-install-${case}: the configure did not stop with the "
        "${caller} message (${rc}):\n${out}\n${err}")
    endif()
  endforeach()
endif()

if("mingw" IN_LIST TARGETS)
  build(mingw-subdirectory "-DCMAKE_TOOLCHAIN_FILE=${HEXLOOM_SOURCE}/cmake/mingw-w64.cmake"
    ${no_emulator} ${subdirectory})
  check_host_only(mingw-subdirectory TRUE)
  check_run(mingw-subdirectory wine)
  build(mingw-subdirectory-target "-DCMAKE_TOOLCHAIN_FILE=${HEXLOOM_SOURCE}/cmake/mingw-w64.cmake"
    ${no_emulator} ${subdirectory} -DHEXLOOM_BUILD_TARGET_TOOL=ON "${strict}")
  check_target_tool(mingw-subdirectory-target TRUE)
endif()

if("cortex-m" IN_LIST TARGETS)
  # Another host compiler, named, where there is one.
  set(host_compiler)
  find_program(clang clang++)
  if(clang)
    set(host_compiler "-DHEXLOOM_HOST_CXX_COMPILER=${clang}")
  endif()
  set(common -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DHEXLOOM_EMBED_METHOD=FRAGMENT)
  build(cortex-m "-DCMAKE_TOOLCHAIN_FILE=${project}/cortex-m.cmake" ${subdirectory}
    ${host_compiler})
  check_host_only(cortex-m TRUE)
  if(clang)
    file(STRINGS "${WORK}/cortex-m/hexloom/host/CMakeCache.txt" used
      REGEX "^CMAKE_CXX_COMPILER:")
    string(REGEX REPLACE "^[^=]*=" "" used "${used}")
    if(NOT used STREQUAL "${clang}")
      message(FATAL_ERROR "cortex-m: the host hexloom was not built with ${clang}: ${used}")
    endif()
  endif()
  # The embed's array and size are read-only data; the fragment's array,
  # which the fragment does not make const, is not looked at.
  run(arm-none-eabi-nm "${WORK}/cortex-m/cross")
  string(REGEX MATCHALL "[^\n]*cross_bytes[^\n]*" symbols "${out}")
  list(LENGTH symbols count)
  if(NOT count EQUAL 2)
    message(FATAL_ERROR "cortex-m: not two symbols of the embed:\n${out}")
  endif()
  foreach(symbol IN LISTS symbols)
    if(NOT symbol MATCHES "^[0-9a-f]+ [Rr] ")
      message(FATAL_ERROR "cortex-m: the embed is not read-only: ${symbol}")
    endif()
  endforeach()
endif()
