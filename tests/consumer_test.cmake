# Builds, the way a user's build would, the example project (one fragment
# through hexloom_add_fragment) and the consumer program (four files through
# hexloom_embed, once from C and once from a C++-only project) and the
# programs of consumer_libs (two libraries that embed the same name, static,
# shared and OBJECT); checks what they hand back, edits an input of each and
# checks the rebuild.
#
#   cmake -DMODE=install|subdirectory -DHEXLOOM_BUILD=<build tree>
#         -DHEXLOOM_SOURCE=<source tree> -DWORK=<scratch dir>
#         -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> -DNM=<nm> -P consumer_test.cmake
#
# install:      cmake --install the build tree into a prefix, then
#               find_package(hexloom) from it.
# subdirectory: parent projects that add_subdirectory() hexloom's source.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${HEXLOOM_SOURCE}/examples/" DESTINATION "${WORK}/example")
file(COPY "${HEXLOOM_SOURCE}/tests/consumer/" DESTINATION "${WORK}/consumer")
file(COPY "${HEXLOOM_SOURCE}/tests/consumer_libs/" DESTINATION "${WORK}/consumer_libs")
file(COPY "${HEXLOOM_SOURCE}/tests/consumer_depends/" DESTINATION "${WORK}/consumer_depends")

# What the consumer embeds: name, then its file in ${WORK}/consumer. bytes.bin
# holds every byte value; big.txt is longer than one chunk of the writer's
# text and ALIGN 4096; the name of "read me.txt" has a space, and it and the
# empty file are embedded with NUL.
set(embeds every_byte bytes.bin big big.txt notes "read me.txt" empty empty.txt)
set(big "")
foreach(i RANGE 1 2000)
  string(APPEND big "line ${i} of big.txt\n")
endforeach()
file(WRITE "${WORK}/consumer/big.txt" "${big}")
file(WRITE "${WORK}/consumer/read me.txt" "A file whose name has a space.\n")
file(WRITE "${WORK}/consumer/empty.txt" "")

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

