# Fails unless every file-system call that a stamped Java launcher makes
# names its path in the "\\?\" form. Without the machine-wide long-path
# setting, Windows refuses a path of 260 characters or more (248 for a new
# folder) in any other form ("Maximum Path Length Limitation", Microsoft's
# Win32 file-naming documentation); Wine enforces neither limit, so only the
# calls themselves can show it here. Wine's relay trace (WINEDEBUG=+relay)
# shows each call with its arguments: the launcher runs from a folder of 236
# characters (its own path under 260, so that Windows starts it; its jar,
# manifest, lock and junction folder past the limits), with its manifest,
# classpath entry and "TEST_TMPDIR" below a folder of 310, once writing the
# classpath jar itself and once through a jar tool, each run with a
# left-over jar and junction folder to clean. The calls of the launcher's
# own thread (the one that starts at its entry point; the children are
# processes of their own) are read off the trace. The same trace shows that
# a run loads advapi32.dll, for its random names, twice: as the console
# handler is installed, and for the generator, not for every name.
#   -DEMULATOR=wine-run -DOBJDUMP=... -DLAUNCHER=launcher.exe
#   -DLAUNCH_INFO=launch_info.exe -DCHILD=test_child.exe -DWORK_DIR=...

# The calls that take paths, the kernel's and the C runtime's: every
# string argument of one is a path, but for the mode of the fopen family,
# which follows its path.
set(path_calls
    "(KERNEL32|KERNELBASE)\\.(CreateFile2|CreateFileW|GetFileAttributesW|GetFileAttributesExW|SetFileAttributesW|CreateDirectoryW|CreateDirectoryExW|RemoveDirectoryW|DeleteFileW|FindFirstFileW|FindFirstFileExW|MoveFileW|MoveFileExW|CopyFileW|CopyFileExW|ReplaceFileW|CreateHardLinkW)"
    "(msvcrt|ucrtbase)\\.(_wfs?open|_wfreopen|_ws?open|_wsopen_s|_wstat[0-9a-z]*|_waccess|_wunlink|_wremove|_wrename|_wmkdir|_wrmdir|_wfindfirst[0-9a-z]*)")
