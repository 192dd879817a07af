// The text of a Windows error code: "(error: N): " and the system's message,
// wide, or in UTF-8 for the narrow log texts.
#include "util/last_error.h"

#include <windows.h>

#include "native/windows/file.h"
#include "native/windows/text.h"
#include "util/utf8.h"

namespace tessel_util {

std::wstring ErrorCodeMessage(uint32_t code) {
  using korvat::native::AppendWidenedBytes;
  std::wstring result;
  AppendWidenedBytes(&result, "(error: ");
  korvat::native::AppendWideDecimalText(&result, uint64_t{code});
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
  // UTF-8: the ANSI code page would hold only the letters of one script,
  // and a reader of the bytes could not tell which.
  return ToUtf8(ErrorCodeMessage(code));
}

}  // namespace tessel_util
