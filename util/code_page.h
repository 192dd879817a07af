// Wide (UTF-16) text in a Windows code page, as a program that reads its
// command line or a file narrow takes it (the ANSI code page, for the Java
// launcher java.exe), and that text read back.
#ifndef TESSEL_UTIL_CODE_PAGE_H_
#define TESSEL_UTIL_CODE_PAGE_H_

#include <windows.h>

#include <string>
#include <string_view>

namespace tessel_util {

// `text` in `code_page` (CP_ACP: the system's ANSI code page) into
// `*bytes`, every character that the code page cannot hold exactly, with
// no "best fit" stand-in, as "?". True when none had to be.
bool ToCodePage(std::wstring_view text, UINT code_page, std::string* bytes);

// Whether `code_page` holds every character of `text` exactly.
bool HeldInCodePage(std::wstring_view text, UINT code_page);

// `text` as a program receives it that turns it into `code_page` and back:
// the characters the code page holds stay, every other one becomes "?".
std::wstring ThroughCodePage(std::wstring_view text, UINT code_page);

}  // namespace tessel_util

#endif  // TESSEL_UTIL_CODE_PAGE_H_
