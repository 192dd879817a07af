// UTF-8 and wide (UTF-16) text: the one home of both conversions, for
// console output, launch-info values, manifest lines and the messages
// that show them, classpath URLs and the system's error texts in the log
// lines.
#ifndef TESSEL_UTIL_UTF8_H_
#define TESSEL_UTIL_UTF8_H_

#include <string>
#include <string_view>

namespace tessel_util {

// UTF-8 form of wide text; unpaired surrogates become U+FFFD.
std::string ToUtf8(std::wstring_view text);

// UTF-8 form of wide text into `*utf8`; false, with `*utf8` empty, when the
// text holds an unpaired surrogate.
bool EncodeUtf8(std::wstring_view text, std::string* utf8);

// Whether `bytes` are well-formed UTF-8, as DecodeUtf8 takes them.
bool IsUtf8(std::string_view bytes);

// `bytes` as UTF-8 into `*text`; false for any ill-formed sequence
// (overlong forms, surrogates, values above U+10FFFF).
bool DecodeUtf8(std::string_view bytes, std::wstring* text);

// `bytes` into `*text` as text of no declared encoding is read: as UTF-8
// when `utf8` is set and they are UTF-8, else each byte as the character of
// its value.
void DecodeUtf8OrBytes(std::string_view bytes, bool utf8, std::wstring* text);

}  // namespace tessel_util

#endif  // TESSEL_UTIL_UTF8_H_
