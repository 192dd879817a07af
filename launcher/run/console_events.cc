// The console's control events until the launcher exits (see
// console_events.h).
#include "launcher/run/console_events.h"

#include <windows.h>

namespace korvat::launcher {
namespace {

BOOL WINAPI HandleConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT: the process
  // ends once the handler returns, whatever it returns ("HandlerRoutine
  // callback function", Microsoft's Win32 reference), so it never does.
  // The launcher's own thread awaits the child, which has the event too,
  // removes the run's files and ends the process with the child's exit
  // code, and this thread with it; should that take longer than the system
  // allows for the event, the system ends the launcher, and the job the
  // child.
  for (;;) Sleep(INFINITE);
}

}  // namespace

// Once only: Wine holds the lock of its handler list while a handler runs,
// so a later registration would wait for ever behind a closing event.
void HandleConsoleEventsUntilExit() {
  SetConsoleCtrlHandler(HandleConsoleEvent, TRUE);
}

}  // namespace korvat::launcher
