# Fails unless the host's JVM loads classes through the classpath jars that
# stamped launchers wrote when started as users start them: javac compiles
# a kit of classes (Main, which loads the classes named by its arguments,
# and K0 to K5), TESTS (run through EMULATOR) runs its JvmClasspathJar cases
# with the kit, each noting a kept jar and the classes it must reach in
# checks.txt, and `java -cp JAR Main CLASS...` must print OK for each.
# Skipped, with a line that says so, when the host has no JDK.
find_program(JAVA java)
find_program(JAVAC javac)
find_program(JAR jar)
if(NOT JAVA OR NOT JAVAC OR NOT JAR)
  message("SKIPPED: no java, javac or jar on this host; "
          "install default-jdk-headless to run this test")
  return()
endif()

# Java and Wine both turn file names into bytes by the locale's character
# set; UTF-8 for both, whatever the test runs under.
set(utf8_env "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/src" "${WORK_DIR}/stage" "${WORK_DIR}/classes"
                    "${WORK_DIR}/root")
file(WRITE "${WORK_DIR}/src/Main.java"
"public class Main {
  public static void main(String[] args) throws Exception {
    for (String name : args) Class.forName(name);
    System.out.println(\"OK\");
  }
}
")
foreach(i RANGE 5)
  file(WRITE "${WORK_DIR}/src/K${i}.java" "public class K${i} {}\n")
endforeach()
file(GLOB sources "${WORK_DIR}/src/*.java")
execute_process(COMMAND "${JAVAC}" -d "${WORK_DIR}/stage" ${sources}
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "javac failed (${status}): ${error}")
endif()
function(pack jar class)
  execute_process(COMMAND "${JAR}" cf "${WORK_DIR}/${jar}" "${class}.class"
                  WORKING_DIRECTORY "${WORK_DIR}/stage"
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "packing ${jar} failed (${status}): ${error}")
  endif()
endfunction()
pack(main.jar Main)
foreach(i RANGE 4)
  pack(k${i}.jar K${i})
endforeach()
file(COPY "${WORK_DIR}/stage/Main.class" "${WORK_DIR}/stage/K5.class"
     DESTINATION "${WORK_DIR}/classes")

# A drive letter for the folder "root", so that a launcher stands in the
# root of a drive.
set(drive_link "${WINE_PREFIX}/dosdevices/y:")
file(REMOVE "${drive_link}")
file(CREATE_LINK "${WORK_DIR}/root" "${drive_link}" SYMBOLIC)

# Wine's drive Z: is the host's root.
string(REPLACE "/" "\\" kit "Z:${WORK_DIR}")
execute_process(COMMAND ${utf8_env} KORVAT_JVM_KIT=${kit} KORVAT_JVM_KIT_DRIVE=Y:
                        "${EMULATOR}" "${TESTS}" --gtest_filter=JvmClasspathJar.*
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
file(REMOVE "${drive_link}")
if(NOT status EQUAL 0 OR NOT output MATCHES "PASSED")
  message(FATAL_ERROR "the launcher runs failed (${status}): ${output}${error}")
endif()

file(STRINGS "${WORK_DIR}/checks.txt" checks ENCODING UTF-8)
list(LENGTH checks count)
if(NOT count EQUAL 9)
  message(FATAL_ERROR "expected 9 jars to check, the runs noted ${count}: ${checks}")
endif()
foreach(check IN LISTS checks)
  string(REPLACE "\t" ";" fields "${check}")
  list(GET fields 0 jar)
  list(GET fields 1 classes)
  separate_arguments(classes)
  execute_process(COMMAND ${utf8_env} "${JAVA}" -cp "${jar}" Main ${classes}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT output STREQUAL "OK")
    message(FATAL_ERROR "java did not load ${classes} through ${jar} "
                        "(${status}): ${output}${error}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
