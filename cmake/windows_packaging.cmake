# The Windows package, from the cross build once vivived.exe is built:
#
#   cmake --build build-win --target vivived && cd build-win && cpack -G ZIP
#
# makes vivived-1.0.0-win64.zip, which unpacks into a directory of its own
# name holding vivived.exe, README.md, LICENSE and the manual page rendered
# as plain text with CR LF line ends (vivived.txt), for a system without man.
# The manual is rendered by the install itself, straight into the package's
# directory, so that the package needs no build step beyond the program's.

install(TARGETS vivived RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES LICENSE DESTINATION .)
endif()

find_program(GROFF_PROGRAM groff)
if(GROFF_PROGRAM)
  install(CODE "
    set(GROFF \"${GROFF_PROGRAM}\")
    set(INPUT \"${PROJECT_SOURCE_DIR}/doc/vivived.1\")
    set(OUTPUT \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/vivived.txt\")
    message(STATUS \"Installing: \${OUTPUT}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake\")")
else()
  message(NOTICE "The Windows package will lack the manual page as text: install groff-base")
endif()

set(CPACK_PACKAGE_NAME vivived)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
