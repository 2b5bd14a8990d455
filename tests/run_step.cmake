# run(<command> [<arg>...]): runs one step of a test script, which fails with
# the step's output unless it succeeds; its standard output is left in
# ${out}. Shared by the test scripts that build projects of their own.
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGV}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
