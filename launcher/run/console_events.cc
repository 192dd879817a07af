// The console's control events while a child runs (see console_events.h).
#include "launcher/run/console_events.h"

#include <atomic>

namespace korvat::launcher {
namespace {

// The child that a close, log-off or shutdown waits for; null when none
// runs. It is the one piece of state outside a scope: the system calls a
// handler routine, a plain function, on a thread of its own, so the handle
// must be where that function can find it. Only ChildAwaitedOnClose sets
// and clears it; atomic, as the handler reads it on its own thread.
std::atomic<HANDLE> awaited_child{nullptr};

}  // namespace

BOOL WINAPI HandleConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT: the process
  // ends once the handler returns, whatever it returns ("HandlerRoutine
  // callback function", Microsoft's Win32 reference), so the child's end
  // is awaited first.
  const HANDLE child = awaited_child.load();
  if (child != nullptr) WaitForSingleObject(child, INFINITE);
  return FALSE;
}

ChildAwaitedOnClose::ChildAwaitedOnClose(HANDLE process) {
  awaited_child.store(process);
}

ChildAwaitedOnClose::~ChildAwaitedOnClose() { awaited_child.store(nullptr); }

}  // namespace korvat::launcher
