#include "util/strings.h"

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

}  // namespace

std::wstring ToWideString(const std::string& narrow) {
  return std::wstring(
      UstringToVstring<char, wchar_t>(narrow.c_str(), std::mbstowcs, "%s").get());
}

std::string ToNarrowString(const std::wstring& wide) {
  return std::string(
      UstringToVstring<wchar_t, char>(wide.c_str(), std::wcstombs, "%ls").get());
}

}  // namespace tessel_util
