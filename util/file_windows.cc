// The utility library's file-system work: the current directory, directory
// listings and tree walks, recursive creation and a directory test that
// follows junctions.
#include "util/file_windows.h"

#include <windows.h>
#include <winioctl.h>

#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <memory>

#include "native/windows/file.h"
#include "native/windows/file_system.h"
#include "native/windows/little_endian.h"
#include "native/windows/text.h"
#include "util/last_error.h"
#include "util/logging.h"
#include "util/path_windows.h"
#include "util/strings.h"

namespace tessel_util {
namespace {

using korvat::native::FileSystem;
using korvat::native::IsUsableHandle;
using korvat::native::kNamespacePrefixLength;
using korvat::native::ScopedFileHandle;

// Directory reparse points read in a row before DirectoryExistsW gives up:
// the path's own and this many more.
constexpr int kJunctionChainDepth = 62;

constexpr DWORD kJunctionAttributes =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

// The FATAL entry of a failed step: `step`, with `path` in parentheses when
// there is one, `failure` and the last error's text, which is taken first.
// Appended piece by piece: operator+ on a literal would bring a member of
// its own into the image (size:).
[[noreturn]] void LogFileSystemFatal(const char* step, const std::wstring* path,
                                     const char* failure) {
  const std::string reason = LastErrorMessage();
  std::string text = step;
  if (path != nullptr) {
    text += '(';
    text += ToNarrowStringOrExit(*path);
    text += ')';
  }
  text += failure;
  text += reason;
  LogFatal(kFileSystemFatalExitCode, text);
}

// Follows directory reparse points from one to the next, reading each one's
// data into the same buffer. Every level keeps its reparse point open until
// the levels below it have answered.
class JunctionFollower {
 public:
  // True when the end of the chain that starts at `path` exists, with at
  // most `depth` more directory reparse points read after `path` itself.
  bool FollowJunctionChain(const std::wstring& path, int depth) {
    const DWORD attributes = FileSystem().GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & kJunctionAttributes) != kJunctionAttributes) return true;
    if (depth <= 0) return false;
    return FollowTarget(path, depth - 1);
  }

  // Reads the reparse point `path` and follows the chain from its target.
  bool FollowTarget(const std::wstring& path, int depth) {
    ScopedFileHandle handle(korvat::native::OpenForReparseData(path, korvat::native::ReparseAccess::kRead));
    if (!IsUsableHandle(handle.get())) return false;
    DWORD bytes = 0;
    if (!FileSystem().DeviceIoControl(handle.get(), FSCTL_GET_REPARSE_POINT,
                                      nullptr, 0, buffer_, sizeof(buffer_),
                                      &bytes, nullptr)) {
      return false;
    }
    // Only a mount point's data are laid out as a junction's. Any other
    // reparse point is left to the system, which follows it as it opens the
    // path: a directory symbolic link (whose name starts 4 bytes further
    // on, after its flags, and may be relative to the link's folder), or a
    // folder that a file-system filter serves (cloud files, deduplication).
    // The chain ends there, and exists when it opens.
    if (bytes < sizeof(uint32_t) ||
        korvat::native::LoadLittleEndian<uint32_t>(buffer_) !=
            IO_REPARSE_TAG_MOUNT_POINT) {
      const ScopedFileHandle followed(FileSystem().CreateFileW(
          path.c_str(), 0, korvat::native::kShareAll, nullptr, OPEN_EXISTING,
          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      return IsUsableHandle(followed.get());
    }
    // The substitute name keeps its "\??\" prefix; Windows calls take that
    // form as a path in the NT namespace.
    std::wstring target;
    if (!korvat::native::MountPointSubstituteName(buffer_, bytes, &target)) {
      return false;
    }
    return FollowJunctionChain(target, depth);
  }

 private:
  alignas(8) unsigned char buffer_[korvat::native::kReparseBufferSize];
};

}  // namespace

std::wstring CurrentDirectoryW() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  // Sized through resize() rather than the filling constructor (size:).
  std::wstring directory;
  directory.resize(size);
  const DWORD length = GetCurrentDirectoryW(size, &directory[0]);
  if (length == 0 || length >= size) {
    LogFileSystemFatal("GetCurrentDirectoryW", nullptr, " failed: ");
  }
  directory.resize(length);
  return directory;
}

