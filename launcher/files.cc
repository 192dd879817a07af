// The launcher's file-system calls: each path made absolute and
// long-path safe first, queries and removals through the file-system seam.
#include "launcher/files.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <utility>

#include "launcher/launcher_error.h"
#include "native/windows/file_system.h"
#include "native/windows/text.h"
#include "util/file_windows.h"
#include "util/path_windows.h"

namespace korvat::launcher {
namespace {

// `path` in the "\\?\" form, or false when it cannot be converted.
bool ExtendedLength(const std::wstring& path, std::wstring* absolute,
                    std::string* error = nullptr) {
  return tessel_util::AsExtendedLengthWindowsPath(path, absolute, error);
}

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
  if (!ExtendedLength(path, &absolute)) return INVALID_HANDLE_VALUE;
  return calls.CreateFileW(absolute.c_str(), 0, native::kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// `path` in the "\\?\" form, made in `*absolute`, where it converts; else
// `path` itself (a network path, which the conversion refuses).
const std::wstring& ExtendedLengthOrAsGiven(const std::wstring& path,
                                            std::wstring* absolute) {
  return ExtendedLength(path, absolute) ? *absolute : path;
}

bool IsFileAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsDirectoryAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// One write asks for at most this much, well inside a DWORD.
constexpr size_t kWriteChunk = size_t{1} << 30;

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
  return IsDirectoryAttributes(AttributesOf(path));
}

bool IsExistingFileOrExit(const wchar_t* path) {
  return IsFileAttributes(AttributesOf(path));
}

bool IsExistingFile(const std::wstring& path) {
  std::wstring absolute;
  return IsFileAttributes(native::FileSystem().GetFileAttributesW(
      ExtendedLengthOrAsGiven(path, &absolute).c_str()));
}

std::FILE* OpenToReadBytes(const std::wstring& path) {
  std::wstring absolute;
  return _wfopen(ExtendedLengthOrAsGiven(path, &absolute).c_str(), L"rb");
}

bool MakeDirectoriesOrExit(const std::wstring& path, int mode) {
  return tessel_util::MakeDirectoriesW(AbsoluteWindowsPathOrExit(path.c_str()),
                                       mode);
}

bool FinalDirectoryPath(const std::wstring& directory, std::wstring* final_path) {
  // GetFinalPathNameByHandleW is no call of the file-system seam, so the
  // handle it is given is the system's own.
  const tessel_util::ScopedHandle handle(
      OpenToQuery(directory, native::SystemFileSystem()));
  if (handle.get() == INVALID_HANDLE_VALUE) return false;
  // Sized through resize() rather than the filling constructor (size:).
  std::wstring name;
  name.resize(MAX_PATH);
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
  // as it was given (compared by the C runtime: size:).
  if (!tessel_util::HasNamespacePrefix(name.c_str()) ||
      std::wcsncmp(name.c_str() + native::kNamespacePrefixLength, L"UNC\\", 4) == 0) {
    return false;
  }
  native::AssignText(final_path, std::wstring_view(name).substr(native::kNamespacePrefixLength));
  return true;
}

bool ShortPath(const std::wstring& path, std::wstring* short_path) {
  // The path as given, not in the "\\?\" form: what the JVM is handed is a
  // plain path, which it takes up to MAX_PATH.
  wchar_t name[MAX_PATH];
  const DWORD length = GetShortPathNameW(path.c_str(), name, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  native::AssignText(short_path, std::wstring_view(name, length));
  return true;
}

bool NameTheSameFile(const std::wstring& a, const std::wstring& b) {
  const native::ScopedFileHandle first(OpenToQuery(a, native::FileSystem()));
  const native::ScopedFileHandle second(OpenToQuery(b, native::FileSystem()));
  return native::IsUsableHandle(first.get()) &&
         native::IsUsableHandle(second.get()) &&
         HandlesNameTheSameFile(first.get(), second.get());
}

bool OwnImagePath(std::wstring* path) {
  // Emptied and sized through resize(), as the other buffers are (size:).
  path->clear();
  path->resize(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, &(*path)[0],
                                            static_cast<DWORD>(path->size()));
    if (length == 0) return false;
    // A result that fills the buffer may be cut short (paths beyond
    // MAX_PATH exist).
    if (length < path->size()) {
      path->resize(length);
      return true;
    }
    path->resize(path->size() * 2);
  }
}

bool DeleteOwnFile(const std::wstring& path) {
  std::wstring absolute;
  return ExtendedLength(path, &absolute) &&
         native::SystemFileSystem().DeleteFileW(absolute.c_str()) != 0;
}

std::vector<std::wstring> OwnFilesIn(const std::wstring& directory) {
  return tessel_util::ListFilesW(directory, native::SystemFileSystem());
}

bool HandlesNameTheSameFile(HANDLE a, HANDLE b) {
  // Through the seam, which hands the system any handle it did not make.
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return native::FileSystem().GetFileInformationByHandle(a, &first) &&
         native::FileSystem().GetFileInformationByHandle(b, &second) &&
         native::IsSameFile(first, second);
}

bool IsUsableStreamHandle(HANDLE handle) {
  SetLastError(NO_ERROR);
  return GetFileType(handle) != FILE_TYPE_UNKNOWN ||
         GetLastError() == NO_ERROR;
}

bool WriteAll(HANDLE handle, std::string_view bytes, std::wstring* error) {
  while (!bytes.empty()) {
    const DWORD chunk =
        static_cast<DWORD>(std::min(bytes.size(), kWriteChunk));
    DWORD written = 0;
    // A write that takes nothing would never end the loop.
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) ||
        written == 0) {
      *error = DescribeLastErrorInLine();
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes,
                    std::wstring* error, tessel_util::ScopedHandle* kept_open) {
  std::wstring absolute;
  std::string refusal;
  if (!ExtendedLength(path, &absolute, &refusal)) {
    native::AppendWidenedBytes(error, refusal);
    return false;
  }
  tessel_util::ScopedHandle file(
      CreateFileW(absolute.c_str(), GENERIC_WRITE,
                  kept_open != nullptr ? FILE_SHARE_READ : 0, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    *error = DescribeLastErrorInLine();
    return false;
  }
  if (!WriteAll(file.get(), bytes, error)) return false;
  if (kept_open != nullptr) {
    *kept_open = std::move(file);
    return true;
  }
  // Read before the handle's owner closes it, which may change it.
  if (!CloseHandle(file.release())) {
    *error = DescribeLastErrorInLine();
    return false;
  }
  return true;
}

MapStatus MapWholeFileOrExit(const std::wstring& path, FileView* view) {
  const std::wstring absolute = AbsoluteWindowsPathOrExit(path.c_str());
  // The runtime's fopen shares the file for reading and writing alike.
  const tessel_util::ScopedHandle file(
      CreateFileW(absolute.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return MapStatus::kCannotOpen;
  // Another program may cut the file short at any moment before the
  // mapping exists, after which the system refuses any cut below its size
  // (ERROR_USER_MAPPED_FILE, also while no view exists yet). So the mapping
  // takes the size read, which the system refuses for a file that has
  // become shorter (ERROR_NOT_ENOUGH_MEMORY, kCannotRead): the walk never
  // reads past the view. A file that grows meanwhile is read up to the
  // size read. A copy that starts while a build writes the file may read it
  // half written, and fail as that file would, so one cut short fails too.
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) return MapStatus::kCannotRead;
  *view = FileView{};
  // An empty file holds nothing, and cannot be mapped.
  if (size.QuadPart == 0) return MapStatus::kMapped;
  const tessel_util::ScopedHandle mapping(
      CreateFileMappingW(file.get(), nullptr, PAGE_READONLY,
                         static_cast<DWORD>(size.QuadPart >> 32),
                         static_cast<DWORD>(size.QuadPart), nullptr));
  if (!mapping) return MapStatus::kCannotRead;
  const void* bytes = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
  if (bytes == nullptr) return MapStatus::kCannotRead;
  view->bytes = static_cast<const char*>(bytes);
  view->size = static_cast<size_t>(size.QuadPart);
  return MapStatus::kMapped;
}

void UnmapFile(const FileView& view) {
  if (view.bytes != nullptr) UnmapViewOfFile(view.bytes);
}

tessel_util::ScopedHandle OpenSharedFile(const std::wstring& path,
                                         DWORD disposition) {
  std::wstring absolute;
  if (!ExtendedLength(path, &absolute)) return nullptr;
  tessel_util::ScopedHandle file(CreateFileW(
      absolute.c_str(), GENERIC_READ | GENERIC_WRITE, native::kShareAll,
      nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) file.release();
  return file;
}

bool LockFirstByte(HANDLE file, DWORD flags) {
  OVERLAPPED at_start{};
  return LockFileEx(file, flags, 0, 1, 0, &at_start) != 0;
}

void UnlockFirstByte(HANDLE file) {
  OVERLAPPED at_start{};
  UnlockFileEx(file, 0, 1, 0, &at_start);
}

}  // namespace korvat::launcher
