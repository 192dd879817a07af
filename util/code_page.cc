// Text in a Windows code page without best-fit characters, and back.
#include "util/code_page.h"

namespace tessel_util {

bool ToCodePage(std::wstring_view text, UINT code_page, std::string* bytes) {
  BOOL used_default = FALSE;
  // Room for UTF-8, three bytes for one UTF-16 unit; a double-byte code
  // page takes two.
  bytes->resize(text.size() * 3);
  const int length = static_cast<int>(text.size());
  const int room = static_cast<int>(bytes->size());
  // WC_NO_BEST_FIT_CHARS: a character without an exact counterpart (U+FF02,
  // the fullwidth quotation mark, whose best fit is '"') becomes the default
  // character, and the call tells so ("WideCharToMultiByte", Microsoft's
  // Win32 reference).
  int size = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, text.data(),
                                 length, &(*bytes)[0], room, "?", &used_default);
  // UTF-8 as the ANSI code page holds every character, and refuses the flag
  // (the same reference).
  if (size == 0) {
    size = WideCharToMultiByte(code_page, 0, text.data(), length, &(*bytes)[0],
                               room, nullptr, nullptr);
  }
  bytes->resize(static_cast<size_t>(size));
  return !used_default;
}

bool HeldInCodePage(std::wstring_view text, UINT code_page) {
  std::string bytes;
  return ToCodePage(text, code_page, &bytes);
}

std::wstring ThroughCodePage(std::wstring_view text, UINT code_page) {
  std::string bytes;
  ToCodePage(text, code_page, &bytes);
  const int size = static_cast<int>(bytes.size());
  std::wstring wide;
  wide.resize(bytes.size());
  wide.resize(static_cast<size_t>(MultiByteToWideChar(
      code_page, 0, bytes.data(), size, &wide[0], size)));
  return wide;
}

}  // namespace tessel_util
