# Run by `cmake --install`: writes the desktop entry ENTRY from TEMPLATE for the program at
# PROGRAM (a path under the install prefix) with NAME, COMMENT and APP_ID. The program's path goes
# in quoted, so it may hold blanks, but none of the characters that the quoting reserves.
if(PROGRAM MATCHES "[\"`$\\%\n]")
  message(FATAL_ERROR "the install folder ${PROGRAM} holds a character that a desktop entry cannot quote")
endif()
set(exec "\"${PROGRAM}\"")
configure_file(${TEMPLATE} ${ENTRY} @ONLY)
