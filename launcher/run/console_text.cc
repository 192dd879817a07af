// Wide text to a standard stream: the console's wide API, or UTF-8 bytes on
// a file or pipe, with CR LF line ends.
#include "launcher/run/console_text.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

#include "launcher/files.h"
#include "launcher/subsystem/subsystem.h"
#include "util/utf8.h"

namespace korvat::launcher {

void WriteWideText(StandardStream stream, std::wstring_view text) {
  // Output the runtime buffers for this stream or the other one comes
  // first, as it was written first.
  std::fflush(nullptr);
  const HANDLE handle =
      reinterpret_cast<HANDLE>(_get_osfhandle(static_cast<int>(stream)));
  if (TakeTextWithoutStream(stream, handle, text)) return;
  // Text-mode line ends, as a text stream writes them: CR LF for every LF.
  std::wstring lines;
  lines.reserve(text.size() + 8);
  for (wchar_t c : text) {
    if (c == L'\n') lines += L'\r';
    lines += c;
  }
  DWORD console_mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(handle, &console_mode)) {
    // A console shows UTF-16 through the wide API whatever its code page.
    WriteConsoleW(handle, lines.data(), static_cast<DWORD>(lines.size()),
                  &written, nullptr);
    return;
  }
  // The bytes as they are: the runtime's wide text modes would re-encode
  // them (and under some runtimes write UTF-16 instead of UTF-8).
  std::wstring error;
  WriteAll(handle, tessel_util::ToUtf8(lines), &error);
}

}  // namespace korvat::launcher
