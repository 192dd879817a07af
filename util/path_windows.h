// Conversion of the paths that reach the launcher (launch info, manifest,
// environment, command line) into one canonical Windows form: backslashes
// only, no empty, "." or ".." segments, drive-absolute when rooted. Network,
// drive-relative and Unix-style paths are refused with a short narrow text.
// Nothing here touches the file system except by reading the current
// directory (process-wide state); no operation checks that a path exists.
#ifndef TESSEL_UTIL_PATH_WINDOWS_H_
#define TESSEL_UTIL_PATH_WINDOWS_H_

#include <string>
#include <utility>

#include "native/windows/text.h"

namespace tessel_util {

// `path` as a normalised Windows path: "NUL" for the null device, prefixed
// paths unchanged, a path rooted at "\" put on the current directory's drive
// (or on its network share, as "\\?\UNC\server\share\..."), relative paths
// kept relative. A result is in the form it gives, so converting it again
// gives it unchanged, and of the input's kind: a relative path whose "." and
// ".." segments leave a drive ("a\..\c:x") or the null device's name
// ("nul\") in front is refused. On refusal returns false, leaves `result`
// untouched and writes the reason to `error` when given.
bool AsWindowsPath(const std::wstring& path, std::wstring* result,
                   std::string* error = nullptr);

// AsWindowsPath, then made absolute and given the "\\?\" prefix so that
// file-system calls take it at any length. A relative path is joined to the
// current directory before "." and ".." are resolved, so ".." climbs from
// there (never above its drive or share). The empty path stays empty and the
// null device stays "NUL".
bool AsExtendedLengthWindowsPath(const std::wstring& path, std::wstring* result,
                                 std::string* error = nullptr);
bool AsExtendedLengthWindowsPath(const wchar_t* path, std::wstring* result,
                                 std::string* error = nullptr);

// Drops a namespace prefix, turns every separator into one backslash and
// resolves "." and ".." (".." never climbs above a drive or the start of a
// relative path). Letter case is kept. A path starting with "/" is a
// programming error and ends the process with exit code 36.
std::wstring NormalizeWindowsPath(std::wstring path);

// Rooted: begins with a separator, "X:" and a separator, or a namespace
// prefix followed by "X:" and a separator.
bool IsAbsoluteWindowsPath(const std::wstring& path);
// Fully qualified, as Windows names it: "X:" and a separator, or two
// separators (a network path or a namespace prefix); not a path rooted on
// the current drive.
bool IsFullyQualifiedWindowsPath(const std::wstring& path);
// Only a root itself: "\", "/", "X:\", "X:/", or a prefix followed by "X:\".
bool IsRootWindowsPath(const std::wstring& path);

// "/dev/null" exactly, or "NUL" in any letter case; false for nullptr.
bool IsNullDevicePath(const wchar_t* path);
// Begins with "\\?\", "\\.\" or "\??\".
using korvat::native::HasNamespacePrefix;
// An alphabetic character followed by a colon.
bool StartsWithDriveLetter(const wchar_t* path);

// The drive letter of the current directory, lower case.
char CurrentDriveLetter();

// (parent, last component). The parent of a top-level entry keeps the
// root's separator: "C:\foo" gives ("C:\", "foo").
std::pair<std::wstring, std::wstring> SplitWindowsPath(const std::wstring& path);

}  // namespace tessel_util

#endif  // TESSEL_UTIL_PATH_WINDOWS_H_
