#include "util/path_windows.h"

#include <cwchar>
#include <cwctype>
#include <string_view>
#include <vector>

#include "native/windows/text.h"
#include "util/file_windows.h"
#include "util/logging.h"
#include "util/strings.h"

namespace tessel_util {
namespace {

using korvat::native::kNamespacePrefixLength;

constexpr std::wstring_view kCurrentSegment = L".";
constexpr std::wstring_view kParentSegment = L"..";
constexpr wchar_t kExtendedLengthPrefix[] = L"\\\\?\\";
constexpr wchar_t kShareNamespace[] = L"\\\\?\\UNC\\";
constexpr wchar_t kNullDevice[] = L"NUL";
constexpr char kNoRoot[] = "the current directory is on no drive or network share";

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Rooted-path test shared by IsAbsoluteWindowsPath (loose: the path may go
// on after the root) and IsRootWindowsPath (exact: it is the root itself).
bool IsRooted(const std::wstring& path, bool exact) {
  const size_t n = path.size();
  auto long_enough = [n, exact](size_t length) {
    return exact ? n == length : n >= length;
  };
  const wchar_t* text = path.c_str();
  if (long_enough(1) && IsSeparator(text[0])) return true;
  if (long_enough(3) && StartsWithDriveLetter(text) && IsSeparator(text[2])) {
    return true;
  }
  return long_enough(7) && HasNamespacePrefix(text) &&
         StartsWithDriveLetter(text + kNamespacePrefixLength) &&
         IsSeparator(text[6]);
}

bool BeginsWithDriveSpecifier(std::wstring_view segment) {
  return segment.size() >= 2 && std::iswalpha(segment[0]) && segment[1] == L':';
}

// The segments of `text` up to its first NUL with "." and ".." resolved.
std::vector<std::wstring_view> ResolvedSegments(std::wstring_view text) {
  std::vector<std::wstring_view> kept;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    if (i == start) break;
    const std::wstring_view segment = text.substr(start, i - start);
    if (segment == kCurrentSegment) continue;
    if (segment == kParentSegment) {
      // ".." stops at the drive of an absolute path and at the start of a
      // relative one.
      if (!kept.empty() && !BeginsWithDriveSpecifier(kept.back())) kept.pop_back();
      continue;
    }
    kept.push_back(segment);
  }
  return kept;
}

// The current directory as the root that "\" and ".." stop at, and the
// directories below that root (empty, or starting with a separator). The
// root is a drive ("c:") or a network share in the form every result on it
// takes ("\\?\UNC\server\share": the drive-letter rules cannot express
// it). False for a current directory on neither.
bool SplitCurrentDirectory(std::wstring* root, std::wstring* below) {
  const std::wstring cwd = LowercaseCurrentDirectoryW();
  std::wstring_view text(cwd);
  const bool prefixed = HasNamespacePrefix(cwd.c_str());
  if (prefixed) text.remove_prefix(kNamespacePrefixLength);
  if (text.size() >= 2 && StartsWithDriveLetter(text.data()) &&
      (text.size() == 2 || IsSeparator(text[2]))) {
    *root = std::wstring(text.substr(0, 2));
    *below = std::wstring(text.substr(2));
    return true;
  }
  // A share: "\\server\share..." or, prefixed, "UNC\server\share...".
  if (prefixed) {
    if (text.size() < 4 || text.substr(0, 3) != L"unc" || !IsSeparator(text[3])) {
      return false;
    }
    text.remove_prefix(4);
  } else {
    if (text.size() < 2 || !IsSeparator(text[0]) || !IsSeparator(text[1])) {
      return false;
    }
    text.remove_prefix(2);
  }
  const size_t server_end = text.find_first_of(L"\\/");
  if (server_end == 0 || server_end == std::wstring_view::npos) return false;
  size_t share_end = text.find_first_of(L"\\/", server_end + 1);
  if (share_end == std::wstring_view::npos) share_end = text.size();
  if (share_end == server_end + 1) return false;
  *root = kShareNamespace;
  *root += text.substr(0, server_end);
  *root += L'\\';
  *root += text.substr(server_end + 1, share_end - server_end - 1);
  *below = std::wstring(text.substr(share_end));
  return true;
}

// `root` (from SplitCurrentDirectory) followed by `path` (which is rooted,
// or joined to the directories below the root) with "." and ".." resolved.
std::wstring OnRoot(const std::wstring& root, const std::wstring& path) {
  if (StartsWithDriveLetter(root.c_str())) return NormalizeWindowsPath(root + path);
  // Led by a backslash, which the normalisation drops, so that it never
  // meets a path that begins with "/".
  return root + L'\\' + NormalizeWindowsPath(L'\\' + path);
}

}  // namespace

bool IsNullDevicePath(const wchar_t* path) {
  if (path == nullptr) return false;
  if (std::wcscmp(path, L"/dev/null") == 0) return true;
  // _wcsnicmp stops at the first difference, so path[3] is read only when
  // the first three characters are there.
  return _wcsnicmp(path, kNullDevice, 3) == 0 && path[3] == L'\0';
}

bool StartsWithDriveLetter(const wchar_t* path) {
  return std::iswalpha(path[0]) && path[1] == L':';
}

bool IsAbsoluteWindowsPath(const std::wstring& path) {
  return IsRooted(path, /*exact=*/false);
}

bool IsRootWindowsPath(const std::wstring& path) {
  return IsRooted(path, /*exact=*/true);
}

char CurrentDriveLetter() {
  const std::wstring cwd = LowercaseCurrentDirectoryW();
  wchar_t letter =
      HasNamespacePrefix(cwd.c_str()) ? cwd[kNamespacePrefixLength] : cwd[0];
  return static_cast<char>(korvat::native::AsciiLower(letter));
}

std::wstring NormalizeWindowsPath(std::wstring path) {
  if (path.empty()) return path;
  if (path[0] == L'/') {
    LogFatal(kFileSystemFatalExitCode,
             "NormalizeWindowsPath(" + ToNarrowStringOrExit(path) +
                 "): expected a Windows path");
  }
  std::wstring_view text(path.c_str());
  if (text.size() >= kNamespacePrefixLength && HasNamespacePrefix(path.c_str())) {
    text.remove_prefix(kNamespacePrefixLength);
  }
  const std::vector<std::wstring_view> segments = ResolvedSegments(text);
  // A bare drive keeps its backslash: "c:" alone would mean the drive's
  // current directory, not its root.
  if (segments.size() == 1 && segments[0].size() == 2 &&
      BeginsWithDriveSpecifier(segments[0])) {
    return std::wstring(segments[0]) + L'\\';
  }
  std::wstring result;
  for (const std::wstring_view segment : segments) {
    if (!result.empty()) result += L'\\';
    result += segment;
  }
  return result;
}

bool AsWindowsPath(const std::wstring& path, std::wstring* result,
                   std::string* error) {
  auto refuse = [error](const char* reason) {
    if (error != nullptr) *error = reason;
    return false;
  };
  const wchar_t* text = path.c_str();
  if (path.empty()) {
    result->clear();
    return true;
  }
  if (IsNullDevicePath(text)) {
    *result = kNullDevice;
    return true;
  }
  if (HasNamespacePrefix(text)) {
    *result = path;
    return true;
  }
  if (path.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
    return refuse("network paths are unsupported");
  }
  if (StartsWithDriveLetter(text) && !IsSeparator(text[2])) {
    return refuse("working-directory relative paths are unsupported");
  }
  if (text[0] == L'/') return refuse("Unix-style paths are unsupported");
  if (text[0] == L'\\') {
    // Rooted but driveless: the root of the current directory's drive or
    // share.
    std::wstring root;
    std::wstring below;
    if (!SplitCurrentDirectory(&root, &below)) return refuse(kNoRoot);
    *result = OnRoot(root, path);
    return true;
  }
  *result = NormalizeWindowsPath(path);
  return true;
}

bool AsExtendedLengthWindowsPath(const std::wstring& path, std::wstring* result,
                                 std::string* error) {
  if (path.empty()) {
    result->clear();
    return true;
  }
  if (IsNullDevicePath(path.c_str())) {
    *result = kNullDevice;
    return true;
  }
  std::wstring converted;
  if (!AsWindowsPath(path, &converted, error)) return false;
  if (!IsAbsoluteWindowsPath(converted)) {
    // Joined to the current directory before "." and ".." are resolved, so
    // that a leading ".." climbs from there (the converted path has lost
    // it). The "\\?\" form is never normalised by the system.
    std::wstring root;
    std::wstring below;
    if (!SplitCurrentDirectory(&root, &below)) {
      if (error != nullptr) *error = kNoRoot;
      return false;
    }
    converted = OnRoot(root, below + L'\\' + std::wstring(path.c_str()));
  }
  if (!HasNamespacePrefix(converted.c_str())) {
    converted = kExtendedLengthPrefix + converted;
  }
  *result = std::move(converted);
  return true;
}

bool AsExtendedLengthWindowsPath(const wchar_t* path, std::wstring* result,
                                 std::string* error) {
  return AsExtendedLengthWindowsPath(std::wstring(path), result, error);
}

std::pair<std::wstring, std::wstring> SplitWindowsPath(const std::wstring& path) {
  const std::wstring_view text(path.c_str());
  const size_t i = text.find_last_of(L"/\\");
  if (i == std::wstring_view::npos) return {std::wstring(), std::wstring(text)};
  std::wstring parent(text.substr(0, i + 1));
  std::wstring last(text.substr(i + 1));
  // The parent of a top-level entry is the root, separator included.
  if ((i == 2 || i == 6) && IsRootWindowsPath(parent)) return {parent, last};
  if (i > 0) parent.pop_back();
  return {parent, last};
}

}  // namespace tessel_util
