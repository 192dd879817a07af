# Fails unless the host's JVM reads the argument file that a stamped Java
# launcher writes for JDK 9 and later as the classpath the launcher meant:
# the launcher (run through EMULATOR, whose ANSI code page is 1252 under an
# English locale) keeps a copy of its file through the test child, and
# `java @FILE -XshowSettings:properties -version` must print that classpath
# as java.class.path. The JDK's reader of argument files is the same code on
# every platform; it reads the file in the platform's encoding, so the host
# JVM runs in a code page 1252 locale made in WORK_DIR. Skipped, with a line
# that says so, when the host has no JDK.
#   EMULATOR, LAUNCHER, LAUNCH_INFO, CHILD (the test child), WORK_DIR
find_program(JAVA java)
if(NOT JAVA)
  message("SKIPPED: no java on this host; install default-jdk-headless to run this test")
  return()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/locale")
execute_process(COMMAND localedef -i en_US -f CP1252 "${WORK_DIR}/locale/en_US.CP1252"
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT EXISTS "${WORK_DIR}/locale/en_US.CP1252/LC_CTYPE")
  message(FATAL_ERROR "localedef could not make en_US.CP1252 (${status}): ${error}")
endif()

execute_process(COMMAND "${EMULATOR}" "${LAUNCH_INFO}" write "Z:${LAUNCHER}"
                        "Z:${WORK_DIR}/app.exe" binary_type=Java workspace_name=ws
                        "java_bin_path=Z:${CHILD}" java_start_class=Main jvm_flags=
                        classpath=
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "stamping failed (${status}): ${error}")
endif()

# Entries with blanks, '#', quotes, '$', '%', a wildcard, backslashes
# before a quote's place and a letter of code page 1252 ("caf" and
# e-acute), through the main advice classpath, which is used as it is. No drive letters: the
# host JVM prints a path property split at its ':'.
# Bracket arguments, which CMake takes without escapes.
string(ASCII 195 169 e_acute_utf8)
string(ASCII 233 e_acute_cp1252)
set(start [[my lib\a#b.jar;x\$'%.jar;q"q\;lib\*;caf]])
set(end [[\d.jar]])
set(argument "--main_advice_classpath=${start}${e_acute_utf8}${end}")
set(entries "${start}${e_acute_cp1252}${end}")
set(kept "${WORK_DIR}/kept.args")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env LANG=C.UTF-8
                        "TEST_CHILD_KEEP_CLASSPATH=Z:${kept}"
                        "${EMULATOR}" "Z:${WORK_DIR}/app.exe" --java_version=17
                        --classpath_limit=0
                        "${argument}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
if(NOT status EQUAL 0 OR NOT EXISTS "${kept}")
  message(FATAL_ERROR "the launcher run failed (${status}): ${output}${error}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env "LOCPATH=${WORK_DIR}/locale"
                        LC_ALL=en_US.CP1252
                        "${JAVA}" "@${kept}" -XshowSettings:properties -version
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
string(FIND "${error}" "java.class.path = ${entries};\n" found)
if(NOT status EQUAL 0 OR found EQUAL -1)
  file(READ "${kept}" file_text)
  message(FATAL_ERROR "java did not read the classpath ${entries}; from the file "
                      "${file_text} (${status}): ${error}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
