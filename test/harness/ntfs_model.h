// An in-memory model of the NTFS behaviour that junction creation and the
// directory walks rely on, put in place of the file-system calls while an
// object lives. It stands in for one directory tree (by default the drive
// "M:\"); every other path, and every handle it did not hand out, goes to
// the system. Behaviour follows Microsoft's documentation of the calls:
//   - directories, files and mount-point reparse points (junctions) with
//     their data, names compared without case and kept as created;
//   - directory symbolic links, absolute or relative to their folder, and
//     reparse points of other tags, which no filter of the model handles
//     (a path through one fails with ERROR_CANT_ACCESS_FILE);
//   - attributes as GetFileAttributesW, FindFirstFileW and
//     GetFileInformationByHandle report them (DIRECTORY, ARCHIVE for files,
//     REPARSE_POINT);
//   - junctions and symbolic links met inside a path are followed through
//     their substitute name, the last component only when the call
//     follows it;
//   - handles with their access and share modes, checked the way the I/O
//     manager checks them (opens without data access are not checked);
//   - the errors the callers distinguish: ERROR_FILE_NOT_FOUND,
//     ERROR_PATH_NOT_FOUND, ERROR_ALREADY_EXISTS, ERROR_SHARING_VIOLATION,
//     ERROR_DIR_NOT_EMPTY, ERROR_NOT_A_REPARSE_POINT, ERROR_ACCESS_DENIED.
// Faults the platform cannot be made to show on demand (a refused open, a
// failing query, a race with another process) are injected per call.
#ifndef KORVAT_TEST_HARNESS_NTFS_MODEL_H_
#define KORVAT_TEST_HARNESS_NTFS_MODEL_H_

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "native/windows/file_system.h"

namespace korvat::test {

// The calls of the file-system seam.
enum class FileCall : int {
  kGetFileAttributesW,
  kCreateDirectoryW,
  kRemoveDirectoryW,
  kDeleteFileW,
  kCreateFileW,
  kCloseHandle,
  kGetFileInformationByHandle,
  kDeviceIoControl,
  kFindFirstFileW,
  kFindNextFileW,
  kFindClose,
  kCount,
};

class NtfsModel {
 public:
  // Stands in for `root` (a drive root such as L"M:\\" or an absolute
  // directory path, without prefix) and all below it, which starts out as
  // an empty directory. Only one model can be in place at a time.
  explicit NtfsModel(const std::wstring& root = L"M:\\");
  ~NtfsModel();
  NtfsModel(const NtfsModel&) = delete;
  NtfsModel& operator=(const NtfsModel&) = delete;

  // Runs `action` just before the next call of kind `call` (whatever its
  // path). When the action returns an error code other than 0, the call
  // fails with that code and does nothing else. Actions queue up in order.
  void BeforeNext(FileCall call, std::function<DWORD()> action);
  void FailNext(FileCall call, DWORD error);

  // From now on the node at `path` (not followed) reports `attributes`
  // everywhere attributes are reported, also INVALID_FILE_ATTRIBUTES.
  void OverrideAttributes(const std::wstring& path, DWORD attributes);

  // Calls of a kind made through the seam so far, the model's and the
  // system's alike.
  int calls(FileCall call) const { return calls_[static_cast<int>(call)]; }
  int total_calls() const;
  // Handles of the model (file and search handles) open now.
  size_t open_handles() const { return files_.size() + searches_.size(); }
  // What the callers did that real Windows would not forgive (a handle
  // closed twice or with the wrong call, a null bytes-returned pointer);
  // empty when all was well.
  const std::vector<std::string>& misuse() const { return misuse_; }

 private:
  struct Node;
  struct OpenFile;
  struct Search;
  struct Lookup;
  struct ParsedPath;

  static NtfsModel* active_;
  static const native::FileSystemCalls kModelCalls;

