// Converting the paths that reach the launcher into one canonical Windows
// form, and the tests of a path's kind.
#include "util/path_windows.h"

#include <cwchar>
#include <cwctype>

#include "native/windows/text.h"
#include "util/file_windows.h"
#include "util/logging.h"
#include "util/strings.h"

namespace tessel_util {
namespace {

using korvat::native::kNamespacePrefixLength;

constexpr wchar_t kExtendedLengthPrefix[] = L"\\\\?\\";
constexpr wchar_t kShareNamespace[] = L"\\\\?\\UNC\\";
constexpr size_t kShareNamespaceLength = 8;
constexpr wchar_t kNullDevice[] = L"NUL";
constexpr char kNoRoot[] = "the current directory is on no drive or network share";
// Short: every copy of the launcher carries it.
constexpr char kRelativeToDriveOrNul[] = "relative path names a drive/NUL";
// Named, so that the texts have sections of their own and leave the image
// with NormalizeWindowsPath when a program never calls it.
constexpr char kNormalizeCall[] = "NormalizeWindowsPath(";
constexpr char kNotAWindowsPath[] = "): expected a Windows path";

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The number of characters before the next separator or NUL.
size_t SegmentLength(const wchar_t* text) {
  size_t length = 0;
  while (text[length] != L'\0' && !IsSeparator(text[length])) ++length;
  return length;
}

// Whether the `length` characters of `text` are a root and nothing more:
// "\", "X:\" or a namespace prefix and "X:\" (either separator).
bool IsWholeRoot(const wchar_t* text, size_t length) {
  if (length == 1) return IsSeparator(text[0]);
  return (length == 3 || (length == 7 && HasNamespacePrefix(text))) &&
         StartsWithDriveLetter(text + length - 3) &&
         IsSeparator(text[length - 1]);
}

bool Refuse(std::string* error, const char* reason) {
  if (error != nullptr) korvat::native::AssignText(error, reason);
  return false;
}

// Drops a namespace prefix and resolves "." and ".." in `path`, joining the
// segments with one backslash. The segments are read up to the first NUL
// and written back in place, each after one backslash: the text written
// never overtakes the text still to read.
void NormalizeInPlace(std::wstring* path) {
  wchar_t* const text = &(*path)[0];
  size_t read = HasNamespacePrefix(text) ? kNamespacePrefixLength : 0;
  size_t length = 0;  // written so far
  while (true) {
    while (IsSeparator(text[read])) ++read;
    const size_t start = read;
    const size_t segment = SegmentLength(text + start);
    if (segment == 0) break;
    read += segment;
    if (text[start] == L'.' &&
        (segment == 1 || (segment == 2 && text[start + 1] == L'.'))) {
      if (segment == 1 || length == 0) continue;
      // ".." stops at the drive of an absolute path (at any segment that
      // begins with one) and at the start of a relative path.
      size_t last = length;
      while (last > 0 && text[last - 1] != L'\\') --last;
      if (length - last >= 2 && StartsWithDriveLetter(text + last)) continue;
      length = last == 0 ? 0 : last - 1;
      continue;
    }
    if (length > 0) text[length++] = L'\\';
    for (size_t i = start; i < read; ++i) text[length++] = text[i];
  }
  path->resize(length);
  // A bare drive keeps its backslash: "c:" alone would mean the drive's
  // current directory, not its root.
  if (length == 2 && StartsWithDriveLetter(text)) *path += L'\\';
}

// The length of "server\share" at the start of `text` (either separator
// between them), or 0 when it does not start with two non-empty segments.
size_t ShareLength(const wchar_t* text, size_t* server_length) {
  *server_length = SegmentLength(text);
  if (*server_length == 0 || text[*server_length] == L'\0') return 0;
  const size_t share_length = SegmentLength(text + *server_length + 1);
  return share_length == 0 ? 0 : *server_length + 1 + share_length;
}

// `path` put on the root of the current directory, with "." and ".."
// resolved: `path` is rooted, or when `relative` is joined to the current
// directory first. The root is a drive ("c:") or a network share in the form
// every result on it takes ("\\?\UNC\server\share": the drive-letter rules
// cannot express it). False for a current directory on neither.
enum class Rooted { kAtTheRoot, kBelowTheCurrentDirectory };
bool OnCurrentRoot(const wchar_t* path, Rooted rooted, std::wstring* result,
                   std::string* error) {
  const bool relative = rooted == Rooted::kBelowTheCurrentDirectory;
  const std::wstring cwd = LowercaseCurrentDirectoryW();
  const wchar_t* text = cwd.c_str();
  const bool prefixed = HasNamespacePrefix(text);
  if (prefixed) text += kNamespacePrefixLength;
  const bool on_drive = StartsWithDriveLetter(text) &&
                        (text[2] == L'\0' || IsSeparator(text[2]));
  size_t root_length = 2;  // of the root's part of `text`
  size_t server_length = 0;
  if (!on_drive) {
    // A share: "\\server\share..." or, prefixed, "UNC\server\share...".
    const bool share_lead =
        prefixed ? std::wcsncmp(text, L"unc", 3) == 0 && IsSeparator(text[3])
                 : IsSeparator(text[0]) && IsSeparator(text[1]);
    if (share_lead) text += prefixed ? 4 : 2;
    root_length = share_lead ? ShareLength(text, &server_length) : 0;
    if (root_length == 0) return Refuse(error, kNoRoot);
  }
  // Joined: the drive (a share's root is put in front after the
  // normalisation, which would resolve ".." through it), a backslash, and
  // `path`, after the current directory's own directories when `relative`.
  std::wstring joined(text, on_drive ? root_length : 0);
  joined += L'\\';
  if (relative) {
    joined += text + root_length;
    joined += L'\\';
  }
  joined += path;
  NormalizeInPlace(&joined);
  if (on_drive) {
    *result = std::move(joined);
  } else {
    std::wstring root = kShareNamespace;
    root.append(text, root_length);
    root[kShareNamespaceLength + server_length] = L'\\';
    root += L'\\';
    root += joined;
    *result = std::move(root);
  }
  return true;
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
  // A namespace prefix begins with a separator too.
  const wchar_t* text = path.c_str();
  return IsSeparator(text[0]) ||
         (StartsWithDriveLetter(text) && IsSeparator(text[2]));
}

bool IsFullyQualifiedWindowsPath(const std::wstring& path) {
  const wchar_t* text = path.c_str();
  return IsAbsoluteWindowsPath(path) &&
         (!IsSeparator(text[0]) || IsSeparator(text[1]));
}

bool IsRootWindowsPath(const std::wstring& path) {
  return IsWholeRoot(path.c_str(), path.size());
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
             kNormalizeCall + ToNarrowStringOrExit(path) + kNotAWindowsPath);
  }
  NormalizeInPlace(&path);
  return path;
}

