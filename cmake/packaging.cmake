# Install rules and packages.
#
#   cmake --install BUILD   the program and its manual page
#   cpack -G DEB            the same under /usr, with the manual page
#                           compressed, the copyright file, the changelog
#                           and the lintian override that a Debian package
#                           carries
#   cpack -G TGZ            the program, the manual page, README.md and
#                           LICENSE in one directory, for any x86-64 Linux
#
# The files that only a package carries are components left out of a plain
# install; packaging/cpack_per_package.cmake picks the components of each
# package and its layout.

install(TARGETS vivived RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES doc/vivived.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)
install(FILES README.md LICENSE DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)

# The Debian files: gzip -9n, so that the same sources give the same bytes.
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  set(debian_dir ${CMAKE_BINARY_DIR}/debian)
  # The copyright file in the machine-readable format, its license text
  # taken from LICENSE.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
  string(REGEX MATCH "\nCopyright \\(C\\) ([^\n]*)\n" copyright_line "${license_text}")
  set(copyright_holders "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" license_text "${license_text}")
  string(REGEX REPLACE "\n$" "" license_text "${license_text}")
  string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
  string(REGEX REPLACE "\n" "\n " license_text " ${license_text}")
  configure_file(packaging/copyright.in ${debian_dir}/copyright @ONLY)
  set(compressed)
  foreach(file doc/vivived.1 packaging/changelog)
    get_filename_component(name ${file} NAME)
    add_custom_command(
      OUTPUT ${debian_dir}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${file} ${debian_dir}/${name}
      COMMAND ${GZIP_PROGRAM} -9nf ${debian_dir}/${name}
      DEPENDS ${file}
      VERBATIM)
    list(APPEND compressed ${debian_dir}/${name}.gz)
  endforeach()
  add_custom_target(debian_files ALL DEPENDS ${compressed})
  install(FILES ${debian_dir}/vivived.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES packaging/lintian-overrides RENAME vivived
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME vivived)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "VIVIVED authors <vivived@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "writes the level description file for a WAD release")
set(CPACK_PACKAGE_DESCRIPTION
    "VIVIVED asks the author of a game level released as a WAD file a fixed
series of questions, then whether others may build on the level and
distribute it, and writes the 47-line level description file that travels
with the WAD. It shows an 80 by 25 text screen on any terminal and takes
scripted answers on standard input.")
set(CPACK_PACKAGE_FILE_NAME
    ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_per_package.cmake)
# The package's dependencies are computed from the program by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
