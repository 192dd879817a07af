// Small text rules that every layer shares, so that each has one home: ASCII
// letter case, the namespace prefixes of Windows paths, edits of a string
// that need no member of their own, separator flips, byte widening and
// decimal numbers (own digit loop: no printf engine, which
// the launcher keeps out of its image for size).
#ifndef KORVAT_NATIVE_WINDOWS_TEXT_H_
#define KORVAT_NATIVE_WINDOWS_TEXT_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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

// Edits through the members that every launcher image has already (clear,
// append, reserve, the move assignment): assign() and operator= from
// characters and insert() would bring std::basic_string's _M_replace, one
// for each character type, with their callers some 1 KB of an image (size:).

// `*text` made `value`.
inline void AssignText(std::string* text, std::string_view value) {
  text->clear();
  text->append(value.data(), value.size());
}
inline void AssignText(std::wstring* text, std::wstring_view value) {
  text->clear();
  text->append(value.data(), value.size());
}

// `prefix` put in front of `*text`.
inline void PrependText(std::wstring* text, std::wstring_view prefix) {
  std::wstring joined;
  joined.reserve(prefix.size() + text->size());
  joined.append(prefix.data(), prefix.size());
  joined += *text;
  *text = std::move(joined);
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
  // Through a plain pointer: the string's operator[] is a call of its own
  // in a size-optimised build, once for every byte.
  wchar_t* const wide = &(*out)[0] + start;
  for (size_t i = 0; i < bytes.size(); ++i) {
    wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
  }
}

// The same for NUL-terminated text such as a literal, measured here rather
// than at every call.
inline void AppendWidenedBytes(std::wstring* out, const char* bytes) {
  AppendWidenedBytes(out, std::string_view(bytes));
}

inline std::wstring WidenBytes(std::string_view bytes) {
  std::wstring out;
  AppendWidenedBytes(&out, bytes);
  return out;
}

// Whether `text` begins with `bytes`, each byte widened as above.
inline bool StartsWithWidenedBytes(const std::wstring& text,
                                   std::string_view bytes) {
  if (text.size() < bytes.size()) return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (text[i] != static_cast<unsigned char>(bytes[i])) return false;
  }
  return true;
}

// Whether `text` is `bytes`, each byte widened as above.
inline bool EqualsWidenedBytes(const std::wstring& text,
                               std::string_view bytes) {
  return text.size() == bytes.size() && StartsWithWidenedBytes(text, bytes);
}

// The decimal digits of `value`, after a minus sign when `negative`,
// appended to `*out`. Plain division by ten: the digit tables of
// std::to_chars take more bytes than the few numbers in messages and names
// are worth. Appended where the number goes, rather than made as a string
// of its own and appended then (size:).
template <typename Char>
void AppendDecimalDigits(std::basic_string<Char>* out, uint64_t value,
                         bool negative = false) {
  constexpr size_t kMaxText = 21;  // a sign and the largest 64-bit value
  Char text[kMaxText];
  size_t start = kMaxText;
  do {
    text[--start] = static_cast<Char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (negative) text[--start] = static_cast<Char>('-');
  out->append(text + start, kMaxText - start);
}

// A number in decimal, with a minus sign when negative, appended to `*out`.
// Every integer type goes through the one digit loop of its character type,
// so that an image holds two copies of the digit code, not one per integer
// type.
template <typename Char, typename Integer>
void AppendDecimalTextOf(std::basic_string<Char>* out, Integer value) {
  if constexpr (std::is_signed_v<Integer>) {
    // The magnitude of the most negative value still fits in 64 bits.
    const uint64_t bits = static_cast<uint64_t>(static_cast<int64_t>(value));
    AppendDecimalDigits(out, value < 0 ? 0 - bits : bits, value < 0);
  } else {
    AppendDecimalDigits(out, static_cast<uint64_t>(value));
  }
}

// The same as a text of its own.
template <typename Char, typename Integer>
std::basic_string<Char> DecimalTextOf(Integer value) {
  std::basic_string<Char> text;
  AppendDecimalTextOf(&text, value);
  return text;
}

template <typename Integer>
void AppendWideDecimalText(std::wstring* out, Integer value) {
  AppendDecimalTextOf(out, value);
}

template <typename Integer>
std::string DecimalText(Integer value) {
  return DecimalTextOf<char>(value);
}

template <typename Integer>
std::wstring WideDecimalText(Integer value) {
  return DecimalTextOf<wchar_t>(value);
}

}  // namespace korvat::native

#endif  // KORVAT_NATIVE_WINDOWS_TEXT_H_