list(JOIN path_calls "|" path_calls)
# The load of the random names' generator.
set(advapi32_load "(KERNEL32|KERNELBASE)\\.LoadLibraryExW")
# The trace writes a string argument as L"..." with each backslash doubled,
# cut short after a few hundred characters. A path in the NT namespace
# ("\??\", a junction's target) is taken as it stands too.
set(extended_prefix [=[L"\\\\?\\]=])
set(nt_prefix [=[L"\\??\\]=])
# Each kind of call that every run must show, so that a trace the filter
# no longer reads fails rather than passes empty.
set(expected_calls CreateFileW GetFileAttributesW CreateDirectoryW
    RemoveDirectoryW DeleteFileW FindFirstFileW _wfopen)

function(windows_path path out)
  string(REPLACE "/" "\\" windows "Z:${path}")
  set(${out} "${windows}" PARENT_SCOPE)
endfunction()

# A folder below WORK_DIR whose Windows path has exactly `length`
# characters, made of components of the letter `fill`.
function(make_folder_of_length length fill out)
  set(folder "${WORK_DIR}")
  windows_path("${folder}" windows)
  string(LENGTH "${windows}" size)
  math(EXPR rest "${length} - ${size} - 1")
  if(rest LESS 1)
    message(FATAL_ERROR "${WORK_DIR} is too long to build a folder of ${length} characters in")
  endif()
  while(rest GREATER 0)
    set(chunk ${rest})
    if(rest GREATER 150)
      set(chunk 100)
    endif()
    string(REPEAT "${fill}" ${chunk} component)
    string(APPEND folder "/${component}")
    math(EXPR rest "${rest} - ${chunk} - 1")
  endwhile()
  file(MAKE_DIRECTORY "${folder}")
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# The launcher's entry point as the trace writes a thread's start: the
# image base plus the entry's offset, as GNU's and LLVM's objdump show the
# PE header (LLVM's gives no start address of a PE image).
execute_process(COMMAND "${OBJDUMP}" -p "${LAUNCHER}" OUTPUT_VARIABLE header
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT header MATCHES "AddressOfEntryPoint[ \t]+([0-9a-fA-F]+)")
  message(FATAL_ERROR "no entry point in ${LAUNCHER}: ${header}")
endif()
set(offset "${CMAKE_MATCH_1}")
if(NOT header MATCHES "ImageBase[ \t]+([0-9a-fA-F]+)")
  message(FATAL_ERROR "no image base in ${LAUNCHER}: ${header}")
endif()
math(EXPR entry "0x${CMAKE_MATCH_1} + 0x${offset}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x" "" entry "${entry}")
string(TOUPPER "${entry}" entry)

file(REMOVE_RECURSE "${WORK_DIR}")
make_folder_of_length(236 l here)
make_folder_of_length(310 m deep)
windows_path("${here}" here_windows)
windows_path("${deep}" deep_windows)
windows_path("${CHILD}" child_windows)
windows_path("${LAUNCHER}" launcher_windows)
file(MAKE_DIRECTORY "${deep}/tmp" "${deep}/lib")
file(WRITE "${deep}/lib/a.jar" "")
file(WRITE "${deep}/MANIFEST" "ws/lib/a.jar ${deep_windows}\\lib\\a.jar\n")

# Runs `name`.exe (13 characters, so that its own path stays under 260 and
# its lock's reaches it), stamped with `extra` launch info, and checks the
# file-system calls of its thread.
function(check_run name)
  set(exe "${here_windows}\\${name}.exe")
  execute_process(COMMAND "${EMULATOR}" "${LAUNCH_INFO}" write "${launcher_windows}" "${exe}"
                          binary_type=Java workspace_name=ws "java_bin_path=${child_windows}"
                          java_start_class=Main jvm_flags= classpath=lib/a.jar ${ARGN}
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "stamping ${name} failed (${status}): ${error}")
  endif()
  # What a killed run leaves: a jar, and a folder below the junction folder.
  file(WRITE "${here}/${name}-abcdeABCDE-classpath.jar" "")
  file(MAKE_DIRECTORY "${here}/${name}.exe.j/0")

  set(trace "${WORK_DIR}/${name}.trace")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env
                          --unset=RUNFILES_DIR --unset=JAVA_RUNFILES --unset=JVM_FLAGS
                          --unset=TEST_CHILD_RECORD --unset=TEST_CHILD_EXIT_CODE
                          KORVAT_WINEDEBUG=+relay
                          "RUNFILES_MANIFEST_FILE=${deep_windows}\\MANIFEST"
                          "TEST_TMPDIR=${deep_windows}\\tmp"
                          "${EMULATOR}" "${exe}" --classpath_limit=0
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_FILE "${trace}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} failed (${status}): ${output}; see ${trace}")
  endif()
  file(GLOB left "${here}/*")
  if(NOT left STREQUAL "${here}/${name}.exe")
    message(FATAL_ERROR "${name} left behind or did not clean: ${left}")
  endif()

  # The thread starts and the path calls of all processes, in order; ";"
  # and "[" in a line would split it, and none of the fixture's paths has
  # them.
  file(STRINGS "${trace}" lines
       REGEX "^[0-9a-f]+:(Starting thread proc 0*${entry} |Call (${path_calls}|${advapi32_load})\\()")
  set(threads "")
  set(seen "")
  set(faults "")
  set(advapi32_loads 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([0-9a-f]+):Starting thread proc")
      list(APPEND threads "${CMAKE_MATCH_1}")
      continue()
    endif()
    if(NOT line MATCHES "^([0-9a-f]+):Call [A-Za-z0-9]+\\.([A-Za-z0-9_]+)\\(")
      continue()
    endif()
    set(function "${CMAKE_MATCH_2}")
    list(FIND threads "${CMAKE_MATCH_1}" launcher_thread)
    if(launcher_thread EQUAL -1)
      continue()
    endif()
    if(function STREQUAL "LoadLibraryExW")
      if(line MATCHES [[ L"advapi32\.dll",]])
        math(EXPR advapi32_loads "${advapi32_loads} + 1")
      endif()
      continue()
    endif()
    list(APPEND seen "${function}")
    string(REGEX MATCHALL [[L"[^"]*]] paths "${line}")
    if(function MATCHES "^_wf" AND paths)
      list(GET paths 0 paths)
    endif()
    if(NOT paths)
      list(APPEND faults "${line}")
    endif()
    foreach(path IN LISTS paths)
      string(FIND "${path}" "${extended_prefix}" extended)
      string(FIND "${path}" "${nt_prefix}" nt)
      if(NOT extended EQUAL 0 AND NOT nt EQUAL 0)
        list(APPEND faults "${line}")
        break()
      endif()
    endforeach()
  endforeach()
  if(NOT threads)
    message(FATAL_ERROR "${name}: the trace shows no thread starting at 0x${entry}; see ${trace}")
  endif()
  if(faults)
    list(JOIN faults "\n" faults)
    message(FATAL_ERROR "${name}: calls without the \\\\?\\ form:\n${faults}")
  endif()
  if(NOT advapi32_loads EQUAL 2)
    message(FATAL_ERROR "${name}: advapi32.dll loaded ${advapi32_loads} times, not twice; see ${trace}")
  endif()
  foreach(function IN LISTS expected_calls)
    list(FIND seen "${function}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "${name}: the launcher's thread shows no ${function}; see ${trace}")
    endif()
  endforeach()
  file(REMOVE "${trace}" "${here}/${name}.exe")
endfunction()

check_run(longpaths_app)
check_run(longpaths_jar "jar_bin_path=${child_windows}")
file(REMOVE_RECURSE "${WORK_DIR}")
