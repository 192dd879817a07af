#include "util/last_error.h"

#include <windows.h>

#include "native/windows/file.h"
#include "native/windows/text.h"

namespace tessel_util {
namespace {

// The system's text in the ANSI code page, as the narrow message call gives
// it.
std::string ToAnsiCodePage(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int size = WideCharToMultiByte(CP_ACP, 0, text.data(),
                                       static_cast<int>(text.size()), nullptr,
                                       0, nullptr, nullptr);
  std::string result(size > 0 ? size : 0, '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                        &result[0], size, nullptr, nullptr);
  }
  return result;
}

}  // namespace

std::string ErrorCodeMessage(uint32_t code) {
  std::string result = "(error: " + korvat::native::DecimalText(code) + "): ";
  std::wstring text;
  if (korvat::native::SystemMessageText(code, &text)) {
    result += ToAnsiCodePage(text);
  } else {
    result += "no system message for this code\r\n";
  }
  return result;
}

std::string LastErrorMessage() {
  const DWORD code = GetLastError();
  if (code == 0) return "success";
  return ErrorCodeMessage(code);
}

}  // namespace tessel_util
