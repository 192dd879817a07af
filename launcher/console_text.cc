#include "launcher/console_text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace korvat::launcher {

std::wstring FormatWideMessage(const wchar_t* format, va_list args) {
  std::wstring out;
  for (const wchar_t* p = format; *p != L'\0'; ++p) {
    if (p[0] == L'%' && p[1] == L's') {
      const wchar_t* text = va_arg(args, const wchar_t*);
      out += text != nullptr ? text : L"(null)";
      ++p;
    } else if (p[0] == L'%' && p[1] == L'h' && p[2] == L's') {
      const char* text = va_arg(args, const char*);
      if (text == nullptr) text = "(null)";
      for (; *text != '\0'; ++text) {
        out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
      }
      p += 2;
    } else if (p[0] == L'%' && p[1] == L'%') {
      out += L'%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = static_cast<uint16_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
        static_cast<uint16_t>(text[i + 1]) >= 0xDC00 &&
        static_cast<uint16_t>(text[i + 1]) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) +
          (static_cast<uint16_t>(text[++i]) - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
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
