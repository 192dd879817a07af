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
const FileSystemCalls& ReplaceFileSystem(const FileSystemCalls& calls);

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

}  // namespace korvat::native

#endif  // KORVAT_NATIVE_WINDOWS_FILE_SYSTEM_H_
