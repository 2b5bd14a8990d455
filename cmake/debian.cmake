# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the files it has staged for the
# Debian package, before it packs them: it adds what Debian's policy asks
# of a package beside the program, which `cmake --install` has no use for.
#   - /usr/share/doc/hexloom/copyright, with the licence of LICENSE;
#   - /usr/share/doc/hexloom/changelog.Debian.gz, from
#     cmake/debian/changelog.in;
#   - the man page compressed, as man finds it;
#   - lintian's overrides for the package, with the reason for each:
#     cmake/debian/lintian-overrides, and lintian-overrides-static for a
#     static tool (CPACK_HEXLOOM_STATIC).
# Compressed with gzip -9n: no name or time stamp in the file, so that two
# builds of the same source give the same package.
# Another generator's package (cpack -G TGZ) is left as it was installed.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(source ${CPACK_HEXLOOM_SOURCE_DIR})
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
if(NOT IS_DIRECTORY "${root}/bin")
  message(FATAL_ERROR "debian.cmake: no staged files in ${root}")
endif()
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})
file(MAKE_DIRECTORY ${doc})

function(compress file)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "debian.cmake: gzip ${file} failed")
  endif()
endfunction()

file(READ ${source}/LICENSE licence)
configure_file(${source}/cmake/debian/copyright.in ${doc}/copyright @ONLY)

set(version ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
configure_file(${source}/cmake/debian/changelog.in ${doc}/changelog.Debian @ONLY)
compress(${doc}/changelog.Debian)

file(GLOB pages ${root}/share/man/man*/*.[1-9])
foreach(page IN LISTS pages)
  compress(${page})
endforeach()
set(overrides ${root}/share/lintian/overrides)
file(MAKE_DIRECTORY ${overrides})
file(READ ${source}/cmake/debian/lintian-overrides text)
if(CPACK_HEXLOOM_STATIC)
  file(READ ${source}/cmake/debian/lintian-overrides-static static)
  string(APPEND text "${static}")
endif()
file(WRITE ${overrides}/${CPACK_PACKAGE_NAME} "${text}")

file(CHMOD_RECURSE ${doc} ${overrides}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
