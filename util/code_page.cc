// Text in a Windows code page without best-fit characters, and back.
#include "util/code_page.h"

#include "util/utf8.h"

namespace tessel_util {

std::string ToCodePage(std::wstring_view text, UINT code_page, bool* all_held) {
  BOOL used_default = FALSE;
  // Room for a double-byte code page, the widest that takes the flag: two
  // bytes for one UTF-16 unit.
  std::string bytes(text.size() * 2, '\0');
  const int length = static_cast<int>(text.size());
  // WC_NO_BEST_FIT_CHARS: a character without an exact counterpart (U+FF02,
  // the fullwidth quotation mark, whose best fit is '"') becomes the default
  // character, and the call tells so ("WideCharToMultiByte", Microsoft's
  // Win32 reference).
  const int size = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS,
                                       text.data(), length, &bytes[0],
                                       static_cast<int>(bytes.size()), "?",
                                       &used_default);
  *all_held = !used_default;
  // UTF-8 as the ANSI code page holds every character, and refuses the flag
  // (the same reference).
  if (size == 0) return ToUtf8(text);
  bytes.resize(static_cast<size_t>(size));
  return bytes;
}

bool HeldInCodePage(std::wstring_view text, UINT code_page) {
  bool held;
  ToCodePage(text, code_page, &held);
  return held;
}

std::wstring ThroughCodePage(std::wstring_view text, UINT code_page,
                             bool* all_held) {
  const std::string bytes = ToCodePage(text, code_page, all_held);
  const int size = static_cast<int>(bytes.size());
  std::wstring wide(bytes.size(), L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(
      code_page, 0, bytes.data(), size, &wide[0], size)));
  return wide;
}

}  // namespace tessel_util
