# Stamps BASE with the host's stamping tool (HOST_TOOL), and as a writer
# that does not pad would, with blocks of each length modulo 8, signs the
# copies with a throw-away certificate (OPENSSL, OSSLSIGNCODE; one copy
# twice, the second signature nested) and checks that each signature holds,
# that each signed copy runs its target (the test child CHILD, through
# EMULATOR) with its launch info, that "read" shows that launch info and
# that "write" refuses to stamp a signed copy. WORK_DIR receives the files.
foreach(program HOST_TOOL OPENSSL OSSLSIGNCODE EMULATOR BASE CHILD)
  if(NOT EXISTS "${${program}}")
    message(FATAL_ERROR "no ${program} at '${${program}}' (make deps installs "
                        "openssl and osslsigncode)")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Runs a command in WORK_DIR that must succeed; its output lands in `out`.
function(run_or_fail)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK_DIR}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed (${status}): ${output}${error}")
  endif()
  set(out "${output}" PARENT_SCOPE)
endfunction()

# Wine's drive Z: is the host's root.
set(child "Z:${CHILD}")
run_or_fail("${OPENSSL}" req -x509 -newkey rsa:2048 -nodes -keyout key.pem
            -out cert.pem -days 2 -subj /CN=korvat-throw-away)

# Signs STAMPED into SIGNED (with a second, nested signature when NESTED is
# given) and checks the signature, a run of the target and that "read" shows
# ENTRIES, the launch info's lines.
function(sign_and_check stamped signed entries)
  run_or_fail("${OSSLSIGNCODE}" sign -certs cert.pem -key key.pem
              -n hello -in ${stamped} -out ${signed})
  set(signatures 1)
  if(ARGN STREQUAL "NESTED")
    file(RENAME "${WORK_DIR}/${signed}" "${WORK_DIR}/once-${signed}")
    run_or_fail("${OSSLSIGNCODE}" sign -certs cert.pem -key key.pem -nest
                -h sha1 -n hello -in once-${signed} -out ${signed})
    set(signatures 2)
  endif()

  # The certificate is trusted here only through -CAfile; what matters is
  # that the digest over the stamped copy still matches the signed one.
  run_or_fail("${OSSLSIGNCODE}" verify -CAfile cert.pem -in ${signed})
  string(REGEX MATCH "Current message digest *: *([0-9A-Fa-f]+)" current "${out}")
  set(current "${CMAKE_MATCH_1}")
  string(REGEX MATCH "Calculated message digest *: *([0-9A-Fa-f]+)" calculated "${out}")
  set(calculated "${CMAKE_MATCH_1}")
  if(current STREQUAL "" OR NOT current STREQUAL calculated OR
     NOT out MATCHES "Signature verification: ok" OR
     NOT out MATCHES "Number of verified signatures: ${signatures}")
    message(FATAL_ERROR "${signed} does not verify:\n${out}")
  endif()

  # The signed copy reads its own launch info and runs its target.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env
                          TEST_CHILD_STDOUT=the-target-ran TEST_CHILD_EXIT_CODE=7
                          "${EMULATOR}" "${WORK_DIR}/${signed}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE error)
  if(NOT status EQUAL 7 OR NOT out STREQUAL "the-target-ran")
    message(FATAL_ERROR "${signed}'s run ended with ${status}: ${out}${error}")
  endif()

  run_or_fail("${HOST_TOOL}" read ${signed})
  # The version of the launcher in the copy comes first.
  string(REGEX REPLACE "^launcher version: [0-9.]+\n" "" out "${out}")
  if(NOT out STREQUAL entries)
    message(FATAL_ERROR "read shows other launch info for ${signed}:\n${out}")
  endif()
endfunction()

run_or_fail("${HOST_TOOL}" write "${BASE}" hello.exe binary_type=Python
            workspace_name=main "python_bin_path=${child}")
sign_and_check(hello.exe signed.exe
  "binary_type=Python\nworkspace_name=main\npython_bin_path=${child}\n")
run_or_fail("${EMULATOR}" "${WORK_DIR}/signed.exe" --print_launcher_command)
string(REPLACE "\r" "" out "${out}")
if(NOT out MATCHES "^${child}\n[^\n]*signed\\.zip\n--print_launcher_command\n$")
  message(FATAL_ERROR "the signed copy printed another command:\n${out}")
endif()

# Other writers append the bare block: the signer then puts up to 7 zeros
# between its length field and the certificate table. Such a writer's block
# and length field are written by printf (a cmake string cannot hold a NUL
# byte), appended to BASE; the value of "filler" takes the block through
# every length modulo 8.
function(write_bare_block file)
  # Each entry and a NUL, then the block's length (below 65,536) in 8
  # bytes, least significant first, as octal escapes.
  set(length 0)
  foreach(entry IN LISTS ARGN)
    string(LENGTH "${entry}" entry_length)
    math(EXPR length "${length} + ${entry_length} + 1")
  endforeach()
  set(field "")
  foreach(shift 0 8)
    math(EXPR byte "(${length} >> ${shift}) & 255")
    math(EXPR high "${byte} >> 6")
    math(EXPR middle "(${byte} >> 3) & 7")
    math(EXPR low "${byte} & 7")
    string(APPEND field "\\${high}${middle}${low}")
  endforeach()
  string(APPEND field "\\0\\0\\0\\0\\0\\0")
  execute_process(COMMAND sh -c "printf '%s\\0' \"$@\" && printf '${field}'" sh ${ARGN}
                  WORKING_DIRECTORY "${WORK_DIR}" OUTPUT_FILE "${WORK_DIR}/${file}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot write the bare block ${file}")
  endif()
endfunction()

set(filler "")
foreach(length RANGE 7)
  write_bare_block(block${length} binary_type=Python workspace_name=main
                   "python_bin_path=${child}" filler=${filler})
  execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${BASE}" block${length}
                  WORKING_DIRECTORY "${WORK_DIR}"
                  OUTPUT_FILE "${WORK_DIR}/plain${length}.exe"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot append block${length} to ${BASE}")
  endif()
  set(nested "")
  if(length EQUAL 3)
    set(nested NESTED)
  endif()
  sign_and_check(plain${length}.exe signed${length}.exe
    "binary_type=Python\nworkspace_name=main\npython_bin_path=${child}\nfiller=${filler}\n"
    ${nested})
  string(APPEND filler "x")
endforeach()

execute_process(COMMAND "${HOST_TOOL}" write signed.exe again.exe a=1
                WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(status EQUAL 0 OR EXISTS "${WORK_DIR}/again.exe" OR NOT error STREQUAL
   "launch_info: signed.exe is signed; stamping would break its signature: stamp first, then sign\n")
  message(FATAL_ERROR "write did not refuse the signed copy (${status}): ${error}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
