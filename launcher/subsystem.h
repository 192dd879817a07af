// Everything that the console launcher (launcher.exe) and its GUI twin
// (launcherw.exe) do differently. Each image links one of the two units
// behind this header: subsystem_console.cc or subsystem_gui.cc; every other
// unit is the same in both and asks here where they part.
#ifndef KORVAT_LAUNCHER_SUBSYSTEM_H_
#define KORVAT_LAUNCHER_SUBSYSTEM_H_

#include <string_view>

#include "launcher/console_text.h"

namespace korvat::launcher {

// The application type that the entry point reports to the C runtime
// (__set_app_type), which must match the image's subsystem.
int RuntimeAppType();

// Whether a child that the console launcher would start on the launcher's
// own console is started without a console window (CREATE_NO_WINDOW) and
// handed the launcher's standard handles instead.
bool ChildConsolesHidden();

// Takes `text` that was meant for `stream` when the launcher has no usable
// handle for that stream.
void ShowWithoutStream(StandardStream stream, std::wstring_view text);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_SUBSYSTEM_H_
