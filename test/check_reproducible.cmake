# Fails unless a second build of the launchers, from a copy of the sources
# under another path and in another build tree, gives each of PROGRAMS byte
# for byte, and unless neither build's paths appear in them (as narrow or
# UTF-16 text).
#   PROGRAMS                the images, each named as its target
#   SOURCE_DIR, BINARY_DIR  the sources and the build tree of PROGRAMS
#   WORK_DIR                receives the copy and its build tree
#   GENERATOR, BUILD_TYPE, JOBS  how the second tree is built
#   TOOLCHAIN               the toolchain file, relative to the sources
#   CACHE_ENTRIES           more -D entries for the second tree, if any
file(REMOVE_RECURSE "${WORK_DIR}")
set(copy "${WORK_DIR}/second-checkout-of-the-sources")
set(tree "${WORK_DIR}/second-build-tree")
file(MAKE_DIRECTORY "${copy}")

# The checkout without its version-control data and without any build tree
# that lies inside it.
file(GLOB entries LIST_DIRECTORIES true "${SOURCE_DIR}/*")
foreach(entry IN LISTS entries)
  get_filename_component(name "${entry}" NAME)
  string(FIND "${BINARY_DIR}/" "${entry}/" inside)
  if(NOT name MATCHES "^\\." AND NOT inside EQUAL 0)
    file(COPY "${entry}" DESTINATION "${copy}")
  endif()
endforeach()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${copy}" -B "${tree}" -G "${GENERATOR}"
          -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
          -DCMAKE_TOOLCHAIN_FILE=${copy}/${TOOLCHAIN} ${CACHE_ENTRIES}
          -DKORVAT_TESTS=OFF -DKORVAT_OUTPUT_DIR=${tree}/bin
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the second tree failed:\n${output}")
endif()
set(targets)
foreach(program IN LISTS PROGRAMS)
  get_filename_component(target "${program}" NAME_WE)
  list(APPEND targets ${target})
endforeach()
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${tree}" --target ${targets} -j ${JOBS}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the second tree failed:\n${output}")
endif()

foreach(program IN LISTS PROGRAMS)
  get_filename_component(name "${program}" NAME)
  set(second "${tree}/bin/${name}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${program}" "${second}"
                  RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "two builds of the same sources differ: ${program}, ${second}")
  endif()

  foreach(encoding UTF-8 UTF-16LE)
    file(STRINGS "${program}" texts ENCODING ${encoding})
    foreach(path IN ITEMS "${SOURCE_DIR}" "${BINARY_DIR}" "${copy}" "${tree}")
      foreach(text IN LISTS texts)
        string(FIND "${text}" "${path}" at)
        if(NOT at EQUAL -1)
          message(FATAL_ERROR "${program} holds the build path ${path} (${encoding}): ${text}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
