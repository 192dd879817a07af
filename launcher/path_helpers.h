// The launcher's path and file helpers over wide strings: file-system
// queries and deletions that make the path absolute and long-path safe
// first, whether two paths name one file, splitting a path into directory
// and last component, the ".exe" extension of its own path, and normalised
// paths for comparison and for relative paths between them.
#ifndef KORVAT_LAUNCHER_PATH_HELPERS_H_
#define KORVAT_LAUNCHER_PATH_HELPERS_H_

#include <string>

namespace korvat::launcher {

// `path` made absolute against the current directory, with the "\\?\"
// prefix; "NUL" for the null device, empty for empty. Ends the process with
// a launcher error when the path cannot be converted (network,
// drive-relative or Unix-style paths).
std::wstring AbsoluteWindowsPathOrExit(const wchar_t* path);

// Each makes one Windows call with AbsoluteWindowsPathOrExit(path), so an
// unconvertible path ends the process even for a mere existence test.
// The removals leave the reason of a failure in the thread's last error.
bool RemoveEmptyDirectoryOrExit(const wchar_t* path);
bool DeleteFileAtPathOrExit(const wchar_t* path);
bool IsExistingDirectoryOrExit(const wchar_t* path);
// True for any existing entry that is not a directory.
bool IsExistingFileOrExit(const wchar_t* path);

// The final path of the existing directory `directory` (its junctions and
// links resolved, no namespace prefix), as the system reports it. False
// when it cannot be opened or has no such path.
bool FinalDirectoryPath(const std::wstring& directory, std::wstring* final_path);

// Whether `a` and `b` name one existing file, however each is spelled: the
// same volume and file index. False when either cannot be made absolute or
// opened; never ends the process.
bool NameTheSameFile(const std::wstring& a, const std::wstring& b);

// The part after / before the last backslash or forward slash; the whole
// path when it has neither.
std::wstring ExtractBasename(const std::wstring& path);
std::wstring ExtractDirname(const std::wstring& path);

// The path without a final ".exe" (exact, lower case), else unchanged.
std::wstring StripExeExtension(const std::wstring& path);
// The path with exactly one final ".exe": `x` and `x.exe` give `x.exe`,
// `X.EXE` gives `X.EXE.exe`.
std::wstring EnsureExeExtension(const std::wstring& path);

// The normalised Windows path with A to Z lowered; neither made absolute nor
// prefixed. Prints a launcher error and returns false when the path is
// refused.
bool NormalizeAndLowercasePath(const std::wstring& path, std::wstring* result);

// `path` as seen from the directory `base`, both in the form that
// NormalizeAndLowercasePath gives (backslashes only). An ancestor of `base`
// gives a result ending in "..\". Prints a launcher error and returns false
// when one path is absolute and the other not, or when they lie on
// different drives.
bool ComputeRelativePath(const std::wstring& path, const std::wstring& base,
                         std::wstring* result);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_PATH_HELPERS_H_
