// The console's control events, from the moment a child may start until
// the launcher exits. Windows sends each one to every process of the
// console, the launcher and its child alike. An event that comes before a
// child has started ends the run: the runner starts no child, and the run
// removes what it made and exits with kConsoleEventExitCode. Once a child
// runs, Ctrl+C and Ctrl+Break are the child's to answer: the launcher
// stays, also when the event reaches it after the child has ended, to
// remove what its run made and pass on the child's exit code. A closing
// console window, a log-off or a shutdown would end the launcher at once
// (the default handling): before its clean-up, and, through its job, the
// child in the middle of its own handling (a JVM's shutdown hooks, a
// Python program's handlers). Instead the launcher's run goes on as it
// would: it awaits the child, cleans up and exits with the child's code,
// within the time the system gives the event. The GUI twin has no console
// and is sent none of them; the handler it registers as well stays idle.
#ifndef KORVAT_LAUNCHER_RUN_CONSOLE_EVENTS_H_
#define KORVAT_LAUNCHER_RUN_CONSOLE_EVENTS_H_

#include <cstdint>

namespace korvat::launcher {

// STATUS_CONTROL_C_EXIT, the code a console program ends with on Ctrl+C:
// the launcher's when an event came before its child started.
constexpr uint32_t kConsoleEventExitCode = 0xC000013A;

// Registers the launcher's handler for the rest of the process and, for a
// Java run (`java_run`), loads the libraries that such a run may load;
// called once, before the first child
// may start. A handler routine is used rather than
// SetConsoleCtrlHandler(NULL, TRUE), whose ignore flag for Ctrl+C the
// child would inherit.
void HandleConsoleEventsUntilExit(bool java_run);

// Whether an event has reached the handler.
bool ConsoleEventArrived();

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_RUN_CONSOLE_EVENTS_H_
