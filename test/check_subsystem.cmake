# Fails unless the PE header of PROGRAM names the subsystem SUBSYSTEM, as
# objdump shows it: "Windows CUI" for a console program, "Windows GUI" for
# one that opens no console window.
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${PROGRAM}")
endif()
if(NOT dump MATCHES "\nSubsystem[ \t]+[0-9a-fA-F]+[ \t]+\\(([^)]*)\\)")
  message(FATAL_ERROR "no subsystem found in ${PROGRAM}")
endif()
message(STATUS "subsystem ${CMAKE_MATCH_1}")
if(NOT CMAKE_MATCH_1 STREQUAL SUBSYSTEM)
  message(FATAL_ERROR "${PROGRAM} is for the subsystem ${CMAKE_MATCH_1}, not ${SUBSYSTEM}")
endif()
