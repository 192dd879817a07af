// A stand-in for <winioctl.h> (see windows.h beside it): the two reparse
// point controls, with the values of the Windows SDK.
#ifndef KORVAT_TEST_FUZZ_WIN32_WINIOCTL_H_
#define KORVAT_TEST_FUZZ_WIN32_WINIOCTL_H_

#include <windows.h>

#define FSCTL_SET_REPARSE_POINT 0x000900A4u
#define FSCTL_GET_REPARSE_POINT 0x000900A8u

#endif  // KORVAT_TEST_FUZZ_WIN32_WINIOCTL_H_