bool AsWindowsPath(const std::wstring& path, std::wstring* result,
                   std::string* error) {
  const wchar_t* text = path.c_str();
  if (path.empty()) {
    result->clear();
  } else if (IsNullDevicePath(text)) {
    korvat::native::AssignText(result, kNullDevice);
  } else if (HasNamespacePrefix(text)) {
    *result = path;
  } else if (IsSeparator(text[0]) && IsSeparator(text[1])) {
    return Refuse(error, "network paths are unsupported");
  } else if (StartsWithDriveLetter(text) && !IsSeparator(text[2])) {
    return Refuse(error, "working-directory relative paths are unsupported");
  } else if (text[0] == L'/') {
    return Refuse(error, "Unix-style paths are unsupported");
  } else if (text[0] == L'\\') {
    // Rooted but driveless: the root of the current directory's drive or
    // share.
    return OnCurrentRoot(text, Rooted::kAtTheRoot, result, error);
  } else {
    // Drive-absolute or relative. A relative path stays relative, also once
    // "." and ".." are gone: its first segment then names no drive
    // ("a\..\c:x" would read as drive-relative, "x\..\C:\y" as
    // absolute) and is not the null device ("nul\" would be the device
    // when converted again).
    std::wstring normalized = path;
    NormalizeInPlace(&normalized);
    if (!StartsWithDriveLetter(text) &&
        (StartsWithDriveLetter(normalized.c_str()) ||
         IsNullDevicePath(normalized.c_str()))) {
      return Refuse(error, kRelativeToDriveOrNul);
    }
    *result = std::move(normalized);
  }
  return true;
}

bool AsExtendedLengthWindowsPath(const std::wstring& path, std::wstring* result,
                                 std::string* error) {
  std::wstring converted;
  if (!AsWindowsPath(path, &converted, error)) return false;
  // The empty path and the null device stay as AsWindowsPath gives them.
  if (!path.empty() && !IsNullDevicePath(path.c_str())) {
    // Joined to the current directory before "." and ".." are resolved, so
    // that a leading ".." climbs from there (the converted path has lost
    // it). The "\\?\" form is never normalised by the system.
    if (!IsAbsoluteWindowsPath(converted) &&
        !OnCurrentRoot(path.c_str(), Rooted::kBelowTheCurrentDirectory, &converted,
                       error)) {
      return false;
    }
    if (!HasNamespacePrefix(converted.c_str())) {
      korvat::native::PrependText(&converted, kExtendedLengthPrefix);
    }
  }
  *result = std::move(converted);
  return true;
}

bool AsExtendedLengthWindowsPath(const wchar_t* path, std::wstring* result,
                                 std::string* error) {
  return AsExtendedLengthWindowsPath(std::wstring(path), result, error);
}

std::pair<std::wstring, std::wstring> SplitWindowsPath(const std::wstring& path) {
  const wchar_t* text = path.c_str();
  // Where the last component starts: after the last separator, or at 0.
  size_t last = std::wcslen(text);
  while (last > 0 && !IsSeparator(text[last - 1])) --last;
  // The parent of a top-level entry is the root, separator included.
  size_t parent = last == 0 ? 0 : last - 1;
  if (IsWholeRoot(text, last)) parent = last;
  return {std::wstring(text, parent), std::wstring(text + last)};
}

}  // namespace tessel_util
