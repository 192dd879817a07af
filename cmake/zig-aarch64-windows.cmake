# Cross-compiles the programs that test the Windows on ARM64 images with
# zig (cmake/zig/toolchain.sh installs it): they need a whole C++ library,
# which the lean runtime of cmake/clang-aarch64-w64-mingw32.cmake lacks.
# The launcher images that this tree's tests start are that tree's, copied
# over the ones built here (KORVAT_LAUNCHERS_FROM).
#   KORVAT_ZIG_BIN  the folder of zig's commands (the Makefile's build/zig/bin)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(KORVAT_ZIG_BIN "" CACHE PATH "The commands that cmake/zig/toolchain.sh writes")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVAT_ZIG_BIN)

set(CMAKE_C_COMPILER ${KORVAT_ZIG_BIN}/cc)
set(CMAKE_CXX_COMPILER ${KORVAT_ZIG_BIN}/c++)
set(CMAKE_AR ${KORVAT_ZIG_BIN}/ar)
set(CMAKE_RANLIB ${KORVAT_ZIG_BIN}/ranlib)
set(CMAKE_RC_COMPILER llvm-windres-14)
set(CMAKE_RC_FLAGS_INIT --target=aarch64-w64-mingw32)
set(CMAKE_OBJDUMP llvm-objdump-14)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
