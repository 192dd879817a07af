#include "util/strings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tessel_util {
namespace {

// Converts a NUL-terminated string of one width into a new NUL-terminated
// array of the other width; `format` prints the input in the failure
// message.
template <typename U, typename V>
std::unique_ptr<V[]> UstringToVstring(const U* input,
                                      size_t (*convert)(V*, const U*, size_t),
                                      const char* format) {
  const size_t size = convert(nullptr, input, 0);
  if (size == static_cast<size_t>(-1)) {
    std::fprintf(stderr, "UstringToVstring: invalid input \"");
    std::fprintf(stderr, format, input);
    std::fprintf(stderr, "\"\n");
    std::exit(kConversionFailureExitCode);
  }
  std::unique_ptr<V[]> output(new V[size + 1]);
  convert(output.get(), input, size + 1);
  output[size] = 0;
  return output;
}

// wcstombs of the Microsoft runtimes in their default locale: a character
// up to 255 becomes the byte of the same value, any other character fails
// the whole conversion. Wine's runtime neither fails nor keeps the text (it
// stops at such a character or puts a look-alike letter in its place), so
// the rule is applied here rather than left to the runtime.
size_t NarrowInDefaultLocale(char* output, const wchar_t* input, size_t size) {
  size_t length = 0;
  for (; input[length] != L'\0'; ++length) {
    if (static_cast<uint32_t>(input[length]) > 0xFF) {
      return static_cast<size_t>(-1);
    }
  }
  if (output == nullptr) return length;
  size_t written = 0;
  for (; written < length && written < size; ++written) {
    output[written] = static_cast<char>(input[written]);
  }
  if (written < size) output[written] = '\0';
  return written;
}

}  // namespace

std::wstring ToWideString(const std::string& narrow) {
  return std::wstring(
      UstringToVstring<char, wchar_t>(narrow.c_str(), std::mbstowcs, "%s")
          .get());
}

std::string ToNarrowString(const std::wstring& wide) {
  return std::string(
      UstringToVstring<wchar_t, char>(wide.c_str(), NarrowInDefaultLocale,
                                      "%ls").get());
}

}  // namespace tessel_util
