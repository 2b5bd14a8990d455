# How the embeds' rules and helper targets show to the people who build:
# the one line of each rule in the build's log, and the folders of an IDE.
# Nothing here is part of the interface.
include_guard(GLOBAL)

# Sets <var> to the names of the files <file>..., as a rule's line shows
# them: the first three, and how many more. A file that COMPRESS made is
# named by the file it was made from.
function(_hexloom_input_names var)
  set(text "")
  set(shown 0)
  foreach(file IN LISTS ARGN)
    if(shown EQUAL 3)
      break()
    endif()
    get_source_file_property(name "${file}" _HEXLOOM_INPUT_NAME)
    if(NOT name)
      cmake_path(GET file FILENAME name)
    endif()
    if(shown GREATER 0)
      string(APPEND text ", ")
    endif()
    string(APPEND text "${name}")
    math(EXPR shown "${shown} + 1")
  endforeach()
  list(LENGTH ARGN count)
  if(count GREATER 3)
    math(EXPR more "${count} - 3")
    string(APPEND text " and ${more} more")
  endif()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# Sets <var> to what a unit of the table <name> is written from, for its
# rule's line: the table, and how many of its <all> files the unit's
# <files> are.
function(_hexloom_table_about var name files all)
  list(LENGTH files count)
  list(LENGTH all total)
  set(text "table ${name}, ")
  if(NOT count EQUAL total)
    string(APPEND text "${count} of ")
  endif()
  string(APPEND text "${total} file")
  if(NOT total EQUAL 1)
    string(APPEND text "s")
  endif()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# Puts the <helper> target of <target> in an IDE's folder hexloom, inside
# <target>'s FOLDER where it has one (as CMake puts <target>_autogen in its
# target's folder), so that the helpers sit apart from the project's own
# targets. Set at the end of the directory, after the project's own
# set_target_properties(<target> PROPERTIES FOLDER ...).
function(_hexloom_folder helper target)
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL _hexloom_set_folder [[${helper}]] [[${target}]])")
endfunction()

function(_hexloom_set_folder helper target)
  get_target_property(folder "${target}" FOLDER)
  if(folder)
    set(folder "${folder}/hexloom")
  else()
    set(folder hexloom)
  endif()
  set_property(TARGET "${helper}" PROPERTY FOLDER "${folder}")
endfunction()
