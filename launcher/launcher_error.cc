// The "LAUNCHER ERROR: " line: composing a message from its pieces, printing
// it, and the one way out with exit code 1.
#include "launcher/launcher_error.h"

#include <windows.h>

#include <cstdio>

#include "launcher/run/console_text.h"
#include "native/windows/text.h"
#include "util/last_error.h"
#include "util/process_exit.h"

namespace korvat::launcher {

// The view measures the text up to its terminator, so `text` must not be null.
MessagePiece::MessagePiece(const wchar_t* text)
    : MessagePiece(std::wstring_view(text)) {}

const char MessagePiece::kSignedNumber = 0;
const char MessagePiece::kUnsignedNumber = 0;

void MessagePiece::AppendTo(std::wstring* out) const {
  if (text_ == &kSignedNumber) {
    native::AppendWideDecimalText(out, value_);
    return;
  }
  if (text_ == &kUnsignedNumber) {
    native::AppendWideDecimalText(out, static_cast<uint64_t>(value_));
    return;
  }
  const size_t size = static_cast<size_t>(value_) >> 1;
  if (value_ & 1) {
    native::AppendWidenedBytes(
        out, std::string_view(static_cast<const char*>(text_), size));
  } else {
    out->append(static_cast<const wchar_t*>(text_), size);
  }
}

// Pieces only point at their text, which must outlive this call; the result holds its own copy.
std::wstring ComposeMessage(std::initializer_list<MessagePiece> pieces) {
  std::wstring message;
  for (const MessagePiece& piece : pieces) piece.AppendTo(&message);
  return message;
}

void PrintLauncherErrorMessage(const std::wstring& message) {
  std::wstring line = L"LAUNCHER ERROR: ";
  line += message;
  line += L'\n';
  WriteWideText(StandardStream::kError, line);
}

void ExitWithLauncherErrorMessage(const std::wstring& message) {
  PrintLauncherErrorMessage(message);
  tessel_util::EndProcess(tessel_util::kLauncherErrorExitCode);
}

void PrintLauncherErrorPieces(std::initializer_list<MessagePiece> pieces) {
  PrintLauncherErrorMessage(ComposeMessage(pieces));
}

void ExitWithLauncherErrorPieces(std::initializer_list<MessagePiece> pieces) {
  ExitWithLauncherErrorMessage(ComposeMessage(pieces));
}

void ExitWithPathFailure(MessagePiece failure, const std::wstring& path,
                         MessagePiece reason) {
  ExitWithLauncherError(failure, path, ": ", reason);
}

std::wstring DescribeLastError() {
  // Read before anything else here, as a later system call could overwrite the code.
  const DWORD code = GetLastError();
  if (code == 0) return std::wstring();
  return tessel_util::ErrorCodeMessage(code);
}

std::wstring DescribeLastErrorInLine() {
  std::wstring text = DescribeLastError();
  // "Access is denied.\r\n" becomes "Access is denied."; the emptiness test comes first because
  // back() needs a character.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' ||
                           text.back() == L' ')) {
    text.pop_back();
  }
  return text;
}

}  // namespace korvat::launcher
