#include "launcher/path_helpers.h"

#include <windows.h>

#include <cwchar>

#include "launcher/launcher_error.h"
#include "native/windows/file_system.h"
#include "native/windows/text.h"
#include "util/scoped_handle.h"
#include "util/path_windows.h"

namespace korvat::launcher {
namespace {

constexpr wchar_t kExeExtension[] = L".exe";
constexpr size_t kExeExtensionLength = 4;
constexpr wchar_t kSeparators[] = L"\\/";
constexpr wchar_t kParentStep[] = L"..\\";

DWORD AttributesOf(const wchar_t* path) {
  const std::wstring absolute = AbsoluteWindowsPathOrExit(path);
  return native::FileSystem().GetFileAttributesW(absolute.c_str());
}

// Opens `path`, made absolute and long-path safe, through `calls` for
// queries only: no access right is asked for, and backup semantics let a
// directory be opened at all. INVALID_HANDLE_VALUE when the path cannot be
// converted or opened.
HANDLE OpenToQuery(const std::wstring& path,
                   const native::FileSystemCalls& calls) {
  std::wstring absolute;
  if (!tessel_util::AsExtendedLengthWindowsPath(path, &absolute)) {
    return INVALID_HANDLE_VALUE;
  }
  constexpr DWORD kShareAll =
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  return calls.CreateFileW(absolute.c_str(), 0, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Which file `path` names: its volume and its index on that volume.
bool IdentifyFile(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* info) {
  const native::ScopedFileHandle file(OpenToQuery(path, native::FileSystem()));
  return native::IsUsableHandle(file.get()) &&
         native::FileSystem().GetFileInformationByHandle(file.get(), info);
}

}  // namespace

std::wstring AbsoluteWindowsPathOrExit(const wchar_t* path) {
  std::wstring result;
  std::string error;
  if (!tessel_util::AsExtendedLengthWindowsPath(path, &result, &error)) {
    ExitWithLauncherError("Couldn't convert ", path,
                          " to absolute Windows path: ", Narrow(error));
  }
  return result;
}

bool RemoveEmptyDirectoryOrExit(const wchar_t* path) {
  const std::wstring absolute = AbsoluteWindowsPathOrExit(path);
  return native::FileSystem().RemoveDirectoryW(absolute.c_str()) != 0;
}

bool DeleteFileAtPathOrExit(const wchar_t* path) {
  const std::wstring absolute = AbsoluteWindowsPathOrExit(path);
  return native::FileSystem().DeleteFileW(absolute.c_str()) != 0;
}

bool IsExistingDirectoryOrExit(const wchar_t* path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsExistingFileOrExit(const wchar_t* path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FinalDirectoryPath(const std::wstring& directory, std::wstring* final_path) {
  // GetFinalPathNameByHandleW is no call of the file-system seam, so the
  // handle it is given is the system's own.
  const tessel_util::ScopedHandle handle(
      OpenToQuery(directory, native::SystemFileSystem()));
  if (handle.get() == INVALID_HANDLE_VALUE) return false;
  std::wstring name(MAX_PATH, L'\0');
  auto ask_name = [&handle, &name] {
    return GetFinalPathNameByHandleW(handle.get(), &name[0],
                                     static_cast<DWORD>(name.size()),
                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  };
  DWORD length = ask_name();
  if (length >= name.size()) {
    name.resize(length + 1);
    length = ask_name();
  }
  if (length == 0 || length >= name.size()) return false;
  name.resize(length);
  // "\\?\UNC\server\share" is a network path, which the launcher leaves
  // as it was given.
  if (!tessel_util::HasNamespacePrefix(name.c_str()) ||
      name.compare(native::kNamespacePrefixLength, 4, L"UNC\\") == 0) {
    return false;
  }
  final_path->assign(name, native::kNamespacePrefixLength, std::wstring::npos);
  return true;
}

bool NameTheSameFile(const std::wstring& a, const std::wstring& b) {
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return IdentifyFile(a, &first) && IdentifyFile(b, &second) &&
         native::IsSameFile(first, second);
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
  if (path.size() >= kExeExtensionLength &&
      path.compare(path.size() - kExeExtensionLength, kExeExtensionLength,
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

std::wstring CurrentDirectoryOrExit() {
  std::wstring directory(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(
        static_cast<DWORD>(directory.size()), &directory[0]);
    if (length == 0) {
      ExitWithLauncherError("Cannot read the current directory: ",
                            Narrow(DescribeLastError()));
    }
    // Too small a buffer gives the size needed, terminator included.
    if (length < directory.size()) {
      directory.resize(length);
      return directory;
    }
    directory.resize(length);
  }
}

bool AbsoluteNormalPath(const std::wstring& path, std::wstring* result,
                        std::string* error) {
  std::wstring absolute = path;
  if (!tessel_util::IsAbsoluteWindowsPath(absolute)) {
    absolute = CurrentDirectoryOrExit();
    absolute += L'\\';
    absolute += path;
  }
  // The "\\?\" form only turns normalisation off; the path it names is the
  // same as without it.
  const wchar_t* text = absolute.c_str();
  if (text[0] == L'\\' && (text[1] == L'\\' || text[1] == L'?') &&
      text[2] == L'?' && text[3] == L'\\') {
    std::wstring rest(text + native::kNamespacePrefixLength);
    // A share keeps the prefixed form, which no other form of a share
    // path has here.
    if (_wcsnicmp(rest.c_str(), L"UNC\\", 4) == 0) {
      *result = std::move(absolute);
      return true;
    }
    absolute = std::move(rest);
  }
  return tessel_util::AsWindowsPath(absolute, result, error);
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

bool OnSameVolume(const std::wstring& a, const std::wstring& b) {
  const std::wstring_view first = VolumeOf(a);
  const std::wstring_view second = VolumeOf(b);
  if (first.size() != second.size()) return false;
  for (size_t i = 0; i < first.size(); ++i) {
    if (native::AsciiLower(first[i]) != native::AsciiLower(second[i])) {
      return false;
    }
  }
  return true;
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
