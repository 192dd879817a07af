// How launcher code reports a failure: one "LAUNCHER ERROR: " line on
// standard error in UTF-8, then either back to the caller or out of the
// process with exit code 1.
//
// A message is a sequence of typed pieces rather than a format: wide text
// goes in as it is, a narrow string literal as written (the messages' own
// words are ASCII, and stored narrow they take half the bytes), any other
// narrow text only through Narrow() (each byte widened to the character of
// the same value), numbers in decimal. A piece of the wrong kind, such as a
// narrow string that is not a literal, does not compile.
#ifndef KORVAT_LAUNCHER_LAUNCHER_ERROR_H_
#define KORVAT_LAUNCHER_LAUNCHER_ERROR_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace korvat::launcher {

// Narrow text for a message, each byte shown as the character of its value.
struct Narrow {
  explicit Narrow(std::string_view text) : bytes(text) {}
  std::string_view bytes;
};

class MessagePiece {
 public:
  MessagePiece(const wchar_t* text);
  MessagePiece(const std::wstring& text)
      : MessagePiece(std::wstring_view(text)) {}
  MessagePiece(std::wstring_view text)
      : text_(text.data()), value_(text.size()), kind_(kWide) {}
  MessagePiece(Narrow text)
      : text_(text.bytes.data()), value_(text.bytes.size()), kind_(kNarrow) {}
  template <size_t N>
  MessagePiece(const char (&literal)[N])
      : text_(literal), value_(N - 1), kind_(kNarrow) {}
  template <typename Integer,
            typename = std::enable_if_t<
                std::is_integral_v<Integer> && !std::is_same_v<Integer, bool> &&
                !std::is_same_v<Integer, char> &&
                !std::is_same_v<Integer, wchar_t>>>
  MessagePiece(Integer number)
      : value_(static_cast<int64_t>(number)),
        kind_(std::is_unsigned_v<Integer> ? kUnsigned : kSigned) {}

  void AppendTo(std::wstring* out) const;

 private:
  enum Kind : uint8_t { kWide, kNarrow, kSigned, kUnsigned };

  // Three words, so that every piece of every message is built in a few
  // stores: a text's first unit and length, or a number and no text.
  const void* text_ = nullptr;
  int64_t value_;
  Kind kind_;
};

// The pieces joined into one text.
std::wstring ComposeMessage(std::initializer_list<MessagePiece> pieces);

void PrintLauncherErrorMessage(const std::wstring& message);
[[noreturn]] void ExitWithLauncherErrorMessage(const std::wstring& message);

template <typename... Pieces>
void PrintLauncherError(const Pieces&... pieces) {
  PrintLauncherErrorMessage(ComposeMessage({pieces...}));
}

template <typename... Pieces>
[[noreturn]] void ExitWithLauncherError(const Pieces&... pieces) {
  ExitWithLauncherErrorMessage(ComposeMessage({pieces...}));
}

// "(error: N): " + the system's text for the thread's last error, or the
// empty string when the last error is 0. Call it right after the failing
// call. Wide, as the system gives it: the text is in the user's language,
// which no single-byte form holds in general.
std::wstring DescribeLastError();

// DescribeLastError without the line break the system ends its text in,
// for a reason that stands inside a message's one line.
std::wstring DescribeLastErrorInLine();

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_LAUNCHER_ERROR_H_
