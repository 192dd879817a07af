// The console's control events until the launcher exits (see
// console_events.h).
#include "launcher/run/console_events.h"

#include <windows.h>

#include <atomic>

namespace korvat::launcher {
namespace {

// Every library that the launcher loads itself during a run (rather than
// through its imports): advapi32 for the classpath jar's random name
// (random_name.cc). Wine 8 holds the lock of its handler list while a
// handler runs, and a close, log-off or shutdown keeps the handler for
// good; a library loaded then whose start-up registers a handler of its
// own (ucrtbase, which advapi32 brings) waits for that lock while it holds
// the loader lock, and the launcher hangs. Loaded before the handler is
// installed, each stays loaded for the process, and a later load of it
// only counts a reference.
constexpr const wchar_t* kLibrariesOfARun[] = {L"advapi32.dll"};

// Set by the handler, read by the runner before it lets a child run: the
// one thing the handler touches.
std::atomic<bool> event_arrived{false};

BOOL WINAPI HandleConsoleEvent(DWORD event) {
  event_arrived.store(true);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT: the process
  // ends once the handler returns, whatever it returns ("HandlerRoutine
  // callback function", Microsoft's Win32 reference), so it never does.
  // The launcher's own thread awaits the child, which has the event too,
  // or starts none; removes the run's files and ends the process with the
  // child's exit code or kConsoleEventExitCode, and this thread with it;
  // should that take longer than the system allows for the event, the
  // system ends the launcher, and the job the child.
  for (;;) Sleep(INFINITE);
}

}  // namespace

// Once only: a later registration would wait for ever behind a closing
// event, as a library's does above.
void HandleConsoleEventsUntilExit() {
  for (const wchar_t* library : kLibrariesOfARun) {
    LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  SetConsoleCtrlHandler(HandleConsoleEvent, TRUE);
}

bool ConsoleEventArrived() { return event_arrived.load(); }

}  // namespace korvat::launcher
