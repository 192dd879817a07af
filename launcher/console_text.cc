#include "launcher/console_text.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

#include "launcher/subsystem.h"

namespace korvat::launcher {
namespace {

// Whether `handle`, the C runtime's handle of a standard stream, can take
// text. A process started without that standard handle (a GUI program
// started from Explorer, or by a parent that gave it none) has -2 there
// ("_get_osfhandle", Microsoft's C runtime reference); a parent may also
// have passed a value that names nothing in this process, for which
// GetFileType fails rather than report a type ("GetFileType", Microsoft's
// Win32 reference: FILE_TYPE_UNKNOWN with an error set).
bool IsUsableStreamHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      handle == reinterpret_cast<HANDLE>(-2)) {
    return false;
  }
  SetLastError(NO_ERROR);
  return GetFileType(handle) != FILE_TYPE_UNKNOWN ||
         GetLastError() == NO_ERROR;
}

}  // namespace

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

void WriteWideText(StandardStream stream, std::wstring_view text) {
  // Output the runtime buffers for this stream or the other one comes
  // first, as it was written first.
  std::fflush(nullptr);
  const HANDLE handle =
      reinterpret_cast<HANDLE>(_get_osfhandle(static_cast<int>(stream)));
  if (!IsUsableStreamHandle(handle)) {
    ShowWithoutStream(stream, text);
    return;
  }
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
  const std::string bytes = ToUtf8(lines);
  WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
            nullptr);
}

}  // namespace korvat::launcher
