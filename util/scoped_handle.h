// Owners that close what they hold on every path out of a scope: a Win32
// handle (closed with CloseHandle) and a C runtime file stream. Handles of
// the file-system seam have their own owner, which closes them through the
// seam (native/windows/file_system.h).
#ifndef TESSEL_UTIL_SCOPED_HANDLE_H_
#define TESSEL_UTIL_SCOPED_HANDLE_H_

#include <windows.h>

#include <cstdio>
#include <memory>

namespace tessel_util {

struct Win32HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using ScopedHandle = std::unique_ptr<void, Win32HandleCloser>;

struct FileStreamCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using ScopedFile = std::unique_ptr<std::FILE, FileStreamCloser>;

}  // namespace tessel_util

#endif  // TESSEL_UTIL_SCOPED_HANDLE_H_
