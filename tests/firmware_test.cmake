# Builds the firmware project (tests/firmware/) for three microcontrollers,
# through add_subdirectory, and natively from the installed package, and
# checks what a firmware developer needs of it:
#
#   cortex-m, rv32, avr:
#             a Cortex-M4 and an rv32imac board against their own linker
#             scripts, an ATmega328P against avr-ld's, with AUTO and with
#             FRAGMENT: nothing of hexloom's is in RAM or in a small-data
#             section, every object of hexloom's lies in flash and the
#             SECTION embed whole in its region (check_placement); only
#             hexloom-embed was built for the build machine; a second build
#             has nothing to do (ninja -n), and a touched source of
#             hexloom's rebuilds hexloom-embed. The sizes of hexloom's
#             objects and of the program are printed for the log.
#   host:     every embed hands back its bytes, the script made at build
#             time and the one file of the web UI's table stored gzip'd
#             inflate to their files, an input that is not
#             there stops the configure with the function's message, and
#             under AddressSanitizer a read past an embed is reported with
#             each method that AUTO takes there (gcc's and clang 19's), in
#             read-only data and in a SECTION.
#
#   cmake -DMODE=cortex-m|rv32|avr|host -DHEXLOOM_BUILD=<build tree>
#         -DHEXLOOM_SOURCE=<source tree> -DWORK=<scratch dir> [-DCLANG19=<clang-19>]
#         [-DNO_ASAN_CC=ON] [-DNO_ASAN_CLANG19=ON] -P firmware_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

# Per target: the toolchain's prefix, the first digits of FLASH's and of
# the SECTION's addresses in nm's output, and the font's and the large
# asset's sizes in copies of bytes.bin (the ATmega328P has 32 KiB of flash).
set(cortex-m arm-none-eabi- 08 90 80 256)
set(rv32 riscv64-unknown-elf- 20 21 80 256)
set(avr avr- "00[0-7]" "00[0-7]" 12 32)
set(sizes font:80 big:256 unused:3)
if(DEFINED ${MODE})
  list(GET ${MODE} 3 font)
  list(GET ${MODE} 4 big)
  set(sizes font:${font} big:${big} unused:3)
endif()

file(REMOVE_RECURSE "${WORK}")
file(COPY "${HEXLOOM_SOURCE}/tests/firmware/" DESTINATION "${WORK}/src")
set(src "${WORK}/src")
# The font, the large asset and the unused one: bytes of every value.
set(bytes "${HEXLOOM_SOURCE}/tests/consumer/bytes.bin")
foreach(pair IN LISTS sizes)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 count)
  string(REPEAT "${bytes};" ${count} copies)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E cat ${copies} OUTPUT_FILE "${src}/${name}.bin"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not write ${src}/${name}.bin")
  endif()
endforeach()

