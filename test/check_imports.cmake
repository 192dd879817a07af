# Fails unless PROGRAM imports only DLLs that every Windows installation has,
# and no more than the kernel and the C runtime: each DLL of the import
# table is mapped, with the DLLs it imports, into every launch (advapi32
# alone added some 800 KiB to the working set of a launch that never called
# it).
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${PROGRAM}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "no imports found in ${PROGRAM}")
endif()
set(allowed "^(KERNEL32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
foreach(line IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  message(STATUS "imports ${dll}")
  string(TOLOWER "${dll}" lower)
  string(TOLOWER "${allowed}" lower_allowed)
  if(NOT lower MATCHES "${lower_allowed}")
    message(FATAL_ERROR "${PROGRAM} imports ${dll}: not the kernel or the C runtime")
  endif()
endforeach()
