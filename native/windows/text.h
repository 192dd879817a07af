// Small text rules that every layer shares, so that each has one home: ASCII
// letter case, the namespace prefixes of Windows paths, separator flips,
// byte widening and decimal numbers (std::to_chars: no printf engine, which
// the launcher keeps out of its image for size).
#ifndef KORVAT_NATIVE_WINDOWS_TEXT_H_
#define KORVAT_NATIVE_WINDOWS_TEXT_H_

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace korvat::native {

// The length of each namespace prefix: "\\?\", "\\.\" and "\??\".
constexpr size_t kNamespacePrefixLength = 4;

inline wchar_t AsciiLower(wchar_t c) {
  return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// A to Z lowered, every other character kept.
inline void AsciiLowerInPlace(std::wstring* text) {
  for (wchar_t& c : *text) c = AsciiLower(c);
}

// "\\?\", "\\.\" or "\??\". Reads left to right and stops at the first
// mismatch, so it never reads past the terminator of a shorter text.
inline bool HasNamespacePrefix(const wchar_t* path) {
  return path[0] == L'\\' &&
         ((path[1] == L'\\' && (path[2] == L'?' || path[2] == L'.')) ||
          (path[1] == L'?' && path[2] == L'?')) &&
         path[3] == L'\\';
}

inline std::wstring WithForwardSlashes(std::wstring path) {
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

inline std::wstring WithBackslashes(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// Each byte becomes the wide character of the same value, as the runtime's
// default locale widens it.
inline void AppendWidenedBytes(std::wstring* out, std::string_view bytes) {
  const size_t start = out->size();
  out->resize(start + bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    (*out)[start + i] =
        static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
  }
}

inline std::wstring WidenBytes(std::string_view bytes) {
  std::wstring out;
  AppendWidenedBytes(&out, bytes);
  return out;
}

// A number in decimal, with a minus sign when negative.
inline std::string DecimalText64(int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof(digits), value);
  return std::string(digits, result.ptr);
}

inline std::string DecimalText64(uint64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof(digits), value);
  return std::string(digits, result.ptr);
}

// Every integer type goes through one of the two 64-bit forms above, so
// that an image holds two copies of the digit code, not one per type.
template <typename Integer>
std::string DecimalText(Integer value) {
  using Wide =
      std::conditional_t<std::is_signed_v<Integer>, int64_t, uint64_t>;
  return DecimalText64(static_cast<Wide>(value));
}

template <typename Integer>
std::wstring WideDecimalText(Integer value) {
  return WidenBytes(DecimalText(value));
}

}  // namespace korvat::native

#endif  // KORVAT_NATIVE_WINDOWS_TEXT_H_
