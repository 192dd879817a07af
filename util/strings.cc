// Narrow and wide text in the runtime's default locale, one byte per
// character.
#include "util/strings.h"

#include <cstdint>
#include <cwchar>

#include "native/windows/text.h"
#include "util/logging.h"

namespace tessel_util {

std::wstring ToWideString(const std::string& narrow) {
  // Up to the first NUL, as the C conversion reads its input.
  return korvat::native::WidenBytes(narrow.c_str());
}

// wcstombs of the Microsoft runtimes in their default locale: a character
// up to 255 becomes the byte of the same value, any other character fails
// the whole conversion. Wine's runtime neither fails nor keeps the text (it
// stops at such a character or puts a look-alike letter in its place), so
// the rule is applied here rather than left to the runtime.
std::string ToNarrowStringOrExit(const std::wstring& wide) {
  const size_t length = std::wcslen(wide.c_str());
  // Sized through resize(), a member the image has already, rather than
  // the constructor that fills (size:).
  std::string narrow;
  narrow.resize(length);
  for (size_t i = 0; i < length; ++i) {
    if (static_cast<uint32_t>(wide[i]) > 0xFF) {
      // The input as printf's "%ls" prints it in the default locale: up to
      // the first character that has no byte. Written directly, so that no
      // printf engine is linked into the launcher for one message.
      // Appended piece by piece: operator+ on a literal would bring a
      // member of its own into the image (size:).
      narrow.resize(i);
      std::string line = "UstringToVstring: invalid input \"";
      line += narrow;
      line += "\"\n";
      WriteToStandardError(line);
      EndProcess(kConversionFailureExitCode);
    }
    narrow[i] = static_cast<char>(wide[i]);
  }
  return narrow;
}

}  // namespace tessel_util
