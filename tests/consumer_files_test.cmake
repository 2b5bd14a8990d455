# Builds the file-table program (tests/consumer_files) the way a user's build
# would, once from C and once from a C++-only project, and checks what its
# tables hold; edits files, adds and removes one in FILES, and checks the
# rebuilds; and checks that a file outside BASE is refused.
#
#   cmake -DMODE=install|subdirectory -DHEXLOOM_BUILD=<build tree>
#         -DHEXLOOM_SOURCE=<source tree> -DWORK=<scratch dir>
#         -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> -DNM=<nm>
#         -DWINEPREFIX=<Wine prefix> -P consumer_files_test.cmake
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
# -DEMBED_METHOD=<m> builds the tables with HEXLOOM_EMBED_METHOD <m>.
if(DEFINED EMBED_METHOD)
  list(APPEND compilers "-DHEXLOOM_EMBED_METHOD=${EMBED_METHOD}")
endif()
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

# check_program(<what> <paths> <program> [<runner>...]): runs <program> (by
# <runner>, if given) in a fresh folder beside it; it must print the rows
# of site, <paths> (a list) in that order, and of made, and write the bytes
# of each file.
function(check_program what paths program)
  cmake_path(GET program PARENT_PATH dir)
  set(out_dir "${dir}/out")
  file(REMOVE_RECURSE "${out_dir}")
  file(MAKE_DIRECTORY "${out_dir}")
  execute_process(COMMAND ${ARGN} "${program}" WORKING_DIRECTORY "${out_dir}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r" "" out "${out}")
  set(want "")
  set(files "")
  set(i 0)
  foreach(path IN LISTS ${paths})
    string(HEX "${path}" hex)
    file(SIZE "${www}/${path}" size)
    string(APPEND want "site ${hex} ${size}\n")
    list(APPEND files "${www}/${path}" "${out_dir}/site${i}.out")
    math(EXPR i "${i} + 1")
  endforeach()
  string(HEX "copy.txt" hex)
  file(SIZE "${dir}/made/copy.txt" size)
  string(APPEND want "made ${hex} ${size}\n")
  list(APPEND files "${dir}/made/copy.txt" "${out_dir}/made0.out")
  if(NOT rc EQUAL 0 OR NOT out STREQUAL want OR NOT err STREQUAL "")
    message(FATAL_ERROR "${what}: the program ended with ${rc}, printed\n${out}${err}"
                        "instead of\n${want}")
  endif()
  while(files)
    list(POP_FRONT files file copy)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${file}" "${copy}"
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${what}: the bytes of ${file} in the table are not the file's")
    endif()
  endwhile()
endfunction()

# Builds both programs and checks them with the paths of site, <paths>.
# Every file's array and the counts must be read-only data, and each array
# must hold its file's bytes and the 0: nm -S gives the arrays' sizes, one
# more than those of the files (those of site and made, and of who.txt of
# the static library).
function(build_and_check round paths)
  set(want 3)
  foreach(file IN LISTS ${paths})
    file(SIZE "${www}/${file}" size)
    math(EXPR size "${size} + 1")
    list(APPEND want ${size})
  endforeach()
  foreach(lang C CXX)
    run("${CMAKE_COMMAND}" --build "${WORK}/build-${lang}")
    set(dir "${program_${lang}}")
    check_program("${lang}, ${round}" ${paths} "${dir}/files")
    # The symbols have link names of their target, hexloom_<hash>_<symbol>.
    run("${NM}" -S "${dir}/files")
    set(id "hexloom_[0-9a-f]+_")
    foreach(symbol site_count made_count)
      if(NOT out MATCHES "\n[0-9a-f]+ [0-9a-f]+ [rR] ${id}${symbol}\n")
        message(FATAL_ERROR "${lang}, ${round}: ${symbol} is not read-only data:\n${out}")
      endif()
    endforeach()
    # Each file's array names the file: the end of its path, with _ for
    # what is not a letter or digit, and a hash of the path.
    if(NOT out MATCHES " ${id}site_index_html_[0-9a-f]+\n")
      message(FATAL_ERROR "${lang}, ${round}: no array named for index.html:\n${out}")
    endif()
    string(REPLACE "\n" ";" lines "${out}")
    list(FILTER lines INCLUDE REGEX " ${id}(site|made)_[A-Za-z0-9_]*_[0-9a-f]+$")
    file(SIZE "${dir}/made/copy.txt" size)
    math(EXPR size "${size} + 1")
    set(sizes_want ${want} ${size})
    set(sizes "")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^[0-9a-f]+ ([0-9a-f]+) [rR] ")
        message(FATAL_ERROR "${lang}, ${round}: an array is not read-only data: ${line}")
      endif()
      math(EXPR size "0x${CMAKE_MATCH_1}")
      list(APPEND sizes ${size})
    endforeach()
    list(SORT sizes COMPARE NATURAL)
    list(SORT sizes_want COMPARE NATURAL)
    if(NOT sizes STREQUAL sizes_want)
      message(FATAL_ERROR "${lang}, ${round}: the arrays hold ${sizes} bytes, not ${sizes_want}")
    endif()
  endforeach()
