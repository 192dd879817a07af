# Fails unless the stamping tool built for the host (HOST_TOOL) and the one
# built for Windows (WINDOWS_TOOL, run through EMULATOR) stamp BASE with the
# same bytes. WORK_DIR receives the two stamped copies.
if(NOT EXISTS "${HOST_TOOL}")
  message(FATAL_ERROR "no host stamping tool at ${HOST_TOOL}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

set(entries
    "binary_type=Bash"
    "workspace_name=main"
    "bash_bin_path=C:\\tools\\msys64\\usr\\bin\\bash.exe"
    "a=b=c"
    "jvm_flags="
    " lead= x "
    "crlf=line\r\n"
    "tab=a\tb")

execute_process(COMMAND "${HOST_TOOL}" write "${BASE}" "${WORK_DIR}/host.exe"
                        ${entries}
                RESULT_VARIABLE host_status ERROR_VARIABLE host_error)
if(NOT host_status EQUAL 0)
  message(FATAL_ERROR "host tool failed (${host_status}): ${host_error}")
endif()

# Wine's drive Z: is the host's root.
execute_process(COMMAND "${EMULATOR}" "${WINDOWS_TOOL}" write "Z:${BASE}"
                        "Z:${WORK_DIR}/windows.exe" ${entries}
                RESULT_VARIABLE windows_status ERROR_VARIABLE windows_error)
if(NOT windows_status EQUAL 0)
  message(FATAL_ERROR "Windows tool failed (${windows_status}): ${windows_error}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
                        "${WORK_DIR}/host.exe" "${WORK_DIR}/windows.exe"
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "the host and the Windows tool stamp differently: "
                      "${WORK_DIR}/host.exe, ${WORK_DIR}/windows.exe")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
