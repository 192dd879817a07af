// The console's control events until the launcher exits (see
// console_events.h).
#include "launcher/run/console_events.h"

#include <windows.h>

#include <atomic>

namespace korvat::launcher {
namespace {

// Every library that the launcher loads itself during a Java run (rather
// than through its imports): advapi32 for the classpath jar's or argument
// file's random name (random_name.cc); the other kinds load none, and so
// spare every launch its start-up. Wine 8 runs the console's handlers holding the lock of
// its handler list, and the launcher's handler keeps a close, log-off or
// shutdown for good, as does the default one, which ends the process
// there and needs the loader lock for it; a library whose start-up
// registers a handler of its own (ucrtbase, which advapi32 brings) waits
// for that list while its load holds the loader lock, and the launcher
// hangs. So each is loaded once, at the installation, while the handler
// still lets every event go at once; a later load of it only counts a
// reference.
constexpr const wchar_t* kLibrariesOfARun[] = {L"advapi32.dll"};

// The one word that the handler touches: whether an event has come, read
// by the runner before it lets a child run, and whether the libraries are
// loaded, from when on the handler keeps the events that end a process.
constexpr int kEventArrived = 1;
constexpr int kLibrariesLoaded = 2;
std::atomic<int> state{0};

BOOL WINAPI HandleConsoleEvent(DWORD event) {
  const int before = state.fetch_or(kEventArrived);
  // An event while the libraries load is let go, so that their loads can
  // take the handler list; the run ends before its child all the same.
  // (Windows ends the process once a close, log-off or shutdown handler
  // returns, before the run has made anything; Wine lets it go on.)
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ||
      (before & kLibrariesLoaded) == 0) {
    return TRUE;
  }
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

// Once only: a later registration would wait for ever behind a kept event,
// as a library's does above.
void HandleConsoleEventsUntilExit(bool java_run) {
  SetConsoleCtrlHandler(HandleConsoleEvent, TRUE);
  for (const wchar_t* library : kLibrariesOfARun) {
    if (java_run) LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  state.fetch_or(kLibrariesLoaded);
}

bool ConsoleEventArrived() { return (state.load() & kEventArrived) != 0; }

}  // namespace korvat::launcher
