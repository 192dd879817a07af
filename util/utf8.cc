// Conversions between UTF-8 and wide text through the system's converter.
#include "util/utf8.h"

#include <windows.h>

#include <climits>

#include "native/windows/text.h"

namespace tessel_util {
namespace {

// `text` converted with WideCharToMultiByte `flags`; false when the system
// refuses it.
bool EncodeWithFlags(std::wstring_view text, DWORD flags, std::string* utf8) {
  utf8->clear();
  if (text.empty()) return true;
  if (text.size() > INT_MAX / 3) return false;
  // UTF-8 takes at most three bytes for one UTF-16 unit.
  utf8->resize(text.size() * 3);
  const int size = WideCharToMultiByte(
      CP_UTF8, flags, text.data(), static_cast<int>(text.size()), &(*utf8)[0],
      static_cast<int>(utf8->size()), nullptr, nullptr);
  utf8->resize(size > 0 ? static_cast<size_t>(size) : 0);
  return size > 0;
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
  // Without WC_ERR_INVALID_CHARS an unpaired surrogate becomes U+FFFD.
  std::string utf8;
  EncodeWithFlags(text, 0, &utf8);
  return utf8;
}

bool EncodeUtf8(std::wstring_view text, std::string* utf8) {
  return EncodeWithFlags(text, WC_ERR_INVALID_CHARS, utf8);
}

bool IsUtf8(std::string_view bytes) {
  return bytes.empty() ||
         (bytes.size() <= INT_MAX &&
          MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                              static_cast<int>(bytes.size()), nullptr, 0) > 0);
}

bool DecodeUtf8(std::string_view bytes, std::wstring* text) {
  text->clear();
  if (bytes.empty()) return true;
  if (bytes.size() > INT_MAX) return false;
  // Never more UTF-16 units than UTF-8 bytes.
  text->resize(bytes.size());
  const int length = MultiByteToWideChar(
      CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
      &(*text)[0], static_cast<int>(bytes.size()));
  text->resize(length > 0 ? static_cast<size_t>(length) : 0);
  return length > 0;
}

void DecodeUtf8OrBytes(std::string_view bytes, bool utf8, std::wstring* text) {
  text->clear();
  if (!utf8 || !DecodeUtf8(bytes, text)) {
    korvat::native::AppendWidenedBytes(text, bytes);
  }
}

}  // namespace tessel_util
