#include "util/file_windows.h"

#include <windows.h>

#include <cwctype>
#include <memory>

#include "util/last_error.h"
#include "util/logging.h"

namespace tessel_util {

std::wstring LowercaseCurrentDirectoryW() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::unique_ptr<wchar_t[]> buffer(new wchar_t[size + 1]);
  const DWORD length = GetCurrentDirectoryW(size, buffer.get());
  if (length == 0 || length >= size) {
    LogFatal(__FILE__, __LINE__, kFileSystemFatalExitCode,
             "GetCurrentDirectoryW failed: " + LastErrorMessage());
  }
  for (DWORD i = 0; i < length; ++i) {
    buffer[i] = static_cast<wchar_t>(std::towlower(buffer[i]));
  }
  return std::wstring(buffer.get(), length);
}

}  // namespace tessel_util
