# The linker script of the launcher images: GNU ld's own default script
# for the target, with the import tables moved from a section of their
# own into .rdata, where Microsoft's linker keeps them too. Each section
# of an image is padded to a 512-byte block of the file, so one section
# fewer is up to 511 bytes less in every copy of a launcher.
#
# The import directory is found by the symbols .idata$2 and .idata$4, and
# the import address table by .idata$5 and .idata$6: ld looks them up when
# it fills in the header's data directories, as image-relative addresses;
# without them it would look for a section named .idata. The loader makes
# the import address table writable while it binds it, wherever it is.
#
#   korvat_imports_in_rdata_script(PATH RESULT)  writes the script to PATH
#       and sets RESULT to PATH; leaves RESULT empty when this linker's
#       default script does not have the expected shape
function(korvat_imports_in_rdata_script path result)
  set(${result} "" PARENT_SCOPE)
  execute_process(COMMAND ${CMAKE_LINKER} --verbose
                  OUTPUT_VARIABLE verbose RESULT_VARIABLE failed)
  string(FIND "${verbose}" "==================================================" open)
  if(failed OR open EQUAL -1)
    return()
  endif()
  string(REGEX MATCH "==================================================\n(.*)\n==================================================" ignored "${verbose}")
  set(script "${CMAKE_MATCH_1}")
  string(REGEX MATCH "  \\.idata BLOCK\\(__section_alignment__\\) :\n  {\n([^}]*)\n  }\n" idata "${script}")
  set(imports "${CMAKE_MATCH_1}")
  # After the read-only data, ahead of the run-time pseudo-relocations,
  # whose list ends the section.
  string(REGEX MATCH "\n[ \t]*\\*\\(SORT\\(\\.rdata\\$\\*\\)\\)\n" rdata_end "${script}")
  if(idata STREQUAL "" OR rdata_end STREQUAL "")
    message(WARNING "ld's default script has another shape; the import tables keep their own section")
    return()
  endif()
  foreach(part 2 4 6)
    string(REPLACE "    KEEP (SORT(*)(.idata$${part}))"
                   "    \".idata$${part}\" = . - __image_base__;\n    KEEP (SORT(*)(.idata$${part}))"
                   imports "${imports}")
  endforeach()
  string(REPLACE "    __IAT_start__ = .;"
                 "    __IAT_start__ = .;\n    \".idata$5\" = . - __image_base__;"
                 imports "${imports}")
  string(REPLACE "${idata}" "" script "${script}")
  string(REPLACE "${rdata_end}" "${rdata_end}    . = ALIGN(8);\n${imports}\n" script "${script}")
  file(WRITE ${path} "${script}\n")
  set(${result} ${path} PARENT_SCOPE)
endfunction()
