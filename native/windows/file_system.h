// The Win32 file-system calls that junction creation, the directory walks
// and the launcher's file helpers make, gathered in one table. By default
// each entry is the system's own function, called directly; tests put a
// model of NTFS in its place where the platform has no reparse points.
// The table is process-wide, like the file system it stands for.
#ifndef KORVAT_NATIVE_WINDOWS_FILE_SYSTEM_H_
#define KORVAT_NATIVE_WINDOWS_FILE_SYSTEM_H_

#include <windows.h>

#include <memory>

namespace korvat::native {

struct FileSystemCalls {
  decltype(&::GetFileAttributesW) GetFileAttributesW;
  decltype(&::CreateDirectoryW) CreateDirectoryW;
  decltype(&::RemoveDirectoryW) RemoveDirectoryW;
  decltype(&::DeleteFileW) DeleteFileW;
  decltype(&::CreateFileW) CreateFileW;
  decltype(&::CloseHandle) CloseHandle;
  decltype(&::GetFileInformationByHandle) GetFileInformationByHandle;
  decltype(&::DeviceIoControl) DeviceIoControl;
  decltype(&::FindFirstFileW) FindFirstFileW;
  decltype(&::FindNextFileW) FindNextFileW;
  decltype(&::FindClose) FindClose;
};

// The system's own functions.
const FileSystemCalls& SystemFileSystem();

// The calls in use.
const FileSystemCalls& FileSystem();

// Puts `calls` in place of the table in use (tests only); `calls` must
// outlive its use. Returns the table that was in use.
const FileSystemCalls& ReplaceFileSystemForTesting(const FileSystemCalls& calls);

// Every kind of sharing: others may read, write and delete (the launcher
// opens files it only queries, and files every run may delete, so).
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// True for a handle that CreateFileW gave on success.
inline bool IsUsableHandle(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Whether two answers of GetFileInformationByHandle describe one file: the
// same volume and the same file index, however the file was named.
inline bool IsSameFile(const BY_HANDLE_FILE_INFORMATION& a,
                       const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Owns a file handle of the calls in use and closes it through them.
struct FileHandleCloser {
  void operator()(HANDLE handle) const {
    if (IsUsableHandle(handle)) FileSystem().CloseHandle(handle);
  }
};
using ScopedFileHandle = std::unique_ptr<void, FileHandleCloser>;

// Owns a search handle of FindFirstFileW and closes it through the calls in
// use (which hand a handle they did not make to the system).
struct FindHandleCloser {
  void operator()(HANDLE find) const {
    if (find != INVALID_HANDLE_VALUE) FileSystem().FindClose(find);
  }
};
using ScopedFindHandle = std::unique_ptr<void, FindHandleCloser>;

}  // namespace korvat::native

#endif  // KORVAT_NATIVE_WINDOWS_FILE_SYSTEM_H_
