// The console launcher's side of what the two launchers do differently
// (see subsystem.h): a console program whose children share its console,
// and whose text goes to its streams as they are.
#include "launcher/subsystem/subsystem.h"

namespace korvat::launcher {

// _CONSOLE_APP of the C runtime's start-up code.
int RuntimeAppType() { return 1; }

ChildStartup::ChildStartup(bool no_window)
    : flags_(no_window ? CREATE_NO_WINDOW : 0) {
  startup_.StartupInfo.cb = sizeof(startup_.StartupInfo);
}

ChildStartup::~ChildStartup() = default;

bool TakeTextWithoutStream(StandardStream, HANDLE, std::wstring_view) {
  return false;
}

}  // namespace korvat::launcher