# check_placement(<method>): what the firmware of ${bin}, built with
# <method>, holds. hexloom's objects hold read-only data alone, none of it
# in a small-data section (.srodata, .sdata, .sbss) nor, on the AVR, in
# .rodata or .data, which avr-ld puts in RAM; every symbol of hexloom's
# (the bytes, sizes, rows, paths and counts) lies in FLASH but the SECTION
# embed's bytes and size, which lie whole in its region; the unused embed
# is gone; the table's arrays name their files.
function(check_placement method)
  file(GLOB_RECURSE objects "${bin}/CMakeFiles/*.o" "${bin}/CMakeFiles/*.obj")
  list(FILTER objects INCLUDE REGEX "/firmware_hexloom(_[^/]*)?\\.dir/")
  if(NOT objects)
    message(FATAL_ERROR "${MODE}: no objects of hexloom's units")
  endif()
  run(${tools}size -t ${objects})
  set(sizes "${out}")
  string(REGEX MATCHALL "\n *[0-9]+[ \t]+[0-9]+[ \t]+[0-9]+" rows "${out}")
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^\n *[0-9]+[ \t]+0[ \t]+0$")
      message(FATAL_ERROR "${MODE} ${method}: hexloom's objects take RAM:\n${out}")
    endif()
  endforeach()
  set(ram "^[.]s(ro)?data|^[.]sbss")
  if(MODE STREQUAL "avr")
    string(APPEND ram "|^[.](ro)?data")
  endif()
  run(${tools}objdump -h ${objects})
  string(REGEX MATCHALL "\n +[0-9]+ [^ \n]+ +[0-9a-f]+" named "${out}")
  foreach(section IN LISTS named)
    string(REGEX REPLACE "^\n +[0-9]+ ([^ ]+) +([0-9a-f]+)$" "\\1;\\2" section "${section}")
    list(GET section 0 name)
    list(GET section 1 size)
    if(name MATCHES "${ram}" AND NOT size MATCHES "^0+$")
      message(FATAL_ERROR "${MODE} ${method}: hexloom's objects have ${name}:\n${out}")
    endif()
  endforeach()
  run(${tools}size "${bin}/firmware.elf")
  string(APPEND sizes "${out}")
  if(MODE STREQUAL "avr")
    run(avr-size -C --mcu=atmega328p "${bin}/firmware.elf")
    string(APPEND sizes "${out}")
  endif()
  message(STATUS "${MODE} ${method}: the sizes of hexloom's objects and of the program:\n${sizes}")
  run(${tools}nm "${bin}/firmware.elf")
  string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] hexloom_[0-9a-f]+_[^\n]*" symbols "${out}")
  foreach(symbol IN LISTS symbols)
    if(symbol MATCHES "_big(_size)?$")
      set(region "^${assets}")
    else()
      set(region "^${flash}")
    endif()
    if(NOT symbol MATCHES "${region}" OR symbol MATCHES "unused")
      message(FATAL_ERROR "${MODE} ${method}: ${symbol} is out of place:\n${out}")
    endif()
  endforeach()
  foreach(want "_www_index_html_" "_www_css_site_css_" "_scripts_js_app_js_" "_big;"
               "_big_size;" "_www_count;" "_cert_size;" "_version;" "_index_html_[0-9a-f]+_path;")
    if(NOT "${symbols};" MATCHES "${want}")
      message(FATAL_ERROR "${MODE} ${method}: no symbol ${want}:\n${out}")
    endif()
  endforeach()
endfunction()

if(DEFINED ${MODE})
  list(GET ${MODE} 0 tools)
  list(GET ${MODE} 1 flash)
  list(GET ${MODE} 2 assets)
  # A copy of hexloom's tree, whose sources the test touches.
  file(COPY "${HEXLOOM_SOURCE}/" DESTINATION "${WORK}/hexloom"
    REGEX "^${HEXLOOM_SOURCE}/(build|\\.git)(/|$)" EXCLUDE)
  set(bin "${WORK}/${MODE}")
  run("${CMAKE_COMMAND}" -S "${src}" -B "${bin}" -G Ninja -DCMAKE_BUILD_TYPE=Release
      "-DCMAKE_TOOLCHAIN_FILE=${HEXLOOM_SOURCE}/tests/cross/${MODE}.cmake"
      "-DHEXLOOM_SOURCE=${WORK}/hexloom")
  run("${CMAKE_COMMAND}" --build "${bin}")
  check_placement(AUTO)
  # Only hexloom-embed ran, so only it was built for the build machine.
  if(NOT EXISTS "${bin}/hexloom/host/hexloom-embed" OR EXISTS "${bin}/hexloom/host/hexloom")
    message(FATAL_ERROR "${MODE}: the host build made other programs than hexloom-embed")
  endif()
  # A second build has nothing to do, not even the host build's steps; a
  # source of hexloom's touched builds hexloom-embed again, and then there
  # is nothing to do once more.
  foreach(step nothing touched nothing)
    if(step STREQUAL "touched")
      file(TOUCH "${WORK}/hexloom/src/embed_text.cpp")
    endif()
    run(ninja -C "${bin}" -n)
    if(step STREQUAL "nothing" AND NOT out MATCHES "\nninja: no work to do\\.\n$")
      message(FATAL_ERROR "${MODE}: a build after a full build has work to do:\n${out}")
    elseif(step STREQUAL "touched")
      if(NOT out MATCHES "Performing build step for 'hexloom_host'")
        message(FATAL_ERROR "${MODE}: a touched source does not rebuild the host tool:\n${out}")
      endif()
      run("${CMAKE_COMMAND}" --build "${bin}")
    endif()
  endforeach()
  # And with the bytes as C, whose sizes, rows and counts are C objects of
  # 8 bytes or less.
  run("${CMAKE_COMMAND}" -DHEXLOOM_EMBED_METHOD=FRAGMENT "${bin}")
  run("${CMAKE_COMMAND}" --build "${bin}")
  check_placement(FRAGMENT)
