# _hexloom_tool_command(<caller> <program> <var>): a program that the
# functions of this package run at build time, hexloom (hexloom_add_fragment)
# or hexloom-embed (the writer of every embed's unit and header). Sets <var>
# to the command that runs it (a list, for add_custom_command's COMMAND) and
# <var>_DEPENDS to what a rule that runs it must depend on, so that a new
# program makes its outputs again. <caller> names the public function, for
# messages.
#
# The programs run on the build machine, which in a cross build is not the
# target. In order:
#   1. HEXLOOM_EXECUTABLE, a hexloom for the build machine, when it is set,
#      and the hexloom-embed beside it;
#   2. hexloom::hexloom (hexloom::embed) where this machine can run it: in a native build;
#      through CMAKE_CROSSCOMPILING_EMULATOR in a cross build; or an
#      installed package's tool made for this very system;
#   3. through add_subdirectory, a hexloom for the build machine built from
#      the same sources with ExternalProject, set up by the first call that
#      needs it;
#   4. otherwise the configure stops: a hexloom found on the PATH may be
#      another version, so none is looked for.
include_guard(GLOBAL)

set(HEXLOOM_EXECUTABLE "" CACHE FILEPATH
  "A hexloom for the build machine, for the calls of the hexloom functions that run one")

function(_hexloom_tool_command caller program var)
  set(target hexloom::hexloom)
  if(program STREQUAL "hexloom-embed")
    set(target hexloom::embed)
  endif()
  if(HEXLOOM_EXECUTABLE)
    _hexloom_given_tool(${caller} ${program} path)
    set(${var} "${path}" PARENT_SCOPE)
    set(${var}_DEPENDS "${path}" PARENT_SCOPE)
    return()
  endif()

  if(TARGET ${target})
    get_target_property(imported ${target} IMPORTED)
    if(NOT CMAKE_CROSSCOMPILING)
      set(${var} ${target} PARENT_SCOPE)
      set(${var}_DEPENDS ${target} PARENT_SCOPE)
      return()
    endif()
    # The package records the system its programs were made for.
    get_target_property(made_for ${target} HEXLOOM_SYSTEM)
    if(imported AND made_for STREQUAL "${CMAKE_HOST_SYSTEM_NAME}-${CMAKE_HOST_SYSTEM_PROCESSOR}")
      set(${var} ${target} PARENT_SCOPE)
      set(${var}_DEPENDS ${target} PARENT_SCOPE)
      return()
    endif()
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      # add_custom_command puts the emulator in front of an executable
      # built here, but not of an imported one.
      if(imported)
        set(${var} ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
      else()
        set(${var} ${target} PARENT_SCOPE)
      endif()
      set(${var}_DEPENDS ${target} PARENT_SCOPE)
      return()
    endif()
  endif()

  get_property(host_dir GLOBAL PROPERTY _HEXLOOM_HOST_BUILD_DIR)
  if(NOT host_dir)
    if(NOT made_for)
      set(made_for "the target")
    endif()
    message(FATAL_ERROR "${caller}: this is a cross build, and the ${program} of the package "
      "(${hexloom_DIR}) is built for ${made_for}, which this machine cannot run. Set "
      "HEXLOOM_EXECUTABLE to a hexloom for the build machine (with hexloom-embed beside it), or "
      "CMAKE_CROSSCOMPILING_EMULATOR to run the package's.")
  endif()
  _hexloom_host_build("${caller}" "${host_dir}" "${program}" tool)
  set(${var} "${tool}" PARENT_SCOPE)
  set(${var}_DEPENDS ${tool_DEPENDS} "${tool}" PARENT_SCOPE)
endfunction()

# Sets <var> to <program> of HEXLOOM_EXECUTABLE: the file itself for
# hexloom, the hexloom-embed beside it for hexloom-embed.
function(_hexloom_given_tool caller program var)
  if(NOT IS_ABSOLUTE "${HEXLOOM_EXECUTABLE}" OR NOT EXISTS "${HEXLOOM_EXECUTABLE}")
    message(FATAL_ERROR "${caller}: HEXLOOM_EXECUTABLE is not the full path of a program: "
      "'${HEXLOOM_EXECUTABLE}'")
  endif()
  set(path "${HEXLOOM_EXECUTABLE}")
  if(program STREQUAL "hexloom-embed")
    cmake_path(GET path PARENT_PATH dir)
    cmake_path(GET path EXTENSION LAST_ONLY ext)
    set(path "${dir}/hexloom-embed${ext}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "${caller}: there is no hexloom-embed beside HEXLOOM_EXECUTABLE "
        "(${HEXLOOM_EXECUTABLE}): ${path}")
    endif()
  endif()
  set(${var} "${path}" PARENT_SCOPE)
endfunction()

# _hexloom_host_build(<caller> <dir> <program> <var>): hexloom-embed or
# hexloom for the build machine, built in <dir> from the sources of this
# file's project. <var> is set to the program's path and <var>_DEPENDS to
# the target that builds it: hexloom_host builds hexloom-embed, which every
# embed runs, and its step hexloom_host-tool builds hexloom as well, only
# where hexloom_add_fragment() runs it.
#
# The host build is a project of its own: the build machine's C++
# compiler, named so that neither CC and CXX nor the parent's toolchain
# file choose it, none of the parent's flags (named empty, so that CXXFLAGS
# and LDFLAGS from the environment do not reach it either), no tests, and
# only the two programs built. Its output is quiet unless it fails.
function(_hexloom_host_build caller dir program var)
  set(suffix "")
  if(CMAKE_HOST_WIN32)
    set(suffix .exe)
  endif()
  set(config "")
  get_property(multi GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi)
    set(config "Release/")
  endif()
  set(${var} "${dir}/${config}${program}${suffix}" PARENT_SCOPE)
  set(${var}_DEPENDS hexloom_host PARENT_SCOPE)
  if(program STREQUAL "hexloom")
    set(${var}_DEPENDS hexloom_host-tool PARENT_SCOPE)
  endif()
  if(TARGET hexloom_host)
    return()
  endif()

  # The build machine's own compiler: a toolchain file's search roots are
  # the target's.
  find_program(HEXLOOM_HOST_CXX_COMPILER NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH
    DOC "The build machine's C++ compiler, for the host hexloom of a cross build")
  if(NOT HEXLOOM_HOST_CXX_COMPILER)
    message(FATAL_ERROR "${caller}: this cross build needs a ${program} for the build machine, and "
      "no C++ compiler for it was found: set HEXLOOM_HOST_CXX_COMPILER to one, or "
      "HEXLOOM_EXECUTABLE to a hexloom for the build machine.")
  endif()
  # What a toolchain file or the environment could set, named here.
  set(empty CMAKE_TOOLCHAIN_FILE CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS CMAKE_CXX_COMPILER_LAUNCHER
    CMAKE_SYSROOT CMAKE_OSX_SYSROOT CMAKE_OSX_ARCHITECTURES)
  set(cache_args "-DCMAKE_CXX_COMPILER:FILEPATH=${HEXLOOM_HOST_CXX_COMPILER}"
    -DCMAKE_BUILD_TYPE:STRING=Release -DBUILD_TESTING:BOOL=OFF -DHEXLOOM_INSTALL:BOOL=OFF
    -D_HEXLOOM_HOST_TOOL:BOOL=ON)
  foreach(name IN LISTS empty)
    list(APPEND cache_args "-D${name}:STRING=")
  endforeach()

  include(ExternalProject)
  cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH source)
  ExternalProject_Add(hexloom_host
    SOURCE_DIR "${source}"
    BINARY_DIR "${dir}"
    PREFIX "${dir}-ep"
    CMAKE_CACHE_ARGS ${cache_args}
    BUILD_COMMAND "${CMAKE_COMMAND}" --build "${dir}" --config Release --target hexloom-embed
    BUILD_BYPRODUCTS "${dir}/${config}hexloom-embed${suffix}"
    INSTALL_COMMAND ""
    LOG_CONFIGURE TRUE
    LOG_BUILD TRUE
    LOG_OUTPUT_ON_FAILURE TRUE
    EXCLUDE_FROM_ALL TRUE)
  # After the main build, never beside it: two builds of one tree at once
  # would make their shared libraries together.
  ExternalProject_Add_Step(hexloom_host tool
    COMMAND "${CMAKE_COMMAND}" --build "${dir}" --config Release --target hexloom
    DEPENDEES build
    BYPRODUCTS "${dir}/${config}hexloom${suffix}"
    EXCLUDE_FROM_MAIN TRUE
    LOG TRUE)
  ExternalProject_Add_StepTargets(hexloom_host tool)
  # The host build runs again when a file of hexloom's that it is made from
  # changes, and not otherwise, so that a build with nothing to do runs
  # nothing (ninja -n lists no step). A file added to or taken from one of
  # their folders configures this build again, which then finds it.
  file(GLOB_RECURSE made_from LIST_DIRECTORIES TRUE "${source}/src/*" "${source}/include/*"
    "${source}/cmake/*")
  set(folders "")
  foreach(folder IN ITEMS src include cmake)
    if(IS_DIRECTORY "${source}/${folder}")
      list(APPEND folders "${source}/${folder}")
    endif()
  endforeach()
  set(files "${source}/CMakeLists.txt")
  foreach(path IN LISTS made_from)
    if(IS_DIRECTORY "${path}")
      list(APPEND folders "${path}")
    else()
      list(APPEND files "${path}")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folders})
  ExternalProject_Add_Step(hexloom_host sources
    DEPENDS ${files}
    DEPENDEES configure
    DEPENDERS build)
endfunction()
