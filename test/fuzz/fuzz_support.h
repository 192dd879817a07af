// What the fuzz targets share: reading a fuzzer's bytes as text, showing
// text in a failure message, a scratch directory on the real file system,
// and the check that stops a run when a property is broken (libFuzzer then
// keeps the input).
#ifndef KORVAT_TEST_FUZZ_FUZZ_SUPPORT_H_
#define KORVAT_TEST_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace korvat::fuzz {

// Prints "broken property: " and `what`, then aborts.
[[noreturn]] void Broken(const std::string& what);

// Breaks the run unless `condition` holds; the message is built only then.
#define FUZZ_EXPECT(condition, message)                    \
  do {                                                     \
    if (!(condition)) {                                    \
      std::ostringstream fuzz_expect_text;                 \
      fuzz_expect_text << #condition << ": " << message;   \
      ::korvat::fuzz::Broken(fuzz_expect_text.str());      \
    }                                                      \
  } while (0)

// Bytes as UTF-16 units, so that every unit can be reached: well-formed
// UTF-8 is decoded, a UTF-8-style three-byte form of a surrogate (ED A0 80
// to ED BF BF) gives that lone surrogate, and any other byte gives the
// character of its value.
std::wstring UnitsOfBytes(std::string_view bytes);

// `text` cut at every `separator`: n separators give n + 1 pieces.
std::vector<std::string_view> SplitAt(std::string_view text, char separator);

// Text for a message, between < and >: printable ASCII as it is, anything
// else escaped (\xNN for bytes, \uNNNN for units).
std::string Shown(std::string_view bytes);
std::string Shown(const std::wstring& units);

// Each byte as the wide character of its value.
std::wstring Widened(std::string_view bytes);

// A directory of this process's own under the system's temporary
// directory, removed with what it holds when the process exits.
const std::string& ScratchDirectory();

// Writes `bytes` to the real file at `path`, replacing it.
void WriteRealFile(const std::string& path, std::string_view bytes);

// Whether a real file exists at `path`, and its bytes.
bool ReadRealFile(const std::string& path, std::string* bytes);

}  // namespace korvat::fuzz

#endif  // KORVAT_TEST_FUZZ_FUZZ_SUPPORT_H_
