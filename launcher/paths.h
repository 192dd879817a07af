// The launcher's path rules, pure text: splitting a path into directory and
// last component, the ".exe" extension of its own path, joining,
// normalised paths for comparison, volumes, and relative paths between
// normalised paths.
#ifndef KORVAT_LAUNCHER_PATHS_H_
#define KORVAT_LAUNCHER_PATHS_H_

#include <string>
#include <string_view>

#include "launcher/launcher_error.h"

namespace korvat::launcher {

// `directory` + "\\" + `name`; a root such as "Y:\\" keeps its one
// separator.
std::wstring JoinPath(const std::wstring& directory, std::wstring_view name);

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

// `path` made absolute against the current directory and normalised, in its
// own letter case: "X:\..." on a drive. A namespace prefix before a drive is
// dropped, so that both spellings of one path read alike; any other
// prefixed path ("\\?\UNC\server\share\...", a volume) is kept as given.
// False, with the reason in `*error`, when the path is refused: among them
// a network path not in the prefixed form, and so a relative path while the
// current directory is on a share.
bool AbsoluteNormalPath(const std::wstring& path, std::wstring* result,
                        std::string* error);

// AbsoluteNormalPath of `path`, or the end of the process with `failure`,
// the path and the reason (ExitWithPathFailure).
std::wstring AbsoluteNormalPathOrExit(const std::wstring& path,
                                      MessagePiece failure);

// The volume a normalised path lies on: "X:" for a drive, the "server\share"
// of a network path (in the "\\server\share" or "\\?\UNC\" form), after any
// namespace prefix; empty for a relative path.
std::wstring_view VolumeOf(const std::wstring& path);

// Whether `a` and `b` are the same text but for the case of ASCII letters,
// as Windows compares names.
bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b);

// Whether two normalised paths lie on one volume: drive letters and share
// names compared without regard to ASCII letter case, as Windows does.
bool OnSameVolume(const std::wstring& a, const std::wstring& b);

// `path` as seen from the directory `base`, both normalised (backslashes
// only, either spelling of a volume). Components compare without regard to
// ASCII letter case, as Windows names do; the result keeps `path`'s own
// case. An ancestor of `base` gives a result ending in "..\"; `base`
// itself gives the empty text. Prints a launcher error and returns false
// when one path is absolute and the other not, or when they lie on
// different volumes.
bool ComputeRelativePath(const std::wstring& path, const std::wstring& base,
                         std::wstring* result);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_PATHS_H_
