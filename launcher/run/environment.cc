// Reading and setting environment variables, an empty value counting as
// unset.
#include "launcher/run/environment.h"

#include "native/windows/text.h"

#include <windows.h>

#include <string>

namespace korvat::launcher {
namespace {

// Enough for most values in one call; a longer one is read again at the
// size the system reports.
constexpr DWORD kFirstCapacity = 1024;

}  // namespace

bool LookupEnvironmentVariable(const wchar_t* name, std::wstring* value) {
  // A string as the buffer: its code is in the image anyway.
  // Sized through resize() rather than the filling constructor (size:).
  std::wstring buffer;
  buffer.resize(kFirstCapacity);
  for (;;) {
    const DWORD capacity = static_cast<DWORD>(buffer.size());
    const DWORD length = GetEnvironmentVariableW(name, &buffer[0], capacity);
    // 0: unset, empty or failed.
    if (length == 0) return false;
    if (length < capacity) {
      native::AssignText(value, std::wstring_view(buffer.data(), length));
      return true;
    }
    // Too small: the result is the size the value needs, terminator
    // included (32,768 for a value of the longest length the system holds),
    // and the value may have grown since the last call.
    buffer.resize(length);
  }
}

bool AssignEnvironmentVariable(const std::wstring& name,
                               const std::wstring& value) {
  // A null value would delete the variable; an empty text keeps it, empty.
  return SetEnvironmentVariableW(name.c_str(), value.c_str()) != 0;
}

}  // namespace korvat::launcher
