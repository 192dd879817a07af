// The console's control events while a child runs. Windows sends each one
// to every process of the console, the launcher and its child alike. Ctrl+C
// and Ctrl+Break are the child's to answer: the launcher stays to pass on
// its exit code. A closing console window, a log-off or a shutdown would
// end the launcher at once (the default handling), and with it, through
// its job, the child in the middle of its own handling (a JVM's shutdown
// hooks, a Python program's handlers): the launcher waits for the child
// to end first. The GUI twin has no console and is sent none of them; the
// handler it registers as well stays idle.
#ifndef KORVAT_LAUNCHER_RUN_CONSOLE_EVENTS_H_
#define KORVAT_LAUNCHER_RUN_CONSOLE_EVENTS_H_

#include <windows.h>

namespace korvat::launcher {

// The handler routine. Ctrl+C and Ctrl+Break: TRUE at once. A close,
// log-off or shutdown event: FALSE, once the awaited child (if any) has
// ended, so that the default handling then ends the launcher. Should the
// child not end, the system's own time limit for the event ends both.
BOOL WINAPI HandleConsoleEvent(DWORD event);

// Registers HandleConsoleEvent while it lives. A handler routine is used
// rather than SetConsoleCtrlHandler(NULL, TRUE), whose ignore flag for
// Ctrl+C the child would inherit.
class ConsoleEventsHandled {
 public:
  ConsoleEventsHandled() { SetConsoleCtrlHandler(HandleConsoleEvent, TRUE); }
  ~ConsoleEventsHandled() { SetConsoleCtrlHandler(HandleConsoleEvent, FALSE); }
  ConsoleEventsHandled(const ConsoleEventsHandled&) = delete;
  ConsoleEventsHandled& operator=(const ConsoleEventsHandled&) = delete;
};

// While it lives, HandleConsoleEvent waits for `process` on a close,
// log-off or shutdown. Made once the child exists and before it runs, and
// gone before the process handle is closed.
class ChildAwaitedOnClose {
 public:
  explicit ChildAwaitedOnClose(HANDLE process);
  ~ChildAwaitedOnClose();
  ChildAwaitedOnClose(const ChildAwaitedOnClose&) = delete;
  ChildAwaitedOnClose& operator=(const ChildAwaitedOnClose&) = delete;
};

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_RUN_CONSOLE_EVENTS_H_
