# The Windows package, from the cross build:
#
#   cd build-win && cpack -G ZIP
#
# makes vivived-1.0.0-win64.zip, which unpacks into a directory of its own
# name holding vivived.exe, README.md, LICENSE and the manual page rendered
# as plain text with CR LF line ends (vivived.txt), for a system without man.

install(TARGETS vivived RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES LICENSE DESTINATION .)
endif()

find_program(GROFF_PROGRAM groff)
if(GROFF_PROGRAM)
  set(manual_text ${CMAKE_BINARY_DIR}/vivived.txt)
  add_custom_command(
    OUTPUT ${manual_text}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${GROFF_PROGRAM} -DINPUT=${PROJECT_SOURCE_DIR}/doc/vivived.1
            -DOUTPUT=${manual_text} -P ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
    DEPENDS doc/vivived.1 cmake/render_manual.cmake
    VERBATIM)
  add_custom_target(manual_text ALL DEPENDS ${manual_text})
  install(FILES ${manual_text} DESTINATION .)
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
