// Writes wide text to a standard stream so that it arrives as the text the
// user reads: through the wide console API on a console, as UTF-8 bytes on
// a file or pipe. The stream's translation mode is left as it was found.
#ifndef KORVAT_LAUNCHER_CONSOLE_TEXT_H_
#define KORVAT_LAUNCHER_CONSOLE_TEXT_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace korvat::launcher {

// UTF-8 form of wide text; unpaired surrogates become U+FFFD.
std::string ToUtf8(std::wstring_view text);

// Writes `text` to `stream` (stdout or stderr); line feeds get the line end
// of the platform's text mode.
void WriteWideText(std::FILE* stream, std::wstring_view text);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_CONSOLE_TEXT_H_
