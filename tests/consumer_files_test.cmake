# Builds the file-table program (tests/consumer_files) the way a user's build
# would, once from C and once from a C++-only project, and checks what its
# tables hold; edits files, adds and removes one in FILES, and checks the
# rebuilds; and checks that a file outside BASE is refused.
#
#   cmake -DMODE=install|subdirectory -DHEXLOOM_BUILD=<build tree>
#         -DHEXLOOM_SOURCE=<source tree> -DWORK=<scratch dir>
#         -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> -DNM=<nm> -P consumer_files_test.cmake
#
# install:      cmake --install the build tree into a prefix, then
#               find_package(hexloom) from it.
# subdirectory: parent projects that add_subdirectory() hexloom's source.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(project "${WORK}/files")
file(COPY "${HEXLOOM_SOURCE}/tests/consumer_files/" DESTINATION "${project}")

# The files of the table site, in the order the table must have: bytewise,
# so " before a, - before /, and the bytes of é last. The text has a quote
# and ??=, a trigraph in C99 unless the ? are escaped; img/big.bin holds
# every byte value, 150 KiB, more than one chunk of the writer's text;
# é/empty is empty. FILES names them in another order.
set(www "${project}/www")
set(site "\"quote\"??=.txt" "a b/space.txt" "img-logo.txt" "img/big.bin" "index.html" "é/empty")
file(WRITE "${project}/site.cmake" [[
set(site_files index.html é/empty img/big.bin "a b/space.txt" img-logo.txt "\"quote\"??=.txt")
]])
file(WRITE "${www}/\"quote\"??=.txt" "A name with \"quotes\" and ??=.\n")
file(WRITE "${www}/a b/space.txt" "A name with a space.\n")
file(WRITE "${www}/img-logo.txt" "Before img/ bytewise.\n")
file(WRITE "${www}/index.html" "<!DOCTYPE html>\n<title>hexloom</title>\n")
file(WRITE "${www}/é/empty" "")
set(copies "")
foreach(i RANGE 1 600)
  list(APPEND copies "${HEXLOOM_SOURCE}/tests/consumer/bytes.bin")
endforeach()
file(MAKE_DIRECTORY "${www}/img")
execute_process(COMMAND "${CMAKE_COMMAND}" -E cat ${copies} OUTPUT_FILE "${www}/img/big.bin"
  RESULT_VARIABLE rc)
file(SIZE "${www}/img/big.bin" size)
if(NOT rc EQUAL 0 OR NOT size EQUAL 153600)
  message(FATAL_ERROR "could not write ${www}/img/big.bin (${rc}, ${size} bytes)")
endif()

set(compilers "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
if(MODE STREQUAL "install")
  run("${CMAKE_COMMAND}" --install "${HEXLOOM_BUILD}" --prefix "${WORK}/prefix")
  set(find "-DCMAKE_PREFIX_PATH=${WORK}/prefix")
  foreach(lang C CXX)
    run("${CMAKE_COMMAND}" -S "${project}" -B "${WORK}/build-${lang}" ${compilers} ${find}
        -DFILES_LANGUAGE=${lang})
    set(program_${lang} "${WORK}/build-${lang}")
  endforeach()
elseif(MODE STREQUAL "subdirectory")
  foreach(lang C CXX)
    file(WRITE "${WORK}/parent-${lang}/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES ${lang})
add_subdirectory(\"${HEXLOOM_SOURCE}\" hexloom)
add_subdirectory(\"${project}\" files)
")
    run("${CMAKE_COMMAND}" -S "${WORK}/parent-${lang}" -B "${WORK}/build-${lang}" ${compilers}
        -DFILES_LANGUAGE=${lang})
    set(program_${lang} "${WORK}/build-${lang}/files")
  endforeach()
else()
  message(FATAL_ERROR "MODE must be install or subdirectory")
endif()

# Builds both programs and runs each with the paths it must find, in order
# (<paths>, a list).
# Every file's array and the count must be read-only data.
function(build_and_check round paths)
  foreach(lang C CXX)
    run("${CMAKE_COMMAND}" --build "${WORK}/build-${lang}")
    set(dir "${program_${lang}}")
    execute_process(COMMAND "${dir}/files" "${www}" "${dir}/made" ${${paths}}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
      message(FATAL_ERROR "${lang}, ${round}: the program ended with ${rc}:\n${out}${err}")
    endif()
    # The symbols have link names of their target, hexloom_<hash>_<symbol>.
    run("${NM}" "${dir}/files")
    set(id "hexloom_[0-9a-f]+_")
    foreach(symbol site_count made_count)
      if(NOT out MATCHES "\n[0-9a-f]+ [rR] ${id}${symbol}\n")
        message(FATAL_ERROR "${lang}, ${round}: ${symbol} is not read-only data:\n${out}")
      endif()
    endforeach()
    string(REPLACE "\n" ";" lines "${out}")
    set(arrays ${lines})
    list(FILTER arrays INCLUDE REGEX " ${id}(site|made)_[0-9a-f]+$")
    set(read_only ${arrays})
    list(FILTER read_only INCLUDE REGEX "^[0-9a-f]+ [rR] ")
    list(LENGTH arrays n)
    list(LENGTH read_only n_read_only)
    if(n LESS 7 OR NOT n EQUAL n_read_only)
      message(FATAL_ERROR "${lang}, ${round}: the files' arrays are not all read-only:\n${out}")
    endif()
  endforeach()
endfunction()

build_and_check("first build" site)
# The generated files name no path of the build, so that builds reproduce.
file(GLOB_RECURSE generated "${WORK}/build-*/*.[ch]" "${WORK}/build-*/*.cpp"
     "${WORK}/build-*/rows.cmake")
list(FILTER generated INCLUDE REGEX "/hexloom_embed/")
list(LENGTH generated n)
if(n LESS 20)
  message(FATAL_ERROR "too few generated units and headers under ${WORK}/build-*:\n${generated}")
endif()
foreach(f ${generated})
  file(READ "${f}" text)
  string(FIND "${text}" "${WORK}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${f} names a path of the build:\n${text}")
  endif()
endforeach()

# An edit that changes a size, one that keeps it, and a new size for the
# file that the build makes.
file(APPEND "${www}/index.html" "<p>Longer now.</p>\n")
file(WRITE "${www}/a b/space.txt" "A name with a SPACE.\n")
file(APPEND "${project}/made.txt" "And a second line.\n")
build_and_check("after editing the files" site)

# A file added to FILES, and removed again: the build configures again.
file(WRITE "${www}/new.txt" "A file added to the table.\n")
file(READ "${project}/site.cmake" lists)
file(APPEND "${project}/site.cmake" "list(APPEND site_files new.txt)\n")
set(site_new ${site})
list(INSERT site_new 5 new.txt)
build_and_check("with a file added" site_new)
file(WRITE "${project}/site.cmake" "${lists}")
build_and_check("with the file removed again" site)

# A file outside BASE stops the configure with a message that names it.
if(MODE STREQUAL "install")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${project}" -B "${WORK}/build-refused"
                          ${compilers} ${find} -DFILES_OUTSIDE=ON
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(rc EQUAL 0 OR NOT err MATCHES "hexloom_embed_files: '[^']*/made.txt' is not a file under BASE")
    message(FATAL_ERROR "a file outside BASE was not refused (${rc}):\n${err}")
  endif()
endif()
message(STATUS "${MODE}: the file tables hold their files, in order, and follow edits")
