# Renders the manual page INPUT as plain text (no overstrikes, no escape
# sequences: -c the old output, -b -u no bold or underline, -o no glyph made
# of two struck over each other, such as the bullet) into OUTPUT, with CR LF line ends as the Windows editors expect.
#
#   cmake -DGROFF=groff -DINPUT=doc/vivived.1 -DOUTPUT=vivived.txt -P render_manual.cmake
execute_process(
  COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u -P-o ${INPUT}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR text STREQUAL "")
  message(FATAL_ERROR "groff could not render ${INPUT}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
