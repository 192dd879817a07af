#include "native/windows/file_system.h"

namespace korvat::native {
namespace {

constexpr FileSystemCalls kSystemCalls = {
    ::GetFileAttributesW, ::CreateDirectoryW,
    ::RemoveDirectoryW,   ::DeleteFileW,
    ::CreateFileW,        ::CloseHandle,
    ::GetFileInformationByHandle, ::DeviceIoControl,
    ::FindFirstFileW,     ::FindNextFileW,
    ::FindClose,
};

const FileSystemCalls* calls_in_use = &kSystemCalls;

}  // namespace

const FileSystemCalls& SystemFileSystem() { return kSystemCalls; }

const FileSystemCalls& FileSystem() { return *calls_in_use; }

const FileSystemCalls& ReplaceFileSystem(const FileSystemCalls& calls) {
  const FileSystemCalls& previous = *calls_in_use;
  calls_in_use = &calls;
  return previous;
}

}  // namespace korvat::native
