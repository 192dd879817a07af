// File-system operations of the utility library over wide paths: the
// process's current directory, directory enumeration and tree walks,
// recursive directory creation, and a directory test that follows
// junctions.
#ifndef TESSEL_UTIL_FILE_WINDOWS_H_
#define TESSEL_UTIL_FILE_WINDOWS_H_

#include <string>
#include <vector>

#include "native/windows/file_system.h"

namespace tessel_util {

// The current directory (process-wide state) in its own letter case, and
// with A to Z lowered; both end the process with exit code 36 when it
// cannot be read.
std::wstring CurrentDirectoryW();
std::wstring LowercaseCurrentDirectoryW();

// Receives the entries of a directory one at a time.
class DirectoryEntryConsumerW {
 public:
  virtual ~DirectoryEntryConsumerW() = default;
  // `path` is the entry's plain path (no namespace prefix). `is_dir` is true
  // only for a real directory: junctions and directory symbolic links come
  // as non-directories.
  virtual void Consume(const std::wstring& path, bool is_dir) = 0;
};

// Calls `consumer` for every entry of the directory `path` except "." and
// "..", in the order the system lists them. An empty path, the null device
// and a directory that cannot be listed give no calls. A path that cannot be
// converted to a Windows path ends the process with exit code 36.
void ForEachDirectoryEntryW(const std::wstring& path,
                            DirectoryEntryConsumerW* consumer);
// The same through the file-system calls `calls` (the system's own, for
// files that the launcher keeps past the seam).
void ForEachDirectoryEntryW(const std::wstring& path,
                            DirectoryEntryConsumerW* consumer,
                            const korvat::native::FileSystemCalls& calls);

// Appends every non-directory entry below a directory to `files`,
// descending into subdirectories as it meets them. Junctions are listed,
// never entered.
class DirectoryTreeWalkerW : public DirectoryEntryConsumerW {
 public:
  using WalkFunction = void (*)(const std::wstring& path,
                                DirectoryEntryConsumerW* consumer);

  DirectoryTreeWalkerW(std::vector<std::wstring>* files, WalkFunction walk)
      : files_(files), walk_(walk) {}

  void Consume(const std::wstring& path, bool is_dir) override;

 private:
  std::vector<std::wstring>* files_;  // not owned
  WalkFunction walk_;
};

// The entries directly in `path` that are not real directories (files,
// junctions, links), in the order the system lists them, through `calls`.
std::vector<std::wstring> ListFilesW(const std::wstring& path,
                                     const korvat::native::FileSystemCalls& calls);

// The tree walk of DirectoryTreeWalkerW over `path`, depth first.
void CollectTreeFilesW(const std::wstring& path,
                       std::vector<std::wstring>* files);

// Creates `path` and its missing ancestors; true when the directory exists
// afterwards. The path is used as given. Ancestors created before a failure
// stay. A path with no parent to create ends the process with exit code 36.
// `mode` is carried down the recursion only.
bool MakeDirectoriesW(const std::wstring& path, int mode);

// Whether `path` is a directory, following a chain of junctions (at most 63
// in a row) whose end only has to exist. A directory reparse point of any
// other kind (a symbolic link among them) ends the chain, and counts when
// the system can open it.
bool DirectoryExistsW(const std::wstring& path);

}  // namespace tessel_util

#endif  // TESSEL_UTIL_FILE_WINDOWS_H_