set(compilers "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
if(MODE STREQUAL "install")
  run("${CMAKE_COMMAND}" --install "${HEXLOOM_BUILD}" --prefix "${WORK}/prefix")
  foreach(f bin/hexloom bin/hexloom-embed share/man/man1/hexloom.1
            lib/cmake/hexloom/hexloomConfig.cmake lib/cmake/hexloom/hexloomConfigVersion.cmake
            lib/cmake/hexloom/hexloomFragment.cmake lib/cmake/hexloom/hexloomEmbed.cmake
            lib/cmake/hexloom/hexloomUnits.cmake lib/cmake/hexloom/check/assembler.c)
    if(NOT EXISTS "${WORK}/prefix/${f}")
      message(FATAL_ERROR "the install has no ${f}")
    endif()
  endforeach()
  set(find "-DCMAKE_PREFIX_PATH=${WORK}/prefix")
  run("${CMAKE_COMMAND}" -S "${WORK}/example" -B "${WORK}/build-example" ${compilers} ${find})
  set(show "${WORK}/build-example/show_sample")
  foreach(lang C CXX)
    run("${CMAKE_COMMAND}" -S "${WORK}/consumer" -B "${WORK}/build-${lang}" ${compilers} ${find}
        -DCONSUMER_LANGUAGE=${lang})
    set(embeds_${lang} "${WORK}/build-${lang}/embeds")
    run("${CMAKE_COMMAND}" -S "${WORK}/consumer_libs" -B "${WORK}/build-libs-${lang}" ${compilers}
        ${find} -DLIBS_LANGUAGE=${lang})
    set(libs_${lang} "${WORK}/build-libs-${lang}")
  endforeach()
  set(builds example C CXX libs-C libs-CXX)
  # DEPENDS matters most to Unix Makefiles, whose directories are built
  # apart; Ninja sees one graph.
  set(depends "")
  find_program(NINJA NAMES ninja ninja-build)
  if(NOT NINJA AND "$ENV{HEXLOOM_REQUIRE_ALL}" STREQUAL "1")
    message(FATAL_ERROR "the DEPENDS case needs ninja")
  endif()
  foreach(generator "Unix Makefiles" Ninja)
    if(generator STREQUAL "Ninja" AND NOT NINJA)
      message(STATUS "no ninja: the DEPENDS case is built with Unix Makefiles only")
      continue()
    endif()
    string(REPLACE " " "" g "${generator}")
    set(make_program "")
    if(generator STREQUAL "Ninja")
      set(make_program "-DCMAKE_MAKE_PROGRAM=${NINJA}")
    endif()
    run("${CMAKE_COMMAND}" -S "${WORK}/consumer_depends" -B "${WORK}/build-depends-${g}"
        -G "${generator}" ${make_program} ${compilers} ${find})
    list(APPEND builds depends-${g})
    list(APPEND depends "${WORK}/build-depends-${g}")
  endforeach()
elseif(MODE STREQUAL "subdirectory")
  # The C parent holds the example and the DEPENDS case too; the C++ parent
  # enables nothing else.
  foreach(lang C CXX)
    set(example "")
    if(lang STREQUAL "C")
      set(example "add_subdirectory(\"${WORK}/example\" example)
add_subdirectory(\"${WORK}/consumer_depends\" consumer_depends)")
    endif()
    file(WRITE "${WORK}/parent-${lang}/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES ${lang})
add_subdirectory(\"${HEXLOOM_SOURCE}\" hexloom)
${example}
add_subdirectory(\"${WORK}/consumer\" consumer)
add_subdirectory(\"${WORK}/consumer_libs\" consumer_libs)
")
    run("${CMAKE_COMMAND}" -S "${WORK}/parent-${lang}" -B "${WORK}/build-${lang}" ${compilers}
        -DCONSUMER_LANGUAGE=${lang} -DLIBS_LANGUAGE=${lang})
    set(embeds_${lang} "${WORK}/build-${lang}/consumer/embeds")
    set(libs_${lang} "${WORK}/build-${lang}/consumer_libs")
  endforeach()
  set(show "${WORK}/build-C/example/show_sample")
  set(builds C CXX)
  set(depends "${WORK}/build-C/consumer_depends")
else()
  message(FATAL_ERROR "MODE must be install or subdirectory")
endif()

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

function(check_example round)
  run("${show}")
  expected("${WORK}/example/sample.txt" want)
  if(NOT out STREQUAL want)
    message(FATAL_ERROR "${round}: show_sample printed\n${out}\ninstead of\n${want}")
  endif()
endfunction()

# The consumer prints each embed's name and size and writes its bytes back;
# both must match the files, and every symbol (under its link name) must be in
# a read-only section.
function(check_consumer round lang)
  set(program "${embeds_${lang}}")
  cmake_path(GET program PARENT_PATH dir)
  file(REMOVE_RECURSE "${dir}/out")
  file(MAKE_DIRECTORY "${dir}/out")
  execute_process(COMMAND "${program}" WORKING_DIRECTORY "${dir}/out"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(want "")
  set(names "")
  set(differ "")
  set(rows ${embeds})
  while(rows)
    list(POP_FRONT rows name file)
    list(APPEND names ${name})
    file(SIZE "${WORK}/consumer/${file}" size)
    string(APPEND want "${name} ${size}\n")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
      "${WORK}/consumer/${file}" "${dir}/out/${name}.out" RESULT_VARIABLE rc_compare)
    if(NOT rc_compare EQUAL 0)
      list(APPEND differ ${name})
    endif()
  endwhile()
  if(NOT rc EQUAL 0 OR NOT out STREQUAL want OR NOT err STREQUAL "")
    message(FATAL_ERROR "${lang}, ${round}: the consumer ended with ${rc}, printed\n${out}${err}"
                        "instead of\n${want}")
  endif()
  if(differ)
    message(FATAL_ERROR "${lang}, ${round}: the bytes of ${differ} are not those of their files")
  endif()
  run("${NM}" "${program}")
  foreach(name ${names})
    foreach(symbol ${name} ${name}_size)
      if(NOT out MATCHES " [rR] hexloom_[0-9a-f]+_${symbol}\n")
        message(FATAL_ERROR "${lang}, ${round}: ${symbol} is not read-only data:\n${out}")
      endif()
    endforeach()
  endforeach()
endfunction()

# Two libraries with an embed of the same name, static, shared and OBJECT:
# each reads its own.
function(check_libs round lang)
  foreach(kind static shared object)
    run("${libs_${lang}}/libs_${kind}")
    file(READ "${WORK}/consumer_libs/alpha.txt" alpha)
    file(READ "${WORK}/consumer_libs/beta.txt" beta)
    string(LENGTH "${alpha}" alpha_size)
    string(LENGTH "${beta}" beta_size)
    set(want "alpha 61 ${alpha_size}\nbeta 62 ${beta_size}\n")
    if(NOT out STREQUAL want)
      message(FATAL_ERROR "${lang}, ${round}: libs_${kind} printed\n${out}instead of\n${want}")
    endif()
  endforeach()
  # The embeds stay out of the shared libraries' dynamic symbols: alpha has
  # no visibility preset, beta a hidden one.
  foreach(lib alpha beta)
    run("${NM}" -D "${libs_${lang}}/lib${lib}_shared.so")
    if(out MATCHES "hexloom_|logo" OR NOT out MATCHES " T ${lib}_first\n")
      message(FATAL_ERROR "${lang}, ${round}: lib${lib}_shared.so exports\n${out}")
    endif()
  endforeach()
endfunction()

# What hexloom prints on its standard output for a file, numbers left out:
# none of it may reach the build log of a build that succeeds.
execute_process(COMMAND "${HEXLOOM_BUILD}/hexloom" "${WORK}/consumer/bytes.bin" "${WORK}/bytes.inc"
  RESULT_VARIABLE rc OUTPUT_VARIABLE progress)
string(REGEX REPLACE "[0-9]+" "" progress "${progress}")
string(REGEX REPLACE "\n+" ";" progress "${progress}")
if(NOT rc EQUAL 0 OR NOT progress)
  message(FATAL_ERROR "hexloom printed no progress (${rc}): ${progress}")
endif()

# The input made by another directory's custom target, through both
# functions.
function(check_depends round)
  file(READ "${WORK}/consumer_depends/gen/seed.txt" want)
  foreach(dir ${depends})
    foreach(program depends_embed depends_fragment)
      run("${dir}/${program}")
      if(NOT out STREQUAL want)
        message(FATAL_ERROR "${round}: ${dir}/${program} printed\n${out}instead of\n${want}")
      endif()
    endforeach()
  endforeach()
endfunction()

function(build_and_check round)
  foreach(b ${builds})
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build-${b}"
      RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${round}: the build of ${b} failed (${rc}):\n${log}")
    endif()
    string(REGEX REPLACE "[0-9]+" "" log_text "${log}")
    foreach(line IN LISTS progress)
      string(FIND "${log_text}" "${line}" at)
      if(NOT line STREQUAL "" AND NOT at EQUAL -1)
        message(FATAL_ERROR "${round}: hexloom's progress reached the log of ${b}:\n${log}")
      endif()
    endforeach()
  endforeach()
  check_example("${round}")
  check_consumer("${round}" C)
  check_consumer("${round}" CXX)
  check_libs("${round}" C)
  check_libs("${round}" CXX)
  check_depends("${round}")
endfunction()

build_and_check("first build")
# The C and the C++ build are two builds of one project (hexloom_consumer)
# and its target embeds: the link names in their headers are the same.
foreach(name every_byte big notes empty)
  foreach(lang C CXX)
    cmake_path(GET embeds_${lang} PARENT_PATH dir)
    file(READ "${dir}/hexloom_embed/embeds/include/hexloom/${name}.h" header_${lang})
  endforeach()
  if(NOT header_C MATCHES "hexloom_[0-9a-f]+_${name}" OR NOT header_C STREQUAL header_CXX)
    message(FATAL_ERROR "${name}.h differs between two builds:\n${header_C}\n${header_CXX}")
  endif()
endforeach()
# The generated files name no path of the project's, so that builds of it
# reproduce; the assembler's units name the copies of their files under
# their digests in the build tree, and nothing else of it.
file(GLOB_RECURSE generated "${WORK}/build-*/*.[ch]" "${WORK}/build-*/*.cpp")
list(FILTER generated INCLUDE REGEX "/hexloom_embed/")
foreach(f ${generated})
  file(READ "${f}" text)
  string(REGEX REPLACE "/[^\"\n]*[.]blobs/[0-9a-f]+" "" text "${text}")
  string(FIND "${text}" "${WORK}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${f} names a path of the build:\n${text}")
  endif()
endforeach()
if(NOT generated)
  message(FATAL_ERROR "no generated units or headers under ${WORK}/build-*/hexloom_embed")
endif()
# A new input must make a new fragment and a new program.
file(WRITE "${WORK}/example/sample.txt" "Changed: the fragment follows its input.\n")
file(WRITE "${WORK}/consumer/read me.txt" "Changed, and longer: the embed follows its input.\n")
file(APPEND "${WORK}/consumer/big.txt" "one more line\n")
file(APPEND "${WORK}/consumer_libs/beta.txt" "beta's logo grows\n")
file(WRITE "${WORK}/consumer_depends/gen/seed.txt" "seed two, which the input follows\n")
build_and_check("after editing the inputs")

# A bad name stops the configure with a message that names the function.
if(MODE STREQUAL "install")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${WORK}/consumer" -B "${WORK}/build-refused"
                          ${compilers} ${find} -DCONSUMER_BAD_NAME=class
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "hexloom_embed: the name 'class' is a keyword of C or C\\+\\+")
    message(FATAL_ERROR "a C++ keyword as a name was not refused (${rc}):\n${err}")
  endif()
  # A fragment for a target of another directory, whose build would not
  # run the fragment's rule, is refused.
  file(WRITE "${WORK}/other-dir/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)\n"
    "project(other_dir C)\nfind_package(hexloom 1 CONFIG REQUIRED)\nadd_subdirectory(app)\n"
    "hexloom_add_fragment(logo.inc \"${WORK}/consumer/bytes.bin\" TARGET app)\n")
  file(WRITE "${WORK}/other-dir/app/CMakeLists.txt" "add_executable(app main.c)\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${WORK}/other-dir" -B "${WORK}/build-other-dir"
                          ${compilers} ${find}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "hexloom_add_fragment: 'app' is a target of another directory")
    message(FATAL_ERROR "a target of another directory was not refused (${rc}):\n${err}")
  endif()
  # An input that cannot be read fails the build with a message that names
  # it, whatever the method: hexloom-embed reads every input.
  run("${CMAKE_COMMAND}" -S "${WORK}/consumer" -B "${WORK}/build-refused" -DCONSUMER_BAD_NAME=
      ${compilers} ${find} "-DCONSUMER_BAD_INPUT=${WORK}/consumer")
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build-refused"
    RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
  set(message "hexloom-embed: cannot read ${WORK}/consumer\n")
  string(FIND "${log}" "${message}" at)
  if(rc EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "a directory as input: the build ended with ${rc} and printed\n${log}"
                        "instead of\n${message}")
  endif()
endif()
# A MinGW DLL with an embed: GNU ld exports every global of a DLL in which
# nothing is marked for export, but not the embeds, for x86-64 and for i686
# (whose C names have a prefix). The installed hexloom runs on this machine.
if(MODE STREQUAL "install")
  foreach(cpu x86_64 i686)
    find_program(MINGW_CC_${cpu} ${cpu}-w64-mingw32-gcc-posix)
    find_program(MINGW_OBJDUMP_${cpu} ${cpu}-w64-mingw32-objdump)
    if(NOT MINGW_CC_${cpu} OR NOT MINGW_OBJDUMP_${cpu})
      if("$ENV{HEXLOOM_REQUIRE_ALL}" STREQUAL "1")
        message(FATAL_ERROR "the MinGW DLL case needs ${cpu}-w64-mingw32-gcc-posix and -objdump")
      endif()
      message(STATUS "no MinGW-w64 for ${cpu}: the MinGW DLL case is left out")
      continue()
    endif()
    set(build "${WORK}/build-libs-mingw-${cpu}")
    run("${CMAKE_COMMAND}" -S "${WORK}/consumer_libs" -B "${build}" ${find} -DLIBS_LANGUAGE=C
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=${cpu}
        "-DCMAKE_C_COMPILER=${MINGW_CC_${cpu}}" "-DHEXLOOM_EXECUTABLE=${WORK}/prefix/bin/hexloom")
    run("${CMAKE_COMMAND}" --build "${build}" --target alpha_shared beta_shared)
    foreach(lib alpha beta)
      run("${MINGW_OBJDUMP_${cpu}}" -p "${build}/lib${lib}_shared.dll")
      string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${out}")
      if(NOT table MATCHES "] ${lib}_first\n" OR table MATCHES "hexloom_|logo")
        message(FATAL_ERROR "${cpu}: lib${lib}_shared.dll exports\n${out}")
      endif()
    endforeach()
  endforeach()
endif()
message(STATUS "${MODE}: the example and the consumers embed their inputs and follow edits")
