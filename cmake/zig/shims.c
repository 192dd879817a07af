// What the MinGW-w64 of zig 0.11 lacks for ARM64: its msvcrt import
// library has no _getpid.
#include <windows.h>

int _getpid(void) { return (int)GetCurrentProcessId(); }
