# _hexloom_tool_command(<caller> <var>): the program that the functions of
# this package run at build time. Sets <var> to the command that runs
# hexloom (a list, for add_custom_command's COMMAND) and <var>_DEPENDS to
# what a rule that runs it must depend on, so that a new hexloom makes its
# outputs again. <caller> names the public function, for messages.
#
# The tool runs on the build machine, which in a cross build is not the
# target. In order:
#   1. HEXLOOM_EXECUTABLE, a hexloom for the build machine, when it is set;
#   2. hexloom::hexloom where this machine can run it: in a native build;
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

function(_hexloom_tool_command caller var)
  if(HEXLOOM_EXECUTABLE)
    if(NOT IS_ABSOLUTE "${HEXLOOM_EXECUTABLE}" OR NOT EXISTS "${HEXLOOM_EXECUTABLE}")
      message(FATAL_ERROR "${caller}: HEXLOOM_EXECUTABLE is not the full path of a program: "
        "'${HEXLOOM_EXECUTABLE}'")
    endif()
    set(${var} "${HEXLOOM_EXECUTABLE}" PARENT_SCOPE)
    set(${var}_DEPENDS "${HEXLOOM_EXECUTABLE}" PARENT_SCOPE)
    return()
  endif()

  if(TARGET hexloom::hexloom)
    get_target_property(imported hexloom::hexloom IMPORTED)
    if(NOT CMAKE_CROSSCOMPILING)
      set(${var} hexloom::hexloom PARENT_SCOPE)
      set(${var}_DEPENDS hexloom::hexloom PARENT_SCOPE)
      return()
    endif()
    # The package records the system its tool was made for.
    get_target_property(made_for hexloom::hexloom HEXLOOM_SYSTEM)
    if(imported AND made_for STREQUAL "${CMAKE_HOST_SYSTEM_NAME}-${CMAKE_HOST_SYSTEM_PROCESSOR}")
      set(${var} hexloom::hexloom PARENT_SCOPE)
      set(${var}_DEPENDS hexloom::hexloom PARENT_SCOPE)
      return()
    endif()
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      # add_custom_command puts the emulator in front of an executable
      # built here, but not of an imported one.
      if(imported)
        set(${var} ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:hexloom::hexloom>" PARENT_SCOPE)
      else()
        set(${var} hexloom::hexloom PARENT_SCOPE)
      endif()
      set(${var}_DEPENDS hexloom::hexloom PARENT_SCOPE)
      return()
    endif()
  endif()

  get_property(host_dir GLOBAL PROPERTY _HEXLOOM_HOST_BUILD_DIR)
  if(NOT host_dir)
    if(NOT made_for)
      set(made_for "the target")
    endif()
    message(FATAL_ERROR "${caller}: this is a cross build, and the hexloom of the package "
      "(${hexloom_DIR}) is built for ${made_for}, which this machine cannot run. Set "
      "HEXLOOM_EXECUTABLE to a hexloom for the build machine, or CMAKE_CROSSCOMPILING_EMULATOR "
      "to run the package's.")
  endif()
  _hexloom_host_build("${caller}" "${host_dir}" tool)
  set(${var} "${tool}" PARENT_SCOPE)
  set(${var}_DEPENDS hexloom_host "${tool}" PARENT_SCOPE)
endfunction()

# _hexloom_host_build(<caller> <dir> <var>): the hexloom of the target
# hexloom_host, which builds one for the build machine in <dir> from the
# sources of this file's project. <var> is set to its path.
#
# The host build is a project of its own: the build machine's C++
# compiler, named so that neither CC and CXX nor the parent's toolchain
# file choose it, none of the parent's flags (named empty, so that CXXFLAGS
# and LDFLAGS from the environment do not reach it either), no tests, and
# only the tool built. Its output is quiet unless it fails.
function(_hexloom_host_build caller dir var)
  set(exe hexloom)
  if(CMAKE_HOST_WIN32)
    set(exe hexloom.exe)
  endif()
  get_property(multi GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi)
    set(exe "Release/${exe}")
  endif()
  set(exe "${dir}/${exe}")
  set(${var} "${exe}" PARENT_SCOPE)
  if(TARGET hexloom_host)
    return()
  endif()

  # The build machine's own compiler: a toolchain file's search roots are
  # the target's.
  find_program(HEXLOOM_HOST_CXX_COMPILER NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH
    DOC "The build machine's C++ compiler, for the host hexloom of a cross build")
  if(NOT HEXLOOM_HOST_CXX_COMPILER)
    message(FATAL_ERROR "${caller}: this cross build needs a hexloom for the build machine, and "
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
    BUILD_COMMAND "${CMAKE_COMMAND}" --build "${dir}" --config Release --target hexloom
    BUILD_BYPRODUCTS "${exe}"
    # Every build asks the host build whether an edited source makes a new
    # tool; when nothing changed, that costs one run of the build tool.
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    LOG_CONFIGURE TRUE
    LOG_BUILD TRUE
    LOG_OUTPUT_ON_FAILURE TRUE
    EXCLUDE_FROM_ALL TRUE)
endfunction()
