# How the hexloom executable is linked. Included from CMakeLists.txt once
# the target exists.
#
# Like every other program on the platform, hexloom links dynamically by
# default. HEXLOOM_STATIC=ON asks for a static link on Linux: a static PIE
# where the toolchain makes one, else a plain -static. A static tool maps no
# shared libraries, so it runs where the target's C library is not
# installed (under qemu, or from a package for another processor); the
# cross presets ask for it.
#
# No flag is added for a build type whose own flags already link statically
# (-static with -static-pie gives a program that crashes at start) or use a
# sanitizer (its runtime is a shared library, and a static link gives a
# tool that crashes in the build's first embed). Every flag that reaches the
# link counts: CMAKE_<LANG>_FLAGS and CMAKE_<KIND>_LINKER_FLAGS, plain and
# for the build type, and the directory's compile and link options, which a
# parent sets with add_compile_options() and add_link_options().
#
# hexloom_static_link is true where the tool comes out static, by either
# road, so that the package knows whether it needs the C library.
option(HEXLOOM_STATIC "Link the hexloom executable statically on Linux" OFF)

set(hexloom_static_link FALSE)
set(hexloom_configs ${CMAKE_CONFIGURATION_TYPES})
if(NOT hexloom_configs)
  set(hexloom_configs "${CMAKE_BUILD_TYPE}")
endif()

get_directory_property(hexloom_compile_options COMPILE_OPTIONS)
get_directory_property(hexloom_link_options LINK_OPTIONS)
get_cmake_property(hexloom_variables VARIABLES)
foreach(hexloom_config IN LISTS hexloom_configs)
  string(TOUPPER "${hexloom_config}" hexloom_suffix)
  # Words of every flag variable of this build type, each between spaces.
  # A parent may have thousands of variables: list(FILTER) picks the flags'
  # in one call, where a loop over them all took most of a re-configure.
  set(hexloom_flag_variables ${hexloom_variables})
  list(FILTER hexloom_flag_variables INCLUDE REGEX
    "^CMAKE_([A-Za-z0-9]+_FLAGS|[A-Z]+_LINKER_FLAGS)(_${hexloom_suffix})?$")
  set(hexloom_flags " ")
  foreach(hexloom_variable IN LISTS hexloom_flag_variables)
    string(APPEND hexloom_flags "${${hexloom_variable}} ")
  endforeach()
  string(JOIN " " hexloom_options ${hexloom_compile_options} ${hexloom_link_options})
  string(APPEND hexloom_flags "${hexloom_options} ")
  string(REGEX REPLACE "[ \t\n;]+" " " hexloom_flags "${hexloom_flags}")

  set(hexloom_flag "")
  if(hexloom_flags MATCHES "[ ,]-static(-pie)? |[ ,]--static ")
    set(hexloom_static_link TRUE)
    set(hexloom_why "statically by the build's own flags")
  elseif(HEXLOOM_SANITIZE OR hexloom_flags MATCHES "-fsanitize=")
    set(hexloom_why "dynamically, as a sanitizer needs")
  elseif(NOT HEXLOOM_STATIC OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(hexloom_why "dynamically")
  else()
    include(CheckLinkerFlag)
    check_linker_flag(CXX -static-pie HEXLOOM_LINKS_STATIC_PIE)
    if(HEXLOOM_LINKS_STATIC_PIE)
      set(hexloom_flag -static-pie)
    else()
      # s390x, for one, has no static PIE.
      check_linker_flag(CXX -static HEXLOOM_LINKS_STATIC)
      if(HEXLOOM_LINKS_STATIC)
        set(hexloom_flag -static)
      endif()
    endif()
    if(hexloom_flag)
      set(hexloom_static_link TRUE)
      set(hexloom_why "statically (${hexloom_flag})")
    else()
      set(hexloom_why "dynamically: the toolchain has no static link")
    endif()
  endif()

  if(CMAKE_CONFIGURATION_TYPES)
    target_link_options(hexloom PRIVATE $<$<CONFIG:${hexloom_config}>:${hexloom_flag}>)
    target_link_options(hexloom-embed PRIVATE $<$<CONFIG:${hexloom_config}>:${hexloom_flag}>)
    message(STATUS "hexloom (${hexloom_config}) is linked ${hexloom_why}")
  else()
    target_link_options(hexloom PRIVATE ${hexloom_flag})
    target_link_options(hexloom-embed PRIVATE ${hexloom_flag})
    message(STATUS "hexloom is linked ${hexloom_why}")
  endif()
endforeach()
