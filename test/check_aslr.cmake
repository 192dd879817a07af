# Fails unless PROGRAM can be loaded at a random address: its header asks
# for it (DYNAMIC_BASE; HIGH_ENTROPY_VA, the whole 64-bit range, on a
# PE32+ image) with data that is not executable (NX_COMPAT), and it keeps a
# base-relocation directory with at least one fixup. When ld finds no
# absolute address to relocate it writes no .reloc but still sets
# DYNAMIC_BASE, and Windows then loads the image at its preferred base: a
# change that removed the last relocation would lose ASLR without a word.
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${PROGRAM}")
endif()
set(flags DYNAMIC_BASE NX_COMPAT)
if(dump MATCHES "\nMagic[ \t]+020b")
  list(APPEND flags HIGH_ENTROPY_VA)
endif()
if(NOT dump MATCHES "\nDllCharacteristics[ \t]+[0-9a-fA-F]+\n((\t+[A-Z_]+\n)*)")
  message(FATAL_ERROR "no DllCharacteristics in ${PROGRAM}")
endif()
set(characteristics "${CMAKE_MATCH_1}")
foreach(flag IN LISTS flags)
  if(NOT characteristics MATCHES "\t${flag}\n")
    message(FATAL_ERROR "${PROGRAM} does not set ${flag}")
  endif()
endforeach()
set(directory_size 0)
if(dump MATCHES "\nEntry 5 [0-9a-fA-F]+ ([0-9a-fA-F]+) Base Relocation Directory")
  math(EXPR directory_size "0x${CMAKE_MATCH_1}")
endif()
if(directory_size EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} has no base-relocation directory: Windows would not move it")
endif()
# GNU objdump lists the directory's blocks; LLVM's (the ARM64 images) does
# not, and there a directory larger than one block's 8-byte header holds a
# fixup.
if(dump MATCHES "Number of fixups")
  if(NOT dump MATCHES "Number of fixups [1-9]")
    message(FATAL_ERROR "${PROGRAM}'s base-relocation directory holds no fixup")
  endif()
elseif(directory_size LESS_EQUAL 8)
  message(FATAL_ERROR "${PROGRAM}'s base-relocation directory holds no fixup")
endif()
message(STATUS "${PROGRAM}: ${flags}, relocations kept")
