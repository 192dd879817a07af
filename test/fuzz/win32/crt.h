// The Microsoft C runtime's wide-text extras that the launcher's units call
// without a header of their own (on Windows <stdio.h> and <wchar.h> declare
// them). The fuzz build includes this file ahead of every unit.
#ifndef KORVAT_TEST_FUZZ_WIN32_CRT_H_
#define KORVAT_TEST_FUZZ_WIN32_CRT_H_

#include <cstddef>
#include <cstdio>

// Compares at most `count` characters, A to Z folded to a to z, stopping
// at the first difference or NUL.
int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t count);

// Opens the file whose name is the UTF-16 text `name` (as UTF-8 on Linux).
std::FILE* _wfopen(const wchar_t* name, const wchar_t* mode);

#endif  // KORVAT_TEST_FUZZ_WIN32_CRT_H_
