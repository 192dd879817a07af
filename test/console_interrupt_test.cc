// Ctrl+C and Ctrl+Break while the target runs: the launcher stays to pass
// on the target's exit code.
#include <windows.h>

#include <gtest/gtest.h>

#include "test/harness/target.h"

namespace korvat::test {
namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};

TEST(ConsoleInterrupt, LauncherOutlivesCtrlBreakAndPassesOnTheChildsCode) {
  // The event goes to every process of a console group: the launcher gets a
  // group of its own on this test's console.
  if (GetConsoleWindow() == nullptr && !AllocConsole()) {
    GTEST_SKIP() << "no console to send Ctrl+Break on: error " << GetLastError();
  }
  const Target target("Python", {{"python_bin_path", Utf8(TestChildExe())}});
  const std::wstring record = target.dir() / L"child-record";
  SetEnvironmentVariableW(L"TEST_CHILD_RECORD", record.c_str());
  SetEnvironmentVariableW(L"TEST_CHILD_SLEEP_MS", L"3000");
  SetEnvironmentVariableW(L"TEST_CHILD_IGNORE_INTERRUPTS", L"1");
  SetEnvironmentVariableW(L"TEST_CHILD_EXIT_CODE", L"7");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  std::wstring command_line = QuoteArgument(target.launcher());
  ASSERT_TRUE(CreateProcessW(target.launcher().c_str(), &command_line[0],
                             nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP,
                             nullptr, nullptr, &startup, &process));
  std::unique_ptr<void, HandleCloser> process_handle(process.hProcess);
  std::unique_ptr<void, HandleCloser> thread_handle(process.hThread);
  for (const wchar_t* name : {L"TEST_CHILD_RECORD", L"TEST_CHILD_SLEEP_MS",
                              L"TEST_CHILD_IGNORE_INTERRUPTS", L"TEST_CHILD_EXIT_CODE"}) {
    SetEnvironmentVariableW(name, nullptr);
  }
  // Once the child has recorded, it is running under the launcher.
  for (int i = 0; i < 200 && GetFileAttributesW(record.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(10);
  }
  Sleep(200);
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId)) {
    TerminateProcess(process.hProcess, 0);
    GTEST_SKIP() << "Ctrl+Break cannot be sent here: error " << GetLastError();
  }
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  EXPECT_EQ(code, 7u);
}

}  // namespace
}  // namespace korvat::test
