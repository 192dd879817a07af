# What differs between the three Windows architectures that the launcher is
# built for, decided once from the toolchain file's processor:
#   KORVAT_ARCH          x64, x86 or arm64 (the folder of the x86 and ARM64
#                        images under bin/ when installed)
#   KORVAT_PE_MACHINE    the machine field of their PE headers
#   KORVAT_ENTRY_SYMBOL  the launcher's entry point as the linker names it:
#                        32-bit x86 C names carry a leading underscore
#   KORVAT_WINEARCH      the Wine prefix's architecture, where not the default
# Nothing for a tree of the host's tools.
if(NOT WIN32)
  return()
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(KORVAT_ARCH x64)
  set(KORVAT_PE_MACHINE 0x8664)
  set(KORVAT_ENTRY_SYMBOL LauncherEntryPoint)
  set(KORVAT_WINEARCH "")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
  set(KORVAT_ARCH x86)
  set(KORVAT_PE_MACHINE 0x14C)
  set(KORVAT_ENTRY_SYMBOL _LauncherEntryPoint)
  set(KORVAT_WINEARCH win32)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|ARM64|arm64)$")
  set(KORVAT_ARCH arm64)
  set(KORVAT_PE_MACHINE 0xAA64)
  set(KORVAT_ENTRY_SYMBOL LauncherEntryPoint)
  set(KORVAT_WINEARCH "")
else()
  message(FATAL_ERROR "No launcher for the processor ${CMAKE_SYSTEM_PROCESSOR}")
endif()

# A Wine of another architecture (its bin/ folder, cmake/foreign_wine.sh)
# for this tree's tests; empty: the host's Wine.
set(KORVAT_WINE_BIN "" CACHE PATH "The bin/ folder of the Wine that runs this tree's programs")

# How a launcher image links, beyond what every image shares:
#   KORVAT_ARCH_LAUNCHER_LINK  the entry point, given by name; the link fails
#       when no object defines it (GNU ld would only warn, and make an image
#       that cannot start; lld refuses by itself)
set(KORVAT_ARCH_LAUNCHER_LINK -Wl,-e,${KORVAT_ENTRY_SYMBOL})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND KORVAT_ARCH_LAUNCHER_LINK -Wl,--require-defined,${KORVAT_ENTRY_SYMBOL})
endif()
# The 32-bit x86 toolchain turns the linker plugin off for every program
# (cmake/mingw-w64-i686.cmake); the launcher images link through it.
if(KORVAT_ARCH STREQUAL x86 AND KORVAT_LAUNCHER_LTO)
  list(APPEND KORVAT_ARCH_LAUNCHER_LINK -fuse-linker-plugin)
endif()
# The ARM64 images, with clang and lld: the launcher's code optimised as one
# at link time (some 8 KB less in each image), and the unwind table, which
# holds compiler-rt's __chkstk alone, kept in .rdata rather than in a
# 512-byte block of the file of its own. The tree whose images are copied
# in builds its launchers as it can.
if(KORVAT_ARCH STREQUAL arm64 AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"
   AND NOT KORVAT_LAUNCHERS_FROM)
  list(APPEND KORVAT_SIZE_FLAGS -flto)
  list(APPEND KORVAT_ARCH_LAUNCHER_LINK -flto -Wl,-Xlink=/merge:.pdata=.rdata)
endif()
