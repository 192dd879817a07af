// The console launcher's side of what the two launchers do differently
// (see subsystem.h): a console program whose children share its console,
// and whose text goes to its streams as they are.
#include "launcher/subsystem/subsystem.h"

namespace korvat::launcher {

// _CONSOLE_APP of the C runtime's start-up code.
int RuntimeAppType() { return 1; }

ChildStartup::ChildStartup(bool no_window, HANDLE job)
    : flags_(no_window ? CREATE_NO_WINDOW : 0), job_(job) {
  startup_.StartupInfo.cb = sizeof(startup_.StartupInfo);
  NameAttributes(0);
}

bool TakeTextWithoutStream(StandardStream, HANDLE, std::wstring_view) {
  return false;
}

}  // namespace korvat::launcher
