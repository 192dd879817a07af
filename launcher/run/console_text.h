// Writes wide text to a standard stream so that it arrives as the text the
// user reads: through the wide console API on a console, as UTF-8 bytes on
// a file or pipe, each line feed as the CR LF of a text stream. The
// stream's translation mode is neither used nor changed.
#ifndef KORVAT_LAUNCHER_RUN_CONSOLE_TEXT_H_
#define KORVAT_LAUNCHER_RUN_CONSOLE_TEXT_H_

#include <string>
#include <string_view>

namespace korvat::launcher {

// The standard streams the launcher writes to, by their C runtime
// descriptors.
enum class StandardStream : int { kOutput = 1, kError = 2 };

// Writes `text` to `stream`, after whatever the C runtime still holds in
// its buffers for any stream, unless the subsystem takes it for want of a
// usable handle (TakeTextWithoutStream, launcher/subsystem/subsystem.h).
void WriteWideText(StandardStream stream, std::wstring_view text);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_RUN_CONSOLE_TEXT_H_