std::wstring LowercaseCurrentDirectoryW() {
  std::wstring directory = CurrentDirectoryW();
  for (wchar_t& c : directory) c = static_cast<wchar_t>(std::towlower(c));
  return directory;
}

void ForEachDirectoryEntryW(const std::wstring& path,
                            DirectoryEntryConsumerW* consumer) {
  ForEachDirectoryEntryW(path, consumer, FileSystem());
}

void ForEachDirectoryEntryW(const std::wstring& path,
                            DirectoryEntryConsumerW* consumer,
                            const korvat::native::FileSystemCalls& calls) {
  if (path.empty() || IsNullDevicePath(path.c_str())) return;
  std::wstring directory;
  if (!AsWindowsPath(path, &directory)) {
    LogFileSystemFatal("ForEachDirectoryEntryW", &path, ": AsWindowsPath failed: ");
  }
  // The extended-length prefix lifts the MAX_PATH limit of the listing.
  if (!HasNamespacePrefix(directory.c_str())) {
    korvat::native::PrependText(&directory, L"\\\\?\\");
  }
  directory += L"\\*";

  WIN32_FIND_DATAW entry;
  const HANDLE find = calls.FindFirstFileW(directory.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  const korvat::native::ScopedFindHandle closer(find);
  // Consumers see plain paths: the four prefix characters are dropped, and
  // each entry's name follows the directory's backslash.
  std::wstring entry_path = directory.substr(
      kNamespacePrefixLength, directory.size() - kNamespacePrefixLength - 1);
  const size_t directory_length = entry_path.size();
  do {
    const wchar_t* name = entry.cFileName;
    if (name[0] == L'.' &&
        (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))) {
      continue;
    }
    entry_path.resize(directory_length);
    entry_path += name;
    const bool is_dir =
        (entry.dwFileAttributes & kJunctionAttributes) == FILE_ATTRIBUTE_DIRECTORY;
    consumer->Consume(entry_path, is_dir);
  } while (calls.FindNextFileW(find, &entry));
}

void DirectoryTreeWalkerW::Consume(const std::wstring& path, bool is_dir) {
  if (is_dir) {
    walk_(path, this);
  } else {
    files_->push_back(path);
  }
}

std::vector<std::wstring> ListFilesW(
    const std::wstring& path, const korvat::native::FileSystemCalls& calls) {
  std::vector<std::wstring> files;
  // The walker with a walk that does not descend.
  DirectoryTreeWalkerW walker(
      &files, [](const std::wstring&, DirectoryEntryConsumerW*) {});
  ForEachDirectoryEntryW(path, &walker, calls);
  return files;
}

void CollectTreeFilesW(const std::wstring& path,
                       std::vector<std::wstring>* files) {
  DirectoryTreeWalkerW walker(files, &ForEachDirectoryEntryW);
  ForEachDirectoryEntryW(path, &walker);
}

bool MakeDirectoriesW(const std::wstring& path, int mode) {
  if (path.empty()) return false;
  if (IsRootWindowsPath(path)) return true;
  if (DirectoryExistsW(path)) return true;
  const std::wstring parent = std::move(SplitWindowsPath(path).first);
  if (parent.empty()) {
    LogFileSystemFatal("MakeDirectoriesW", &path, " could not find dirname: ");
  }
  if (!MakeDirectoriesW(parent, mode)) return false;
  return FileSystem().CreateDirectoryW(path.c_str(), nullptr) != FALSE;
}

bool DirectoryExistsW(const std::wstring& path) {
  const DWORD attributes = FileSystem().GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  JunctionFollower follower;
  return follower.FollowTarget(path, kJunctionChainDepth);
}

}  // namespace tessel_util
