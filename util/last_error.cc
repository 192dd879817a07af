// The text of a Windows error code: "(error: N): " and the system's message,
// wide, or in UTF-8 for the narrow log texts.
#include "util/last_error.h"

#include <windows.h>

#include "native/windows/file.h"
#include "native/windows/text.h"

namespace tessel_util {
namespace {

// `text` in UTF-8. The ANSI code page would hold only the letters of one
// script, and a reader of the bytes could not tell which.
std::string InUtf8(const std::wstring& text) {
  // UTF-8 takes at most three bytes for one UTF-16 unit; the text is never
  // empty, as it holds at least the code.
  std::string out(text.size() * 3, '\0');
  const int size = WideCharToMultiByte(
      CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0],
      static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return out;
}

}  // namespace

std::wstring ErrorCodeMessage(uint32_t code) {
  using korvat::native::AppendWidenedBytes;
  std::wstring result;
  AppendWidenedBytes(&result, "(error: ");
  result += korvat::native::WideDecimalText(uint64_t{code});
  AppendWidenedBytes(&result, "): ");
  std::wstring text;
  if (korvat::native::SystemMessageText(code, &text)) {
    result += text;
  } else {
    AppendWidenedBytes(&result, "no system message for this code\r\n");
  }
  return result;
}

std::string LastErrorMessage() {
  const DWORD code = GetLastError();
  if (code == 0) return "success";
  return InUtf8(ErrorCodeMessage(code));
}

}  // namespace tessel_util
