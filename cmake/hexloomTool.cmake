# _hexloom_tool_command(<caller> <var>): the program that the functions of
# this package run at build time. Sets <var> to the command that runs
# hexloom (a list, for add_custom_command's COMMAND) and <var>_DEPENDS to
# what a rule that runs it must depend on, so that a new hexloom makes its
# outputs again. <caller> names the public function, for messages.
include_guard(GLOBAL)

function(_hexloom_tool_command caller var)
  if(NOT TARGET hexloom::hexloom)
    message(FATAL_ERROR "${caller}: the target hexloom::hexloom is not defined")
  endif()
  set(${var} hexloom::hexloom PARENT_SCOPE)
  set(${var}_DEPENDS hexloom::hexloom PARENT_SCOPE)
endfunction()
