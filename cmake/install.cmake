# Installs the programs, their man pages, the CMake package (the imported
# executables hexloom::hexloom and hexloom::embed and the functions
# hexloom_add_fragment(), hexloom_embed() and hexloom_embed_files()), the
# headers that hexloom-embed's units include and the pkg-config file. Included when hexloom is the top-level project or its
# parent sets HEXLOOM_INSTALL; cpack's settings only at the top level, where
# the package is hexloom's own.
#
# Two components, as a distribution splits a tool's packages: runtime, the
# programs and man pages, and development, what other builds compile and
# find them by (the headers, the CMake package and the pkg-config file):
#   cmake --install build --component runtime
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The package describes a program, not a library for the target, so it sits
# in lib/cmake whatever the multiarch library directory is.
set(hexloom_cmake_dir lib/cmake/hexloom)

install(TARGETS hexloom hexloom-embed EXPORT hexloomTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES man/hexloom.1 man/hexloom-embed.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT runtime)
install(EXPORT hexloomTargets NAMESPACE hexloom:: DESTINATION ${hexloom_cmake_dir}
  COMPONENT development)

configure_package_config_file(cmake/hexloomConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/hexloomConfig.cmake
  INSTALL_DESTINATION ${hexloom_cmake_dir}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR)
# The package's tool is a program that the consumer's build runs, not a
# library it links, so the package fits a consumer of any pointer size: a
# 32-bit build may use a 64-bit hexloom.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/hexloomConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/hexloomConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/hexloomConfigVersion.cmake
  cmake/hexloomChecks.cmake
  cmake/hexloomEmbed.cmake
  cmake/hexloomFragment.cmake
  cmake/hexloomGzip.cmake
  cmake/hexloomMethod.cmake
  cmake/hexloomQuiet.cmake
  cmake/hexloomShow.cmake
  cmake/hexloomTool.cmake
  cmake/hexloomUnits.cmake
  # The rules of the generated code that hexloom-embed is built with, which
  # the functions check their arguments against.
  src/embed_rules.def
  DESTINATION ${hexloom_cmake_dir} COMPONENT development)
install(DIRECTORY cmake/check DESTINATION ${hexloom_cmake_dir} COMPONENT development)
# The headers that every unit of hexloom-embed includes, which the functions
# add to an embedding target's include path.
install(DIRECTORY include/hexloom DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# hexloom.pc names the two programs for Make and Meson users, and the
# folder of the units' headers. It describes no library, so it goes where
# pkg-config looks on every architecture,
# share/pkgconfig, and its paths start from the file's own folder, so that
# a prefix moved elsewhere still finds its programs. The Meson build writes
# the same file.
set(hexloom_pc_dir ${CMAKE_INSTALL_DATADIR}/pkgconfig)
if(NOT IS_ABSOLUTE "${hexloom_pc_dir}" AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}"
   AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  file(RELATIVE_PATH up "/${hexloom_pc_dir}" /)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(HEXLOOM_PC_PREFIX "\${pcfiledir}/${up}")
  set(HEXLOOM_PC_BINDIR "\${prefix}/${CMAKE_INSTALL_BINDIR}")
  set(HEXLOOM_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
else()
  # A folder named by its full path stays where it is named.
  set(HEXLOOM_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(HEXLOOM_PC_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}")
  set(HEXLOOM_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
endif()
set(HEXLOOM_PC_SUFFIX "${CMAKE_EXECUTABLE_SUFFIX}")
set(HEXLOOM_PC_VERSION "${PROJECT_VERSION}")
configure_file(cmake/hexloom.pc.in ${CMAKE_CURRENT_BINARY_DIR}/hexloom.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/hexloom.pc DESTINATION ${hexloom_pc_dir}
  COMPONENT development)

if(PROJECT_IS_TOP_LEVEL)
  set(CPACK_PACKAGE_NAME hexloom)
  set(CPACK_PACKAGE_VENDOR "The hexloom authors")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  # Lines within 80 columns, as Debian wants a description.
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "hexloom writes the bytes of any file as the definition of an unsigned char\n"
    "array in C source, one character constant per byte, so that a C or C++\n"
    "program can carry the file in its executable. It works in fixed memory,\n"
    "never leaves a broken array behind, and gives the same bytes on every\n"
    "platform.\n"
    "\n"
    "The package also holds a CMake package with the functions hexloom_embed(),\n"
    "hexloom_embed_files() and hexloom_add_fragment(), which embed files in a\n"
    "program at build time, and a pkg-config file that names both programs\n"
    "for other build systems.")
  set(CPACK_PACKAGE_CONTACT "The hexloom authors <hexloom@example.invalid>")
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES TRUE)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  # The first packaging of this version: its changelog's entry.
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  # dpkg-shlibdeps names the libraries the tool links and their versions.
  # It reads the target's libraries, which a cross build's machine does not
  # have, so there it stays off and a dynamic tool names the C library.
  if(NOT CMAKE_CROSSCOMPILING)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  elseif(NOT hexloom_static_link)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  endif()
  # What Debian's policy asks of a package beside the program: its
  # copyright and changelog in /usr/share/doc/hexloom, its man page
  # compressed and its program stripped. The staged files get them just
  # before cpack packs them, so that `cmake --install` still installs the
  # man page and the program as they are.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian.cmake)
  set(CPACK_HEXLOOM_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(CPACK_HEXLOOM_STATIC ${hexloom_static_link})
  # The package is for the target's architecture, which a cross or 32-bit
  # build does not share with the host that cpack would otherwise ask.
  find_program(HEXLOOM_DPKG_ARCHITECTURE dpkg-architecture)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_LIBRARY_ARCHITECTURE
     AND HEXLOOM_DPKG_ARCHITECTURE)
    execute_process(
      COMMAND ${HEXLOOM_DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
      RESULT_VARIABLE deb_arch_failed)
    if(NOT deb_arch_failed AND deb_arch)
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
    endif()
  endif()
  include(CPack)
endif()
