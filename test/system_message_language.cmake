# Fails unless the system's reason for a failed start reaches a pipe as the
# UTF-8 of the text that the system gives in the user's language, and an
# English one as it always was. Wine takes the user's language from the
# locale of its Unix environment (LANG), which must exist on the host; the
# Russian and Chinese locales are made in WORK_DIR from the sources that
# Debian's package locales installs, so that no system locale is needed.
#   EMULATOR      wine-run of the build tree
#   LAUNCHER      launcher.exe
#   LAUNCH_INFO   launch_info.exe
#   WORK_DIR      receives the locales and the stamped copy
file(MAKE_DIRECTORY "${WORK_DIR}/locale")
foreach(locale ru_RU zh_CN)
  if(NOT EXISTS "${WORK_DIR}/locale/${locale}.UTF-8/LC_MESSAGES")
    execute_process(COMMAND localedef -i ${locale} -f UTF-8
                            "${WORK_DIR}/locale/${locale}.UTF-8"
                    RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "localedef could not make ${locale}.UTF-8 (Debian's "
                          "package locales has its sources): ${error}")
    endif()
  endif()
endforeach()

# An interpreter that is not there: CreateProcessW fails with
# ERROR_FILE_NOT_FOUND, whose text the launcher passes on.
execute_process(COMMAND "${EMULATOR}" "${LAUNCH_INFO}" write "Z:${LAUNCHER}"
                        "Z:${WORK_DIR}/tool.exe" binary_type=Python
                        workspace_name=ws "python_bin_path=C:\\no\\such\\python.exe"
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "stamping failed (${status}): ${error}")
endif()
set(archive "Z:${WORK_DIR}/tool.zip")
string(REPLACE "/" "\\" archive "${archive}")

# Wine's own texts for code 2. The system's text ends in CR LF, whose LF
# the launcher writes as CR LF like every line end.
set(cases
    "C.UTF-8" "File not found."
    "ru_RU.UTF-8" "Файл не найден."
    "zh_CN.UTF-8" "找不到文件。")
set(failures "")
while(cases)
  list(POP_FRONT cases lang text)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=LC_ALL
                          --unset=LC_MESSAGES "LANG=${lang}"
                          "LOCPATH=${WORK_DIR}/locale"
                          "${EMULATOR}" "Z:${WORK_DIR}/tool.exe"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_FILE "${WORK_DIR}/stderr")
  # Compared as hexadecimal: as text, execute_process and file(READ) give
  # each CR LF as LF alone.
  file(READ "${WORK_DIR}/stderr" err HEX)
  set(expected "LAUNCHER ERROR: Cannot launch process: \"python.exe\" "
               "${archive}\r\nReason: (error: 2): ${text}\r\r\n\r\n")
  string(CONCAT expected ${expected})
  string(HEX "${expected}" expected)
  if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err STREQUAL expected)
    string(APPEND failures "\n${lang}: exit code ${status}, standard error "
                           "${err}, expected ${expected}")
  endif()
endwhile()
if(failures)
  message(FATAL_ERROR "the system's text did not arrive as given (bytes in "
                      "hexadecimal):${failures}")
endif()
