// The console's control events while the target runs: after Ctrl+C the
// launcher stays to pass on the target's exit code, and on a close, log-off
// or shutdown it goes only once the target has ended.
#include "launcher/run/console_events.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "test/harness/target.h"

namespace korvat::test {
namespace {

// Presses Ctrl+C on a console of the launcher's own while the child runs,
// and returns the launcher's exit code, or nullopt when this platform
// cannot press it. The child sleeps 3 s and then exits with 7.
std::optional<DWORD> ExitCodeAfterCtrlC() {
  const Target target("Python", {{"python_bin_path", Utf8(TestChildExe())}});
  const std::wstring record = target.dir() / L"child-record";
  SetEnvironmentVariableW(L"TEST_CHILD_RECORD", record.c_str());
  SetEnvironmentVariableW(L"TEST_CHILD_SLEEP_MS", L"3000");
  SetEnvironmentVariableW(L"TEST_CHILD_IGNORE_INTERRUPTS", L"1");
  SetEnvironmentVariableW(L"TEST_CHILD_EXIT_CODE", L"7");
  // The launcher and its child get a console of their own; this test then
  // joins it to press Ctrl+C there, ignoring the event itself.
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  std::wstring command_line = QuoteArgument(target.launcher());
  if (!CreateProcessW(target.launcher().c_str(), &command_line[0], nullptr,
                      nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                      &startup, &process)) {
    ADD_FAILURE() << "cannot start the launcher: " << GetLastError();
    return std::nullopt;
  }
  const Handle process_handle(process.hProcess);
  const Handle thread_handle(process.hThread);
  for (const wchar_t* name : {L"TEST_CHILD_RECORD", L"TEST_CHILD_SLEEP_MS",
                              L"TEST_CHILD_IGNORE_INTERRUPTS", L"TEST_CHILD_EXIT_CODE"}) {
    SetEnvironmentVariableW(name, nullptr);
  }
  // Once the child has recorded, it runs under the launcher.
  for (int i = 0; i < 500 && GetFileAttributesW(record.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(10);
  }
  EXPECT_NE(GetFileAttributesW(record.c_str()), INVALID_FILE_ATTRIBUTES);
  FreeConsole();
  const bool attached = AttachConsole(process.dwProcessId);
  const DWORD attach_error = GetLastError();
  SetConsoleCtrlHandler(nullptr, TRUE);
  const bool sent = attached && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  const DWORD send_error = GetLastError();
  FreeConsole();
  if (!sent) {
    TerminateProcess(process.hProcess, 0);
    std::printf("Ctrl+C cannot be pressed here: attach error %lu, send error %lu\n",
                attached ? 0ul : attach_error, send_error);
    return std::nullopt;
  }
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  return code;
}

TEST(ConsoleInterrupt, LauncherOutlivesCtrlCAndPassesOnTheChildsCode) {
  const std::optional<DWORD> code = ExitCodeAfterCtrlC();
  if (!code) GTEST_SKIP() << "no console to press Ctrl+C on";
  EXPECT_EQ(*code, 7u);
}

// The handler routine called as the system would call it, while a real
// child runs that sleeps a short while and then ends.
TEST(ConsoleEventHandler, ClosingEventsReturnOnlyOnceTheChildHasEnded) {
  struct Case {
    DWORD event;
    const char* name;
    bool awaits_child;
    BOOL result;
  };
  const Case cases[] = {
      {CTRL_C_EVENT, "Ctrl+C", false, TRUE},
      {CTRL_BREAK_EVENT, "Ctrl+Break", false, TRUE},
      {CTRL_CLOSE_EVENT, "close", true, FALSE},
      {CTRL_LOGOFF_EVENT, "log-off", true, FALSE},
      {CTRL_SHUTDOWN_EVENT, "shutdown", true, FALSE},
  };
  RunOptions sleeping;
  sleeping.env = {{L"TEST_CHILD_SLEEP_MS", L"500"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Handle child = StartProgram(TestChildExe(), sleeping);
    ASSERT_TRUE(child);
    BOOL result;
    {
      const launcher::ChildAwaitedOnClose awaited(child.get());
      result = launcher::HandleConsoleEvent(c.event);
      EXPECT_EQ(WaitForSingleObject(child.get(), 0),
                c.awaits_child ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(WaitForSingleObject(child.get(), 30000), WAIT_OBJECT_0);
  }
  // With no child to wait for, a close is not held up.
  EXPECT_EQ(launcher::HandleConsoleEvent(CTRL_CLOSE_EVENT), FALSE);
}

}  // namespace
}  // namespace korvat::test
