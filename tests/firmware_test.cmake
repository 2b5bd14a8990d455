# Builds the firmware project (tests/firmware/) for a Cortex-M4 against its
# own linker script, through add_subdirectory, and natively from the
# installed package, and checks what a firmware developer needs of it:
#
#   cortex-m: hexloom's objects take no RAM (arm-none-eabi-size: no data,
#             no bss), every embed and table lies in FLASH and the SECTION
#             embed in EXTFLASH, the embed that nothing uses is dropped by
#             --gc-sections, the table's symbols name their files, and only
#             hexloom-embed was built for the build machine;
#   host:     every embed hands back its bytes, the script made at build
#             time inflates to what the build made, an input that is not
#             there stops the configure with the function's message, and
#             under AddressSanitizer a read past an embed is reported with
#             each method that AUTO takes there (gcc's and clang 19's), in
#             read-only data and in a SECTION.
#
#   cmake -DMODE=cortex-m|host -DHEXLOOM_BUILD=<build tree> -DHEXLOOM_SOURCE=<source tree>
#         -DWORK=<scratch dir> [-DCLANG19=<clang-19>] [-DNO_ASAN_CC=ON]
#         [-DNO_ASAN_CLANG19=ON] -P firmware_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

file(REMOVE_RECURSE "${WORK}")
file(COPY "${HEXLOOM_SOURCE}/tests/firmware/" DESTINATION "${WORK}/src")
set(src "${WORK}/src")
# The font, the large asset and the unused one: bytes of every value.
set(bytes "${HEXLOOM_SOURCE}/tests/consumer/bytes.bin")
foreach(pair font:80 big:256 unused:3)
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

if(MODE STREQUAL "cortex-m")
  set(bin "${WORK}/cortex-m")
  run("${CMAKE_COMMAND}" -S "${src}" -B "${bin}" -G Ninja -DCMAKE_BUILD_TYPE=Release
      "-DCMAKE_TOOLCHAIN_FILE=${HEXLOOM_SOURCE}/tests/cross/cortex-m.cmake"
      "-DHEXLOOM_SOURCE=${HEXLOOM_SOURCE}")
  run("${CMAKE_COMMAND}" --build "${bin}")
  # hexloom's objects hold read-only data alone.
  file(GLOB_RECURSE objects "${bin}/CMakeFiles/*.o" "${bin}/CMakeFiles/*.obj")
  list(FILTER objects INCLUDE REGEX "/firmware_hexloom_[^/]*\\.dir/")
  if(NOT objects)
    message(FATAL_ERROR "cortex-m: no objects of hexloom's units")
  endif()
  run(arm-none-eabi-size ${objects})
  string(REGEX MATCHALL "\n *[0-9]+[ \t]+[0-9]+[ \t]+[0-9]+" rows "${out}")
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^\n *[0-9]+[ \t]+0[ \t]+0$")
      message(FATAL_ERROR "cortex-m: hexloom's objects take RAM:\n${out}")
    endif()
  endforeach()
  # Every symbol of hexloom's is in FLASH but the SECTION embed's data, in
  # EXTFLASH; the unused embed is gone; the table's arrays name their files.
  run(arm-none-eabi-nm "${bin}/firmware.elf")
  string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] hexloom_[0-9a-f]+_[^\n]*" symbols "${out}")
  foreach(symbol IN LISTS symbols)
    if(symbol MATCHES "_big(_size)?$")
      set(region "^90")
    else()
      set(region "^08")
    endif()
    if(NOT symbol MATCHES "${region}" OR symbol MATCHES "unused")
      message(FATAL_ERROR "cortex-m: ${symbol} is out of place:\n${out}")
    endif()
  endforeach()
  foreach(want "_www_index_html_" "_www_css_site_css_" "_scripts_js_app_js_" "_big;"
               "_www_count;" "_cert_size;")
    if(NOT "${symbols};" MATCHES "${want}")
      message(FATAL_ERROR "cortex-m: no symbol ${want}:\n${out}")
    endif()
  endforeach()
  # Only hexloom-embed ran, so only it was built for the build machine.
  if(NOT EXISTS "${bin}/hexloom/host/hexloom-embed" OR EXISTS "${bin}/hexloom/host/hexloom")
    message(FATAL_ERROR "cortex-m: the host build made other programs than hexloom-embed")
  endif()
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
  execute_process(COMMAND gzip -dc "${bin}/out/app.js.gz.out" OUTPUT_FILE "${bin}/out/app.js"
    RESULT_VARIABLE rc)
  foreach(pair "app.js=${bin}/gen/app.js" "cert.out=${src}/cert.pem" "font.out=${src}/font.bin"
               "big.out=${src}/big.bin" "index.out=${src}/www/index.html")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 got)
    list(GET pair 1 want)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${bin}/out/${got}" "${want}"
      RESULT_VARIABLE differ)
    if(differ)
      message(FATAL_ERROR "host: ${got} does not hold the bytes of ${want}")
    endif()
  endforeach()

  # A missing input that no rule makes stops the configure.
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${src}" -B "${WORK}/missing" ${package}
      -DFIRMWARE_MISSING=ON
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  set(want "hexloom_embed: there is no file '${src}/no-such-file.bin', and no rule makes it")
  if(rc EQUAL 0 OR NOT err MATCHES "${want}")
    message(FATAL_ERROR "host: a missing input was not refused (${rc}):\n${err}")
  endif()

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
  message(FATAL_ERROR "MODE must be cortex-m or host")
endif()
message(STATUS "${MODE}: the firmware's embeds are where they belong")
