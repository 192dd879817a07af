# Cross-compiles 32-bit x86 Windows console programs with Debian's MinGW-w64
# (posix thread model, which GoogleTest needs) and runs them under 32-bit
# Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TOOLCHAIN_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)
set(CMAKE_OBJDUMP ${TOOLCHAIN_PREFIX}-objdump)
set(CMAKE_STRIP ${TOOLCHAIN_PREFIX}-strip)
# The manifest's line walker takes 16 bytes at a time with SSE2, which
# every x86 processor that runs Windows 8 or later has.
set(CMAKE_CXX_FLAGS_INIT -msse2)
# The programs other than the launcher images link the ordinary code that
# the objects carry beside their link-time code: through the linker plugin,
# ld 2.40 for i686 takes the two copies of an inline function from the
# plugin's symbols and the test's object as multiple definitions. The
# launcher images, optimised at link time, take the plugin back
# (cmake/architecture.cmake).
set(CMAKE_EXE_LINKER_FLAGS_INIT -fno-use-linker-plugin)

set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
