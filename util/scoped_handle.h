// The owner of a Win32 handle, closed with CloseHandle on every path out of
// a scope. Handles of the file-system seam have their own owner, which
// closes them through the seam (native/windows/file_system.h); C runtime
// streams theirs beside the block reader that takes them
// (launch_info_format/launch_info_block.h).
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

}  // namespace tessel_util

#endif  // TESSEL_UTIL_SCOPED_HANDLE_H_
