// The console launcher's side of what the two launchers do differently
// (see subsystem.h): a console program whose children share its console,
// and text without a stream to take it is lost.
#include "launcher/subsystem.h"

namespace korvat::launcher {

// _CONSOLE_APP of the C runtime's start-up code.
int RuntimeAppType() { return 1; }

bool ChildConsolesHidden() { return false; }

void ShowWithoutStream(StandardStream, std::wstring_view) {}

}  // namespace korvat::launcher