elseif(MODE STREQUAL "host")
  run("${CMAKE_COMMAND}" --install "${HEXLOOM_BUILD}" --prefix "${WORK}/prefix")
  set(package "-Dhexloom_DIR=${WORK}/prefix/lib/cmake/hexloom")
  set(bin "${WORK}/host")
  run("${CMAKE_COMMAND}" -S "${src}" -B "${bin}" ${package})
  run("${CMAKE_COMMAND}" --build "${bin}")
  file(MAKE_DIRECTORY "${bin}/out")
  execute_process(COMMAND "${bin}/firmware.elf" WORKING_DIRECTORY "${bin}/out"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(SIZE "${bin}/gen/app.js" js_size)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^js/app.js [0-9]+ ${js_size}\n$")
    message(FATAL_ERROR "host: the program ended with ${rc} and printed\n${out}${err}")
  endif()
  foreach(gz app.js index.html)
    execute_process(COMMAND gzip -dc "${bin}/out/${gz}.gz.out" OUTPUT_FILE "${bin}/out/${gz}"
      RESULT_VARIABLE rc)
  endforeach()
  foreach(pair "app.js=${bin}/gen/app.js" "index.html=${src}/www/index.html"
               "cert.out=${src}/cert.pem" "font.out=${src}/font.bin"
               "version.out=${src}/version.txt"
               "big.out=${src}/big.bin" "css.out=${src}/www/css/site.css")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 got)
    list(GET pair 1 want)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${bin}/out/${got}" "${want}"
      RESULT_VARIABLE differ)
    if(differ)
      message(FATAL_ERROR "host: ${got} does not hold the bytes of ${want}")
    endif()
  endforeach()

  # A missing input that no rule makes stops the configure, and so does a
  # file in COMPRESSED that is not in its table.
  foreach(case "MISSING;hexloom_embed: there is no file '${src}/no-such-file.bin', and no rule makes it"
               "STRAY;hexloom_embed_files: COMPRESSED names '${src}/cert.pem', which is not a file of the table 'stray'")
    list(GET case 0 option)
    list(GET case 1 want)
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${src}" -B "${WORK}/refused-${option}"
        ${package} -DFIRMWARE_${option}=ON
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX REPLACE "[ \n]+" " " err "${err}")
    if(rc EQUAL 0 OR NOT err MATCHES "${want}")
      message(FATAL_ERROR "host: FIRMWARE_${option} was not refused (${rc}):\n${err}")
    endif()
  endforeach()

  # A read past an embed under AddressSanitizer, with gcc (FRAGMENT) and
  # clang 19 (DIRECTIVE): each is reported, in read-only data (font) and in
  # a SECTION of its own (big), which gcc guards only where told.
  # NO_ASAN_CC and NO_ASAN_CLANG19 leave out a compiler that cannot link
  # with it.
  set(rows "")
  if(NOT NO_ASAN_CC)
    list(APPEND rows cc FRAGMENT)
  endif()
  if(CLANG19 AND NOT NO_ASAN_CLANG19)
    list(APPEND rows "${CLANG19}" DIRECTIVE)
  endif()
  while(rows)
    list(POP_FRONT rows cc method)
    cmake_path(GET cc FILENAME c)
    set(asan "${WORK}/asan-${c}")
    foreach(embed font big)
      run("${CMAKE_COMMAND}" -S "${src}" -B "${asan}" ${package} "-DCMAKE_C_COMPILER=${cc}"
          "-DCMAKE_C_FLAGS=-fsanitize=address -fno-omit-frame-pointer"
          -DFIRMWARE_OVERREAD=${embed})
      if(NOT out MATCHES "-- hexloom_embed: C embeds use ${method} ")
        message(FATAL_ERROR "${c}: AUTO under AddressSanitizer did not take ${method}:\n${out}")
      endif()
      run("${CMAKE_COMMAND}" --build "${asan}")
      execute_process(COMMAND "${asan}/firmware.elf" WORKING_DIRECTORY "${asan}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
      if(rc EQUAL 0 OR NOT err MATCHES "global-buffer-overflow")
        message(FATAL_ERROR "${c}: the read past ${embed} was not reported (${rc}):\n${err}")
      endif()
    endforeach()
  endwhile()
else()
  message(FATAL_ERROR "MODE must be cortex-m, rv32, avr or host")
endif()
message(STATUS "${MODE}: the firmware's embeds are where they belong")
