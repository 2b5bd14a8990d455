# Installs the tool, its man page and a CMake package that exports the
# imported executable hexloom::hexloom and hexloom_add_fragment().
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The package is about a host tool, not a library for the target, so it sits
# in lib/cmake whatever the multiarch library directory is.
set(hexloom_cmake_dir lib/cmake/hexloom)

install(TARGETS hexloom EXPORT hexloomTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/hexloom.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(EXPORT hexloomTargets NAMESPACE hexloom:: DESTINATION ${hexloom_cmake_dir})

configure_package_config_file(cmake/hexloomConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/hexloomConfig.cmake
  INSTALL_DESTINATION ${hexloom_cmake_dir})
# A build tool runs on the host, so a 32-bit consumer may use a 64-bit one.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/hexloomConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/hexloomConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/hexloomConfigVersion.cmake
  cmake/hexloomFragment.cmake
  cmake/hexloomEmbed.cmake
  cmake/hexloomPrivate.cmake
  cmake/hexloomTool.cmake
  cmake/hexloomAppendNul.cmake
  cmake/hexloomQuiet.cmake
  cmake/hexloomNul.bin
  DESTINATION ${hexloom_cmake_dir})
install(DIRECTORY cmake/templates DESTINATION ${hexloom_cmake_dir})

if(PROJECT_IS_TOP_LEVEL)
  set(CPACK_PACKAGE_NAME hexloom)
  set(CPACK_PACKAGE_VENDOR "hexloom developers")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  set(CPACK_PACKAGE_CONTACT "hexloom developers <hexloom@example.invalid>")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  # The package is for the target's architecture, which a cross or 32-bit
  # build does not share with the host that cpack would otherwise ask.
  find_program(HEXLOOM_DPKG_ARCHITECTURE dpkg-architecture)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_LIBRARY_ARCHITECTURE AND HEXLOOM_DPKG_ARCHITECTURE)
    execute_process(
      COMMAND ${HEXLOOM_DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE deb_arch_failed)
    if(NOT deb_arch_failed AND deb_arch)
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
    endif()
  endif()
  include(CPack)
endif()
