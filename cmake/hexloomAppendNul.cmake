# cmake -DINPUT=<file> -DNUL=<one 0 byte> -DOUTPUT=<file> -P hexloomAppendNul.cmake
#
# Writes OUTPUT as the bytes of INPUT followed by one 0 byte, for
# hexloom_embed(... NUL). The bytes pass through `cmake -E cat` into a file,
# never through a CMake string, which cannot hold a 0.
execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${INPUT}" "${NUL}"
  OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "hexloom_embed: could not copy ${INPUT} with a 0 byte after it")
endif()
