# The checks of the launcher images themselves: their imports, subsystem,
# size, machine and reproducible bytes. Included by test/CMakeLists.txt;
# the ARM64 images' tree (cmake/clang-aarch64-w64-mingw32.cmake) has these
# checks alone, as it builds no test program.

# The imports of each launcher: only the kernel and the C runtime, which
# every Windows has; its address-space layout randomisation; its size
# against its budget, which `make size` checks too; its machine, this
# tree's architecture; its subsystem.
foreach(program launcher launcherw)
  add_test(NAME ${program}_imports_only_system_dlls
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
                   -DPROGRAM=$<TARGET_FILE:${program}>
                   -P ${KORVAT_TEST_DIR}/check_imports.cmake)
  add_test(NAME ${program}_keeps_relocations_for_a_random_base
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
                   -DPROGRAM=$<TARGET_FILE:${program}>
                   -P ${KORVAT_TEST_DIR}/check_aslr.cmake)
  string(TOUPPER ${program} upper)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/${program}_size.cmake CONTENT
       "set(PROGRAM [[$<TARGET_FILE:${program}>]])
set(ARCH ${KORVAT_ARCH})
set(BUDGET ${KORVAT_${upper}_SIZE_BUDGET})
include([[${KORVAT_TEST_DIR}/check_size.cmake]])
")
  add_test(NAME ${program}_within_size_budget
           COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/${program}_size.cmake)
  add_test(NAME ${program}_is_built_for_${KORVAT_ARCH}
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}>
                   -DMACHINE=${KORVAT_PE_MACHINE}
                   -P ${KORVAT_TEST_DIR}/check_machine.cmake)
endforeach()
add_test(NAME launcher_is_a_console_program
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
                 -DPROGRAM=$<TARGET_FILE:launcher> -DSUBSYSTEM=Windows\ CUI
                 -P ${KORVAT_TEST_DIR}/check_subsystem.cmake)
add_test(NAME launcherw_is_a_gui_program
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
                 -DPROGRAM=$<TARGET_FILE:launcherw> -DSUBSYSTEM=Windows\ GUI
                 -P ${KORVAT_TEST_DIR}/check_subsystem.cmake)

# Two builds of one commit from two checkouts under different paths give the
# same launcher.exe and launcherw.exe. The second build makes only these,
# with this tree's toolchain file and the cache entries that it needs.
file(RELATIVE_PATH KORVAT_TOOLCHAIN_IN_SOURCE ${PROJECT_SOURCE_DIR} ${CMAKE_TOOLCHAIN_FILE})
add_test(NAME launcher_builds_reproducibly
         COMMAND ${CMAKE_COMMAND}
                 "-DPROGRAMS=$<TARGET_FILE:launcher>$<SEMICOLON>$<TARGET_FILE:launcherw>"
                 -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBINARY_DIR=${PROJECT_BINARY_DIR}
                 -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/second_build
                 -DGENERATOR=${CMAKE_GENERATOR} -DBUILD_TYPE=${CMAKE_BUILD_TYPE} -DJOBS=2
                 -DTOOLCHAIN=${KORVAT_TOOLCHAIN_IN_SOURCE}
                 "-DCACHE_ENTRIES=${KORVAT_TOOLCHAIN_CACHE_ENTRIES}"
                 -P ${KORVAT_TEST_DIR}/check_reproducible.cmake)
set_tests_properties(launcher_builds_reproducibly PROPERTIES PROCESSORS 2 TIMEOUT 900)
