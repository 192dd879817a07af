#include "launcher/console_text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace korvat::launcher {

std::string ToUtf8(std::wstring_view text) {
  if (text.empty()) return std::string();
  // Without WC_ERR_INVALID_CHARS an unpaired surrogate becomes U+FFFD.
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length,
                                       nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &out[0], size,
                        nullptr, nullptr);
  }
  return out;
}

void WriteWideText(std::FILE* stream, std::wstring_view text) {
  const int fd = _fileno(stream);
  std::fflush(stream);
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD console_mode = 0;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &console_mode)) {
    // A console shows UTF-16 through the wide API whatever its code page.
    std::wstring console_text;
    for (wchar_t c : text) {
      if (c == L'\n') console_text += L'\r';
      console_text += c;
    }
    DWORD written = 0;
    WriteConsoleW(handle, console_text.data(),
                  static_cast<DWORD>(console_text.size()), &written, nullptr);
    return;
  }
  // Plain text mode passes the UTF-8 bytes through and turns LF into CR LF;
  // the runtime's wide text modes would re-encode them (and under some
  // runtimes write UTF-16 instead of UTF-8).
  const int previous_mode = _setmode(fd, _O_TEXT);
  const std::string bytes = ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
  if (previous_mode != -1) _setmode(fd, previous_mode);
}

}  // namespace korvat::launcher
