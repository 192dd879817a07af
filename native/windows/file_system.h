// The Win32 file-system calls that junction creation, the directory walks
// and the launcher's file helpers make, gathered in one table. By default
// each entry is the system's own function, called directly; tests put a
// model of NTFS in its place where the platform has no reparse points.
// The table is process-wide, like the file system it stands for.
#ifndef KORVAT_NATIVE_WINDOWS_FILE_SYSTEM_H_
#define KORVAT_NATIVE_WINDOWS_FILE_SYSTEM_H_

#include <windows.h>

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

}  // namespace korvat::native

#endif  // KORVAT_NATIVE_WINDOWS_FILE_SYSTEM_H_
