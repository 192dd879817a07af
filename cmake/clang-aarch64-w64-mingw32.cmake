# Cross-compiles Windows on ARM64 console programs with Debian's clang and
# lld against the runtime that cmake/arm64_runtime.sh builds (Debian has no
# ARM64 MinGW-w64 GCC), and runs them under ARM64 Wine in qemu-user.
#   KORVAT_ARM64_RUNTIME  that runtime's folder (the Makefile's
#                         build/arm64-runtime)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(KORVAT_ARM64_RUNTIME "" CACHE PATH "The ARM64 runtime that cmake/arm64_runtime.sh builds")
# Passed on to the compiler checks' own projects,
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVAT_ARM64_RUNTIME)
# and to the second build of the reproducibility check.
set(KORVAT_TOOLCHAIN_CACHE_ENTRIES -DKORVAT_ARM64_RUNTIME=${KORVAT_ARM64_RUNTIME})

set(TOOLCHAIN_TARGET aarch64-w64-mingw32)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${TOOLCHAIN_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${TOOLCHAIN_TARGET})
set(CMAKE_SYSROOT ${KORVAT_ARM64_RUNTIME})
set(CMAKE_RC_COMPILER llvm-windres-14)
set(CMAKE_RC_FLAGS_INIT --target=${TOOLCHAIN_TARGET})
set(CMAKE_OBJDUMP llvm-objdump-14)
set(CMAKE_AR llvm-ar-14)
set(CMAKE_RANLIB llvm-ranlib-14)
set(CMAKE_STRIP llvm-strip-14)

# The C++ library's headers: those of Debian's x86_64 MinGW-w64 g++, whose
# target folder holds nothing that differs for ARM64 with exceptions and
# run-time type information off.
set(KORVAT_CXX_HEADERS /usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++)
set(CMAKE_CXX_FLAGS_INIT
    "-nostdinc++ -isystem ${KORVAT_CXX_HEADERS} -isystem ${KORVAT_CXX_HEADERS}/x86_64-w64-mingw32")
# The C++ headers' options reach the link too, where clang would warn.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -Wno-unused-command-line-argument")

set(CMAKE_FIND_ROOT_PATH ${KORVAT_ARM64_RUNTIME})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