endfunction()

build_and_check("first build" site)
# The generated files name no path of the project's, so that builds of it
# reproduce; the assembler's units name the copies of their files under
# their digests in the build tree, and nothing else of it.
file(GLOB_RECURSE generated "${WORK}/build-*/*.[ch]" "${WORK}/build-*/*.cpp"
     "${WORK}/build-*/*.cmake")
list(FILTER generated INCLUDE REGEX "/hexloom_embed/")
list(LENGTH generated n)
if(n LESS 20)
  message(FATAL_ERROR "too few generated units and headers under ${WORK}/build-*:\n${generated}")
endif()
foreach(f ${generated})
  file(READ "${f}" text)
  string(REGEX REPLACE "/[^\"\n]*[.]blobs/[0-9a-f]+" "" text "${text}")
  string(FIND "${text}" "${WORK}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${f} names a path of the build:\n${text}")
  endif()
endforeach()

# An edit that keeps a file's size compiles the unit of its array and not
# the table's unit, whose text stays the same.
file(WRITE "${www}/a b/space.txt" "A name with a SPACE.\n")
run("${CMAKE_COMMAND}" --build "${WORK}/build-C")
string(REGEX MATCHALL "Building C object [^\n]*" compiled "${out}")
list(FILTER compiled INCLUDE REGEX "hexloom_embed/files/")
list(LENGTH compiled n)
if(NOT n EQUAL 1 OR compiled MATCHES "table")
  message(FATAL_ERROR "an edit that keeps the size compiled ${n} units:\n${out}")
endif()
# An edit that changes a size, and a new size for the file that the build
# makes.
file(APPEND "${www}/index.html" "<p>Longer now.</p>\n")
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

# A file outside BASE stops the build with hexloom-embed's message, which
# names it: hexloom-embed alone decides the table's paths.
if(MODE STREQUAL "install")
  run("${CMAKE_COMMAND}" -S "${project}" -B "${WORK}/build-refused" ${compilers} ${find}
      -DFILES_OUTSIDE=ON)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build-refused"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0 OR NOT out MATCHES "hexloom-embed: [^\n]*/made.txt is not a file under [^\n]*/www\n")
    message(FATAL_ERROR "a file outside BASE was not refused (${rc}):\n${out}")
  endif()
endif()

# The C project for Windows, x86-64 and i686 (whose C names have a prefix),
# with MinGW-w64 and the installed hexloom: the DLL exports its function
# and nothing of its table, and the program, run under Wine, finds its
# files, in the Wine prefix that the caller names.
if(MODE STREQUAL "install")
  find_program(WINE wine)
  set(wine "${CMAKE_COMMAND}" -E env "WINEPREFIX=${WINEPREFIX}" WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree,mshtml=" "${WINE}")
  if(WINE)
    # The first start makes the prefix and says so.
    execute_process(COMMAND ${wine} cmd /c exit OUTPUT_QUIET ERROR_QUIET)
  endif()
  foreach(cpu x86_64 i686)
    find_program(MINGW_CC_${cpu} ${cpu}-w64-mingw32-gcc-posix)
    find_program(MINGW_OBJDUMP_${cpu} ${cpu}-w64-mingw32-objdump)
    if(NOT MINGW_CC_${cpu} OR NOT MINGW_OBJDUMP_${cpu} OR NOT WINE)
      if("$ENV{HEXLOOM_REQUIRE_ALL}" STREQUAL "1")
        message(FATAL_ERROR "the MinGW case needs ${cpu}-w64-mingw32-gcc-posix, -objdump and wine")
      endif()
      message(STATUS "no MinGW-w64 for ${cpu} or no Wine: the MinGW case is left out")
      continue()
    endif()
    set(build "${WORK}/build-mingw-${cpu}")
    run("${CMAKE_COMMAND}" -S "${project}" -B "${build}" ${find} -DFILES_LANGUAGE=C
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=${cpu}
        "-DCMAKE_C_COMPILER=${MINGW_CC_${cpu}}" "-DHEXLOOM_EXECUTABLE=${WORK}/prefix/bin/hexloom")
    run("${CMAKE_COMMAND}" --build "${build}")
    run("${MINGW_OBJDUMP_${cpu}}" -p "${build}/liblib_b.dll")
    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${out}")
    if(NOT table MATCHES "] who_b\n" OR table MATCHES "hexloom_|site")
      message(FATAL_ERROR "${cpu}: liblib_b.dll exports\n${out}")
    endif()
    check_program("MinGW ${cpu}" site "${build}/files.exe" ${wine})
  endforeach()
endif()
message(STATUS "${MODE}: the file tables hold their files, in order, and follow edits")
