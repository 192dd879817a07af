#include "launcher/environment.h"

#include <windows.h>

#include <vector>

namespace korvat::launcher {
namespace {

// A value holds at most 32,767 units with its terminator; one unit more
// keeps the buffer terminated whatever the call leaves in it.
constexpr DWORD kValueCapacity = 32767;

}  // namespace

bool LookupEnvironmentVariable(const std::wstring& name, std::wstring* value) {
  std::vector<wchar_t> buffer(kValueCapacity + 1, L'\0');
  const DWORD length =
      GetEnvironmentVariableW(name.c_str(), buffer.data(), kValueCapacity);
  // 0: unset, empty or failed. A result at or above the offered size is the
  // size the value would need, and the buffer then holds nothing defined.
  if (length == 0 || length >= kValueCapacity) return false;
  value->assign(buffer.data(), length);
  return true;
}

bool AssignEnvironmentVariable(const std::wstring& name,
                               const std::wstring& value) {
  // A null value would delete the variable; an empty text keeps it, empty.
  return SetEnvironmentVariableW(name.c_str(), value.c_str()) != 0;
}

}  // namespace korvat::launcher
