// How launcher code reports a failure: one "LAUNCHER ERROR: " line on
// standard error in UTF-8, then either back to the caller or out of the
// process with exit code 1.
//
// A message is a sequence of typed pieces rather than a format: wide text
// goes in as it is, narrow text only through Narrow() (each byte widened to
// the character of the same value), numbers in decimal. A piece of the wrong
// kind, such as a bare narrow string, does not compile.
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
  MessagePiece(const wchar_t* text) : wide_(text) {}
  MessagePiece(const std::wstring& text) : wide_(text) {}
  MessagePiece(std::wstring_view text) : wide_(text) {}
  MessagePiece(Narrow text) : narrow_(text.bytes), is_narrow_(true) {}
  template <typename Integer,
            typename = std::enable_if_t<
                std::is_integral_v<Integer> && !std::is_same_v<Integer, bool> &&
                !std::is_same_v<Integer, char> &&
                !std::is_same_v<Integer, wchar_t>>>
  MessagePiece(Integer number)
      : number_(static_cast<int64_t>(number)),
        is_number_(true),
        is_unsigned_(std::is_unsigned_v<Integer>) {}

  void AppendTo(std::wstring* out) const;

 private:
  std::wstring_view wide_;
  std::string_view narrow_;
  int64_t number_ = 0;
  bool is_narrow_ = false;
  bool is_number_ = false;
  bool is_unsigned_ = false;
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
// call.
std::string DescribeLastError();

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_LAUNCHER_ERROR_H_
