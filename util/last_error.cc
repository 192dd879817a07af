// The narrow text of a Windows error code: "(error: N): " and the system's
// message in the ANSI code page.
#include "util/last_error.h"

#include <windows.h>

#include "native/windows/file.h"
#include "native/windows/text.h"

namespace tessel_util {
namespace {

// Appends `text` in the ANSI code page, as the narrow message call gives
// the system's text.
void AppendInAnsiCodePage(std::string* out, const std::wstring& text) {
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr,
                                       0, nullptr, nullptr);
  if (size <= 0) return;
  const size_t start = out->size();
  out->resize(start + size);
  WideCharToMultiByte(CP_ACP, 0, text.data(), length, &(*out)[start], size,
                      nullptr, nullptr);
}

}  // namespace

std::string ErrorCodeMessage(uint32_t code) {
  std::string result = "(error: ";
  result += korvat::native::DecimalText(code);
  result += "): ";
  std::wstring text;
  if (korvat::native::SystemMessageText(code, &text)) {
    AppendInAnsiCodePage(&result, text);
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
