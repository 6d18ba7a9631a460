# Renders the manual page INPUT as plain text (no overstrikes, no escape
# sequences) into OUTPUT, with CR LF line ends as the Windows editors expect.
#
#   cmake -DGROFF=groff -DINPUT=doc/vivived.1 -DOUTPUT=vivived.txt -P render_manual.cmake
execute_process(
  COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u ${INPUT}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR text STREQUAL "")
  message(FATAL_ERROR "groff could not render ${INPUT}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
