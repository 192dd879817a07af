# Fails unless the stamping tool built for the host (HOST_TOOL) and the one
# built for Windows (WINDOWS_TOOL, run through EMULATOR) stamp BASE with the
# same bytes, text beyond ASCII included, from the command line and from a
# parameter file, and show the copy alike. WORK_DIR
# receives the two stamped copies.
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
    "tab=a\tb"
    "python_bin_path=C:\\Users\\张三\\pyé.exe"
    "clé=😀 Ωmega")

execute_process(COMMAND "${HOST_TOOL}" write "${BASE}" "${WORK_DIR}/host.exe"
                        ${entries}
                RESULT_VARIABLE host_status ERROR_VARIABLE host_error)
if(NOT host_status EQUAL 0)
  message(FATAL_ERROR "host tool failed (${host_status}): ${host_error}")
endif()

# Wine's drive Z: is the host's root. Wine takes the command line in the
# locale's encoding, which must be UTF-8 like the host tool's arguments.
set(utf8_locale "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8)
execute_process(COMMAND ${utf8_locale} "${EMULATOR}" "${WINDOWS_TOOL}" write "Z:${BASE}"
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

# A parameter file far past a command line's length: both tools stamp its
# 50,000 entries (CR LF line ends, a value beyond ASCII) alike. The text
# grows a thousand lines at a time, which keeps cmake's copying short.
set(params "clé=😀 Ωmega\r\n")
foreach(thousand RANGE 49)
  set(lines "")
  foreach(line RANGE 999)
    string(APPEND lines "key${thousand}_${line}=C:\\lib\\${line}.jar\r\n")
  endforeach()
  string(APPEND params "${lines}")
endforeach()
file(WRITE "${WORK_DIR}/params.txt" "${params}")
execute_process(COMMAND "${HOST_TOOL}" write "${BASE}" "${WORK_DIR}/host-params.exe"
                        "@${WORK_DIR}/params.txt"
                RESULT_VARIABLE host_status ERROR_VARIABLE host_error)
execute_process(COMMAND "${EMULATOR}" "${WINDOWS_TOOL}" write "Z:${BASE}"
                        "Z:${WORK_DIR}/windows-params.exe" "@Z:${WORK_DIR}/params.txt"
                RESULT_VARIABLE windows_status ERROR_VARIABLE windows_error)
if(NOT host_status EQUAL 0 OR NOT windows_status EQUAL 0)
  message(FATAL_ERROR "a tool failed on the parameter file (${host_status}, "
                      "${windows_status}): ${host_error}${windows_error}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
                        "${WORK_DIR}/host-params.exe" "${WORK_DIR}/windows-params.exe"
                RESULT_VARIABLE different)
file(SIZE "${WORK_DIR}/host-params.exe" params_size)
file(SIZE "${BASE}" base_size)
math(EXPR least "${base_size} + 1000000")
if(different OR params_size LESS least)
  message(FATAL_ERROR "the tools stamp the parameter file differently, or "
                      "not whole (${params_size} bytes)")
endif()

execute_process(COMMAND "${HOST_TOOL}" read "${WORK_DIR}/host.exe"
                RESULT_VARIABLE host_status OUTPUT_VARIABLE host_shown)
execute_process(COMMAND ${utf8_locale} "${EMULATOR}" "${WINDOWS_TOOL}" read
                        "Z:${WORK_DIR}/windows.exe"
                RESULT_VARIABLE windows_status OUTPUT_VARIABLE windows_shown)
string(REPLACE "\r\n" "\n" windows_shown "${windows_shown}")
if(NOT host_status EQUAL 0 OR NOT windows_status EQUAL 0 OR
   NOT host_shown STREQUAL windows_shown)
  message(FATAL_ERROR "the host and the Windows tool show the copy differently:\n"
                      "${host_shown}\n---\n${windows_shown}")
endif()
string(FIND "${host_shown}" "python_bin_path=C:\\Users\\张三\\pyé.exe\n" shown)
if(shown EQUAL -1)
  message(FATAL_ERROR "the copy is not shown as written:\n${host_shown}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
