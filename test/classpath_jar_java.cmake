# Fails unless the host's JVM reads a classpath jar that the launcher's code
# wrote: javac compiles one class for each classpath entry (jars whose
# names hold a space, `%`, `#` and non-ASCII letters, a classes directory,
# entries long enough that the Class-Path line is cut inside them), PROBE
# (run through EMULATOR) writes WORK_DIR/cp.jar listing them, and
# `java -cp cp.jar Main` must load a class from every entry and print OK.
# Skipped, with a line that says so, when the host has no JDK.
find_program(JAVA java)
find_program(JAVAC javac)
if(NOT JAVA OR NOT JAVAC)
  message("SKIPPED: no java or javac on this host; "
          "install default-jdk-headless to run this test")
  return()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/src" "${WORK_DIR}/stage")
get_filename_component(work_name "${WORK_DIR}" NAME)

# Java and Wine both turn file names into bytes by the locale's character
# set; UTF-8 for both, whatever the test runs under.
set(utf8_env "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8)

# The non-ASCII name "u-umlaut n-tilde i-acute.jar", written as its UTF-8
# bytes so that this file itself stays ASCII.
string(ASCII 195 188 195 177 195 173 non_ascii)
set(non_ascii_name "${non_ascii}.jar")

# "Class-Path: " is 12 bytes, so a first entry of 57 puts the `%` that
# opens the second entry's first escape last on the first line: the cut
# falls inside an escape.
string(REPEAT "p" 53 pad)
set(pad_name "${pad}.jar")

string(REPEAT "long_directory_name_" 4 long_dir)
set(long_names
    "${long_dir}/first_long_library_name_that_the_line_is_cut_inside_of.jar"
    "${long_dir}/second_long_library_name_that_the_line_is_cut_inside.jar"
    "${long_dir}/third_long_library_name_that_the_line_is_cut_inside.jar")

# Each entry as it lies on disk, and as the probe gets it.
set(disk_entries "${pad_name}" "${non_ascii_name}" "lib dir/a b.jar" "p%q.jar"
                 "h#x.jar" ${long_names} "classes")
set(probe_entries "${pad_name}" "${non_ascii_name}" "lib dir\\a b.jar"
                  "..\\${work_name}\\p%q.jar" "h#x.jar" ${long_names} "classes")

set(class_names "")
set(index 0)
foreach(entry IN LISTS disk_entries)
  set(class "Entry${index}")
  list(APPEND class_names "\"${class}\"")
  file(WRITE "${WORK_DIR}/src/${class}.java" "public class ${class} {}\n")
  math(EXPR index "${index} + 1")
endforeach()
list(JOIN class_names ", " class_list)
file(WRITE "${WORK_DIR}/src/Main.java"
"public class Main {
  public static void main(String[] args) throws Exception {
    for (String name : new String[] {${class_list}}) Class.forName(name);
    System.out.println(\"OK\");
  }
}
")

file(GLOB sources "${WORK_DIR}/src/*.java")
execute_process(COMMAND ${utf8_env} "${JAVAC}" -d "${WORK_DIR}/stage" ${sources}
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "javac failed (${status}): ${error}")
endif()

# Every jar holds its one class; the classes directory holds its class and
# Main, which the JVM then also finds through the jar.
set(index 0)
foreach(entry IN LISTS disk_entries)
  set(class_file "Entry${index}.class")
  if(entry STREQUAL "classes")
    file(COPY "${WORK_DIR}/stage/${class_file}" "${WORK_DIR}/stage/Main.class"
         DESTINATION "${WORK_DIR}/classes")
  else()
    get_filename_component(parent "${WORK_DIR}/${entry}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${WORK_DIR}/${entry}"
                            --format=zip "${class_file}"
                    WORKING_DIRECTORY "${WORK_DIR}/stage"
                    RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "packing ${entry} failed (${status}): ${error}")
    endif()
  endif()
  math(EXPR index "${index} + 1")
endforeach()

# The non-ASCII name lies on disk as its UTF-8 bytes.
file(GLOB on_disk RELATIVE "${WORK_DIR}" "${WORK_DIR}/*.jar")
string(HEX "${on_disk}" on_disk_hex)
string(FIND "${on_disk_hex}" "c3bcc3b1c3ad2e6a6172" found)
if(found EQUAL -1)
  message(FATAL_ERROR "no jar named with the UTF-8 bytes c3bc c3b1 c3ad: ${on_disk}")
endif()

# Wine's drive Z: is the host's root.
execute_process(COMMAND ${utf8_env} "${EMULATOR}" "${PROBE}" "Z:${WORK_DIR}"
                        ${probe_entries}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the probe failed (${status}): ${output}${error}")
endif()

# The stored manifest starts after the 30-byte local header and the
# 20-byte name; its Class-Path line is cut after the `%` of "%C3".
file(READ "${WORK_DIR}/cp.jar" manifest_hex OFFSET 50 HEX)
string(HEX "Class-Path: ${pad_name} %\r\n C3%BC%C3%B1%C3%AD.jar lib%20dir/a%20b.jar"
       expected_hex)
string(FIND "${manifest_hex}" "${expected_hex}" found)
if(NOT found EQUAL 46)  # after the 23 bytes of "Manifest-Version: 1.0\r\n"
  message(FATAL_ERROR "the Class-Path line is not cut inside the escape as "
                      "planned (at ${found}): ${manifest_hex}")
endif()

execute_process(COMMAND ${utf8_env} "${JAVA}" -cp "${WORK_DIR}/cp.jar" Main
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT output STREQUAL "OK")
  message(FATAL_ERROR "java did not load every entry through the jar "
                      "(${status}): ${output}${error}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
