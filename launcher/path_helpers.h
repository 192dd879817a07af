// The launcher's path and file helpers over wide strings: the ".exe"
// extension of its own path, splitting paths, and the file-system queries
// that make a path absolute and long-path safe first.
#ifndef KORVAT_LAUNCHER_PATH_HELPERS_H_
#define KORVAT_LAUNCHER_PATH_HELPERS_H_

#include <string>

namespace korvat::launcher {

// The path without a final ".exe" (exact, lower case), else unchanged.
std::wstring StripExeExtension(const std::wstring& path);
// The path with exactly one final ".exe": `x` and `x.exe` give `x.exe`,
// `X.EXE` gives `X.EXE.exe`.
std::wstring EnsureExeExtension(const std::wstring& path);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_PATH_HELPERS_H_
