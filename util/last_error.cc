#include "util/last_error.h"

#include <windows.h>

namespace tessel_util {

std::string ErrorCodeMessage(uint32_t code) {
  std::string result = "(error: " + std::to_string(code) + "): ";
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<char*>(&text), 0, nullptr);
  if (length == 0) {
    result += "no system message for this code\r\n";
  } else {
    result.append(text, length);
  }
  if (text != nullptr) LocalFree(text);
  return result;
}

std::string LastErrorMessage() {
  const DWORD code = GetLastError();
  if (code == 0) return "success";
  return ErrorCodeMessage(code);
}

}  // namespace tessel_util
