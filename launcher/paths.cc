// The launcher's path rules, pure text over wide strings: splitting a path
// into directory and last component, the ".exe" extension of its own path,
// joining, normalised paths for comparison, volumes, and relative paths
// between normalised paths. The conversions themselves are the utility
// library's (util/path_windows.h); nothing here touches a file.
#include "launcher/paths.h"

#include <cwchar>

#include "launcher/launcher_error.h"
#include "native/windows/text.h"
#include "util/file_windows.h"
#include "util/path_windows.h"

namespace korvat::launcher {
namespace {

constexpr wchar_t kExeExtension[] = L".exe";
constexpr size_t kExeExtensionLength = 4;
constexpr wchar_t kSeparators[] = L"\\/";
constexpr wchar_t kParentStep[] = L"..\\";

}  // namespace

std::wstring JoinPath(const std::wstring& directory, std::wstring_view name) {
  std::wstring path = directory;
  if (path.empty() || path.back() != L'\\') path += L'\\';
  path += name;
  return path;
}

std::wstring ExtractBasename(const std::wstring& path) {
  const size_t separator = path.find_last_of(kSeparators);
  if (separator == std::wstring::npos) return path;
  return path.substr(separator + 1);
}

std::wstring ExtractDirname(const std::wstring& path) {
  const size_t separator = path.find_last_of(kSeparators);
  if (separator == std::wstring::npos) return path;
  return path.substr(0, separator);
}

std::wstring StripExeExtension(const std::wstring& path) {
  // The C runtime's comparison, which every image imports already, rather
  // than a member of std::wstring of its own (size:). The extension holds
  // no NUL, so a NUL among the last characters fails it either way.
  if (path.size() >= kExeExtensionLength &&
      std::wcscmp(path.c_str() + path.size() - kExeExtensionLength,
                  kExeExtension) == 0) {
    return path.substr(0, path.size() - kExeExtensionLength);
  }
  return path;
}

std::wstring EnsureExeExtension(const std::wstring& path) {
  return StripExeExtension(path) + kExeExtension;
}

bool NormalizeAndLowercasePath(const std::wstring& path, std::wstring* result) {
  std::string error;
  if (!tessel_util::AsWindowsPath(path, result, &error)) {
    PrintLauncherError("Failed to normalize ", path, ": ", Narrow(error));
    return false;
  }
  // ASCII only: the comparisons this serves fold no other letters either.
  native::AsciiLowerInPlace(result);
  return true;
}

bool AbsoluteNormalPath(const std::wstring& path, std::wstring* result,
                        std::string* error) {
  std::wstring absolute = path;
  if (!tessel_util::IsAbsoluteWindowsPath(absolute)) {
    absolute = JoinPath(tessel_util::CurrentDirectoryW(), path);
  }
  // The "\\?\" form of a drive path only turns normalisation off; the path
  // it names is the same as without it. Any other prefixed path (a share,
  // a volume, a device) keeps its form, which no other spelling has here.
  const wchar_t* text = absolute.c_str();
  if (tessel_util::HasNamespacePrefix(text)) {
    const wchar_t* rest = text + native::kNamespacePrefixLength;
    if (!tessel_util::StartsWithDriveLetter(rest)) {
      *result = std::move(absolute);
      return true;
    }
    // The rest is a part of `absolute`: a copy of it, not an assignment
    // from its characters (size:).
    absolute = absolute.substr(rest - text);
  }
  return tessel_util::AsWindowsPath(absolute, result, error);
}

std::wstring AbsoluteNormalPathOrExit(const std::wstring& path,
                                      MessagePiece failure) {
  std::wstring absolute;
  std::string error;
  if (!AbsoluteNormalPath(path, &absolute, &error)) {
    ExitWithPathFailure(failure, path, Narrow(error));
  }
  return absolute;
}

std::wstring_view VolumeOf(const std::wstring& path) {
  std::wstring_view text(path);
  bool share = false;
  if (tessel_util::HasNamespacePrefix(path.c_str())) {
    text.remove_prefix(native::kNamespacePrefixLength);
    if (text.size() >= 4 && _wcsnicmp(text.data(), L"UNC\\", 4) == 0) {
      text.remove_prefix(4);
      share = true;
    }
  } else if (text.size() >= 2 && text[0] == L'\\' && text[1] == L'\\') {
    text.remove_prefix(2);
    share = true;
  }
  if (!share) {
    return tessel_util::StartsWithDriveLetter(text.data()) ? text.substr(0, 2)
                                                           : std::wstring_view();
  }
  // "server\share": up to the separator after the second name.
  const size_t server_end = text.find(L'\\');
  if (server_end == std::wstring_view::npos) return text;
  return text.substr(0, text.find(L'\\', server_end + 1));
}

namespace {

// The part of a normalised path after its volume: all of a relative path.
std::wstring_view AfterVolume(const std::wstring& path) {
  const std::wstring_view volume = VolumeOf(path);
  const size_t end =
      volume.empty() ? 0 : static_cast<size_t>(volume.data() - path.data()) + volume.size();
  return std::wstring_view(path).substr(end);
}

}  // namespace

bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (native::AsciiLower(a[i]) != native::AsciiLower(b[i])) return false;
  }
  return true;
}

bool OnSameVolume(const std::wstring& a, const std::wstring& b) {
  return EqualIgnoringAsciiCase(VolumeOf(a), VolumeOf(b));
}

bool ComputeRelativePath(const std::wstring& path, const std::wstring& base,
                         std::wstring* result) {
  const bool path_is_absolute = tessel_util::IsAbsoluteWindowsPath(path);
  const char* refusal = nullptr;
  if (path_is_absolute != tessel_util::IsAbsoluteWindowsPath(base)) {
    refusal = "an absolute and a non-absolute path";
  } else if (path_is_absolute && !OnSameVolume(path, base)) {
    refusal = "absolute path under different drives";
  }
  if (refusal != nullptr) {
    PrintLauncherError("Cannot calculate relative path from ", Narrow(refusal),
                       ".\npath = ", path, "\nbase = ", base);
    return false;
  }
  // What follows the volume, however each path spells it.
  const std::wstring_view rest_of_path = AfterVolume(path);
  const std::wstring_view rest_of_base = AfterVolume(base);
  // The common prefix, and in it the last separator: everything up to that
  // separator is a directory both paths share.
  const size_t path_length = rest_of_path.size();
  const size_t base_length = rest_of_base.size();
  size_t i = 0;
  size_t shared_end = std::wstring::npos;  // index of that separator
  while (i < path_length && i < base_length &&
         native::AsciiLower(rest_of_path[i]) ==
             native::AsciiLower(rest_of_base[i])) {
    if (rest_of_path[i] == L'\\') shared_end = i;
    ++i;
  }
  result->clear();
  if (i == path_length && i == base_length) return true;
  // One path is a whole directory of the other.
  if ((i == base_length && rest_of_path[i] == L'\\') ||
      (i == path_length && rest_of_base[i] == L'\\')) {
    shared_end = i;
  }
  const size_t rest = shared_end == std::wstring::npos ? 0 : shared_end + 1;
  if (rest < base_length) *result += kParentStep;
  for (size_t j = rest; j < base_length; ++j) {
    if (rest_of_base[j] == L'\\') *result += kParentStep;
  }
  if (shared_end != path_length) result->append(rest_of_path.substr(rest));
  return true;
}

}  // namespace korvat::launcher
