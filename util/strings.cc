#include "util/strings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tessel_util {
namespace {

// The input of a failed conversion as printf's "%s" and "%ls" print it in
// the default locale: narrow text as it is, wide text up to the first
// character that has no byte. Written directly, so that no printf engine is
// linked into every copy of the launcher for one message.
void PrintInput(const char* input) { std::fputs(input, stderr); }

void PrintInput(const wchar_t* input) {
  for (; *input != L'\0' && static_cast<uint32_t>(*input) <= 0xFF; ++input) {
    std::fputc(static_cast<unsigned char>(*input), stderr);
  }
}

// Converts a NUL-terminated string of one width into a new NUL-terminated
// array of the other width.
template <typename U, typename V>
std::unique_ptr<V[]> UstringToVstring(const U* input,
                                      size_t (*convert)(V*, const U*, size_t)) {
  const size_t size = convert(nullptr, input, 0);
  if (size == static_cast<size_t>(-1)) {
    std::fputs("UstringToVstring: invalid input \"", stderr);
    PrintInput(input);
    std::fputs("\"\n", stderr);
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
      UstringToVstring<char, wchar_t>(narrow.c_str(), std::mbstowcs)
          .get());
}

std::string ToNarrowString(const std::wstring& wide) {
  return std::string(
      UstringToVstring<wchar_t, char>(wide.c_str(), NarrowInDefaultLocale)
          .get());
}

}  // namespace tessel_util
