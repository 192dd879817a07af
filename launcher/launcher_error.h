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
      : text_(text.data()), value_(static_cast<int64_t>(text.size() << 1)) {}
  MessagePiece(Narrow text)
      : text_(text.bytes.data()),
        value_(static_cast<int64_t>(text.bytes.size() << 1 | 1)) {}
  template <size_t N>
  MessagePiece(const char (&literal)[N])
      : text_(literal), value_(static_cast<int64_t>((N - 1) << 1 | 1)) {}
  template <typename Integer,
            typename = std::enable_if_t<
                std::is_integral_v<Integer> && !std::is_same_v<Integer, bool> &&
                !std::is_same_v<Integer, char> &&
                !std::is_same_v<Integer, wchar_t>>>
  MessagePiece(Integer number)
      : text_(std::is_unsigned_v<Integer> ? &kUnsignedNumber : &kSignedNumber),
        value_(static_cast<int64_t>(number)) {}

  void AppendTo(std::wstring* out) const;

 private:
  // What a number's piece points to in place of a text.
  static const char kSignedNumber;
  static const char kUnsignedNumber;

  // Two words, so that every piece of every message is built in two or
  // three stores: a text's first unit, and its length doubled with the
  // lowest bit set for narrow text; or the mark of a number, and the
  // number.
  const void* text_;
  int64_t value_;
};

// The pieces joined into one text.
std::wstring ComposeMessage(std::initializer_list<MessagePiece> pieces);

void PrintLauncherErrorMessage(const std::wstring& message);
[[noreturn]] void ExitWithLauncherErrorMessage(const std::wstring& message);

// The message of `pieces`, composed and printed (and the process ended) in
// one call, so that no caller holds the composed text (size:).
void PrintLauncherErrorPieces(std::initializer_list<MessagePiece> pieces);
[[noreturn]] void ExitWithLauncherErrorPieces(
    std::initializer_list<MessagePiece> pieces);

template <typename... Pieces>
void PrintLauncherError(const Pieces&... pieces) {
  PrintLauncherErrorPieces({pieces...});
}

template <typename... Pieces>
[[noreturn]] void ExitWithLauncherError(const Pieces&... pieces) {
  ExitWithLauncherErrorPieces({pieces...});
}

// The end of the process with `failure`, `path`, ": " and `reason`, the
// shape of each message about one path and why it failed.
[[noreturn]] void ExitWithPathFailure(MessagePiece failure,
                                      const std::wstring& path,
                                      MessagePiece reason);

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
