# How the embeds' helper targets show to the people who build: the folders
# of an IDE. Nothing here is part of the interface.
include_guard(GLOBAL)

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