  // Seam entry points.
  static DWORD WINAPI ModelGetFileAttributesW(LPCWSTR path);
  static BOOL WINAPI ModelCreateDirectoryW(LPCWSTR path,
                                           LPSECURITY_ATTRIBUTES security);
  static BOOL WINAPI ModelRemoveDirectoryW(LPCWSTR path);
  static BOOL WINAPI ModelDeleteFileW(LPCWSTR path);
  static HANDLE WINAPI ModelCreateFileW(LPCWSTR path, DWORD access, DWORD share,
                                        LPSECURITY_ATTRIBUTES security,
                                        DWORD disposition, DWORD flags,
                                        HANDLE template_file);
  static BOOL WINAPI ModelCloseHandle(HANDLE handle);
  static BOOL WINAPI ModelGetFileInformationByHandle(
      HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info);
  static BOOL WINAPI ModelDeviceIoControl(HANDLE handle, DWORD code, LPVOID in,
                                          DWORD in_size, LPVOID out,
                                          DWORD out_size, LPDWORD returned,
                                          LPOVERLAPPED overlapped);
  static HANDLE WINAPI ModelFindFirstFileW(LPCWSTR pattern,
                                           LPWIN32_FIND_DATAW data);
  static BOOL WINAPI ModelFindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
  static BOOL WINAPI ModelFindClose(HANDLE find);

  // The calls on the model's side; each has the meaning of the Win32 call
  // of the same place in the seam.
  DWORD Attributes(const std::wstring& path);
  BOOL MakeDirectory(const std::wstring& path, LPSECURITY_ATTRIBUTES security);
  BOOL RemoveDir(const std::wstring& path);
  BOOL Unlink(const std::wstring& path);
  HANDLE Open(const std::wstring& path, DWORD access, DWORD share,
              LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
              HANDLE template_file);
  BOOL Close(HANDLE handle);
  BOOL Information(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info);
  BOOL Control(HANDLE handle, DWORD code, void* in, DWORD in_size,
               void* out, DWORD out_size, LPDWORD returned,
               LPOVERLAPPED overlapped);
  HANDLE FindFirst(const std::wstring& pattern, LPWIN32_FIND_DATAW data);
  BOOL FindNext(HANDLE find, LPWIN32_FIND_DATAW data);
  BOOL EndSearch(HANDLE find);

  // Counts the call and runs its queued action; nonzero: fail with it.
  DWORD Enter(FileCall call);

  ParsedPath Parse(const std::wstring& path) const;
  Lookup Resolve(const std::wstring& path, bool follow_last, int hops) const;
  // The model's path of the folder that holds components[count].
  std::wstring Folder(const std::vector<std::wstring>& components,
                      size_t count) const;
  Lookup Redirect(const Node& link, const std::wstring& folder,
                  const std::vector<std::wstring>& rest, bool trailing,
                  bool follow_last, int hops) const;
  DWORD AttributesOf(const Node& node) const;
  // ERROR_SUCCESS or ERROR_SHARING_VIOLATION for a new open of `node`.
  DWORD CheckSharing(const Node& node, DWORD access, DWORD share) const;
  HANDLE NewHandle();
  bool IsModelHandle(HANDLE handle) const;
  void Misuse(const std::string& what);

  std::wstring root_key_;  // upper case, no trailing separator
  bool root_is_drive_ = false;
  std::shared_ptr<Node> root_;
  const native::FileSystemCalls* previous_ = nullptr;
  void* handle_space_ = nullptr;
  uintptr_t next_handle_ = 0;
  uint64_t next_file_index_ = 1;
  std::map<HANDLE, std::unique_ptr<OpenFile>> files_;
  std::map<HANDLE, std::unique_ptr<Search>> searches_;
  std::deque<std::function<DWORD()>> before_[static_cast<int>(FileCall::kCount)];
  int calls_[static_cast<int>(FileCall::kCount)] = {};
  std::vector<std::string> misuse_;
};

}  // namespace korvat::test

#endif  // KORVAT_TEST_HARNESS_NTFS_MODEL_H_
