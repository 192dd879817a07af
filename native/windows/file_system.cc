// The file-system seam's table: the system's own functions, or what a test
// puts in their place.
#include "native/windows/file_system.h"

namespace korvat::native {
namespace {

// const, not constexpr: clang takes the address of a DLL's import as known
// only when the program is loaded.
const FileSystemCalls kSystemCalls = {
    ::GetFileAttributesW, ::CreateDirectoryW,
    ::RemoveDirectoryW,   ::DeleteFileW,
    ::CreateFileW,        ::CloseHandle,
    ::GetFileInformationByHandle, ::DeviceIoControl,
    ::FindFirstFileW,     ::FindNextFileW,
    ::FindClose,
};

// Null until a test puts other calls in: a pointer set at build time would
// take a writable data section of the image for itself.
const FileSystemCalls* calls_in_use = nullptr;

}  // namespace

const FileSystemCalls& SystemFileSystem() { return kSystemCalls; }

const FileSystemCalls& FileSystem() {
  return calls_in_use != nullptr ? *calls_in_use : kSystemCalls;
}

const FileSystemCalls& ReplaceFileSystemForTesting(const FileSystemCalls& calls) {
  const FileSystemCalls& previous = FileSystem();
  calls_in_use = &calls;
  return previous;
}

}  // namespace korvat::native
