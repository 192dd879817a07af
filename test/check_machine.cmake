# Fails unless the PE header of PROGRAM names the machine MACHINE (0x8664
# x64, 0x14C x86, 0xAA64 ARM64). Read from the file itself: the header
# starts at the offset kept at 0x3C, and its machine field follows the
# four bytes "PE\0\0", little-endian.
file(READ "${PROGRAM}" dos HEX OFFSET 60 LIMIT 4)
string(REGEX REPLACE "^(..)(..)(..)(..)$" "0x\\4\\3\\2\\1" header "${dos}")
math(EXPR header "${header}")
file(READ "${PROGRAM}" signature HEX OFFSET ${header} LIMIT 6)
if(NOT signature MATCHES "^50450000(..)(..)$")
  message(FATAL_ERROR "${PROGRAM} has no PE header")
endif()
math(EXPR machine "0x${CMAKE_MATCH_2}${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR expected "${MACHINE}" OUTPUT_FORMAT HEXADECIMAL)
message(STATUS "machine ${machine}")
if(NOT machine EQUAL expected)
  message(FATAL_ERROR "${PROGRAM} is for the machine ${machine}, not ${expected}")
endif()
