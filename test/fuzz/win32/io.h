// A stand-in for the C runtime's <io.h> (see windows.h beside it): the
// descriptor calls that the launcher's units make. Descriptors 1 and 2 are
// standard output and standard error, whose bytes the stand-in keeps.
#ifndef KORVAT_TEST_FUZZ_WIN32_IO_H_
#define KORVAT_TEST_FUZZ_WIN32_IO_H_

#include <cstdint>

intptr_t _get_osfhandle(int descriptor);
int _write(int descriptor, const void* bytes, unsigned int count);

#endif  // KORVAT_TEST_FUZZ_WIN32_IO_H_
