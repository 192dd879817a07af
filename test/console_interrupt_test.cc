// The console's control events before a target starts, while it runs and
// after it: before, the launcher starts none and exits with
// STATUS_CONTROL_C_EXIT once its own files are removed; then it stays
// through Ctrl+C and Ctrl+Break, and on a close, log-off or shutdown it goes
// only once the target has ended and its own files are removed, always
// with the target's exit code; an event at any moment of its start never
// hangs it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

// A console event delivered as the system delivers it: a thread of the
// process started at the console's control routine, kernelbase's
// CtrlRoutine, which is at the same address in every process. (Wine 8
// refuses GenerateConsoleCtrlEvent for Ctrl+Break, with error 6.)
struct Delivery {
  HANDLE process;  // a duplicate of its own, left open should the thread hang
  DWORD event;
  bool started = false;
  DWORD error = 0;
};

DWORD WINAPI Deliver(void* argument) {
  auto* delivery = static_cast<Delivery*>(argument);
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  const Handle thread(CreateRemoteThread(
      delivery->process, nullptr, 0, routine,
      reinterpret_cast<void*>(static_cast<uintptr_t>(delivery->event)), 0, nullptr));
  delivery->started = static_cast<bool>(thread);
  delivery->error = GetLastError();
  return 0;
}

// Delivers `event` to `process` from a thread of its own, and returns
// whether the process took the event's thread within 10 s. Past that the
// process is killed, so that it holds the test's output no longer; the
// delivering thread and what it uses are left behind. A target can fail to
// take it under Wine alone: Wine has a thread of the target make the new
// thread, and when none of them waits in the server, it interrupts one with
// a signal wherever it is; interrupted inside the C library's malloc (the
// Unix side of a file call), the making corrupts that heap, the target
// aborts in the C library and then hangs in its exit, and CreateRemoteThread
// waits for ever.
bool DeliverConsoleEvent(HANDLE process, DWORD event) {
  auto* delivery = new Delivery{nullptr, event};
  DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(),
                  &delivery->process, 0, FALSE, DUPLICATE_SAME_ACCESS);
  const Handle thread(CreateThread(nullptr, 0, Deliver, delivery, 0, nullptr));
  EXPECT_TRUE(thread);
  if (!thread || WaitForSingleObject(thread.get(), 10000) != WAIT_OBJECT_0) {
    TerminateProcess(process, 1);
    return false;
  }
  // A launcher that has already ended takes no thread.
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process, &code);
  EXPECT_TRUE(delivery->started || code != STILL_ACTIVE) << "error " << delivery->error;
  CloseHandle(delivery->process);
  delete delivery;
  return true;
}

struct EventCase {
  const char* name;
  DWORD event;
  bool child_first;  // else the launcher has it first
  DWORD exit_code;   // the child's, on the event
  friend void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }
};

class ConsoleEventDuringJavaRun : public ::testing::TestWithParam<EventCase> {};

// A Java run that writes a classpath jar and keeps its junction folder and
// lock beside the launcher while the JVM (the test child, sleeping) runs.
// The event reaches both processes, in either order, as the one keypress
// or closing window reaches every process of a console. Whatever the
// moment the launcher has it (while it waits, or while it cleans up after
// the child), it exits with the child's code and leaves nothing behind.
TEST_P(ConsoleEventDuringJavaRun, LauncherCleansUpAndExitsWithTheChildsCode) {
  const EventCase& c = GetParam();
  const Target target("Java", {{"java_bin_path", Utf8(TestChildExe())},
                               {"java_start_class", "Main"},
                               {"jvm_flags", ""},
                               {"classpath", "a.jar"}});
  const std::set<std::wstring> before = NamesIn(target.dir().path());
  // Processes this test starts must not inherit an ignored Ctrl+C.
  SetConsoleCtrlHandler(nullptr, FALSE);
  const Handle launcher = target.Start(
      {L"--classpath_limit=0"},
      {{L"TEST_CHILD_SLEEP_MS", L"20000"},
       {L"TEST_CHILD_EVENT_EXIT_CODE", std::to_wstring(c.exit_code)}});
  ASSERT_TRUE(launcher);
  DWORD child_pid = 0;
  for (int i = 0; i < 1000 && child_pid == 0; ++i) {
    child_pid = target.Child().pid;
    if (child_pid == 0) Sleep(10);
  }
  ASSERT_NE(child_pid, 0u) << "the child never ran";
  const Handle child(OpenProcess(
      PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
          PROCESS_VM_WRITE | PROCESS_VM_READ | SYNCHRONIZE,
      FALSE, child_pid));
  ASSERT_TRUE(child);
  const std::set<std::wstring> during = NamesIn(target.dir().path());
  EXPECT_EQ(during.count(L"tool.exe.j"), 1u);
  EXPECT_EQ(during.count(L"tool.exe.j.lock"), 1u);
  EXPECT_EQ(std::count_if(during.begin(), during.end(),
                          [](const std::wstring& name) {
                            return name.find(L"-classpath.jar") != std::wstring::npos;
                          }),
            1);

  if (c.child_first) {
    ASSERT_TRUE(DeliverConsoleEvent(child.get(), c.event));
    ASSERT_EQ(WaitForSingleObject(child.get(), 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(DeliverConsoleEvent(launcher.get(), c.event));
  } else {
    ASSERT_TRUE(DeliverConsoleEvent(launcher.get(), c.event));
    Sleep(100);
    ASSERT_TRUE(DeliverConsoleEvent(child.get(), c.event));
  }
  ASSERT_EQ(WaitForSingleObject(launcher.get(), 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(launcher.get(), &code);
  EXPECT_EQ(code, c.exit_code);
  std::set<std::wstring> after = NamesIn(target.dir().path());
  after.erase(L"child-record");
  EXPECT_EQ(after, before) << "left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Events, ConsoleEventDuringJavaRun,
    ::testing::Values(
        EventCase{"CtrlCChildFirst", CTRL_C_EVENT, true, 42},
        EventCase{"CtrlCLauncherFirst", CTRL_C_EVENT, false, 42},
        EventCase{"CtrlBreakChildFirst", CTRL_BREAK_EVENT, true, 42},
        EventCase{"CtrlBreakLauncherFirst", CTRL_BREAK_EVENT, false, 42},
        EventCase{"CloseChildFirst", CTRL_CLOSE_EVENT, true, 7},
        EventCase{"CloseLauncherFirst", CTRL_CLOSE_EVENT, false, 7},
        EventCase{"LogoffChildFirst", CTRL_LOGOFF_EVENT, true, 7},
        EventCase{"LogoffLauncherFirst", CTRL_LOGOFF_EVENT, false, 7},
        EventCase{"ShutdownChildFirst", CTRL_SHUTDOWN_EVENT, true, 7},
        EventCase{"ShutdownLauncherFirst", CTRL_SHUTDOWN_EVENT, false, 7}),
    [](const auto& info) { return std::string(info.param.name); });

constexpr DWORD kControlCExit = 0xC000013A;

// Waits until `path` exists; false after 20 s.
bool AwaitPath(const std::wstring& path) {
  for (int i = 0; i < 20000; ++i) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(1);
  }
  return false;
}

// A Java target whose classpath jar takes a while to make: 3,000 entries,
// made absolute and looked at one by one.
tools::LaunchInfoEntries SlowJarEntries(bool jar_tool) {
  std::string classpath;
  for (int i = 0; i < 3000; ++i) {
    classpath += (i == 0 ? "" : ";") + ("lib/e" + std::to_string(i) + ".jar");
  }
  tools::LaunchInfoEntries entries = {{"java_bin_path", Utf8(TestChildExe())},
                                      {"java_start_class", "Main"},
                                      {"jvm_flags", ""},
                                      {"classpath", classpath}};
  if (jar_tool) entries.push_back({"jar_bin_path", Utf8(TestChildExe())});
  return entries;
}

struct EarlyEventCase {
  const char* name;
  DWORD event;
  // The event comes while the jar tool runs (without a console: it never
  // sees it), else while the launcher writes the jar itself, once its
  // junction folder is there.
  bool jar_tool;
  friend void PrintTo(const EarlyEventCase& c, std::ostream* os) { *os << c.name; }
};

class ConsoleEventBeforeTheJvm : public ::testing::TestWithParam<EarlyEventCase> {};

// No JVM starts, what the run made (jar, manifest, junction folder, lock)
// is removed, and the launcher exits with the code of a console program
// ended by Ctrl+C.
TEST_P(ConsoleEventBeforeTheJvm, EndsTheRunCleanedUpWithoutAChild) {
  const EarlyEventCase& c = GetParam();
  const Target target("Java", SlowJarEntries(c.jar_tool));
  const TempDir elsewhere;
  const std::set<std::wstring> before = NamesIn(target.dir().path());
  const std::wstring tool_record = elsewhere / L"jar-tool-record";
  SetConsoleCtrlHandler(nullptr, FALSE);
  const Handle launcher = target.Start(
      {L"--classpath_limit=0"},
      {{L"TEST_CHILD_SLEEP_MS", L"1500"},
       {L"TEST_CHILD_JAR_TOOL_RECORD", tool_record},
       {L"TEST_CHILD_KEEP_MANIFEST", elsewhere / L"kept.jar_manifest"}});
  ASSERT_TRUE(launcher);
  ASSERT_TRUE(AwaitPath(c.jar_tool ? tool_record
                                   : target.dir() / L"tool.exe.j"));
  ASSERT_TRUE(DeliverConsoleEvent(launcher.get(), c.event));
  ASSERT_EQ(WaitForSingleObject(launcher.get(), 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(launcher.get(), &code);
  EXPECT_EQ(code, kControlCExit);
  EXPECT_FALSE(target.Child().ran) << "the JVM ran";
  EXPECT_EQ(NamesIn(target.dir().path()), before) << "left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Events, ConsoleEventBeforeTheJvm,
    ::testing::Values(
        EarlyEventCase{"CtrlCWhileTheJarIsWritten", CTRL_C_EVENT, false},
        EarlyEventCase{"CtrlBreakWhileTheJarIsWritten", CTRL_BREAK_EVENT, false},
        EarlyEventCase{"CloseWhileTheJarIsWritten", CTRL_CLOSE_EVENT, false},
        EarlyEventCase{"LogoffWhileTheJarIsWritten", CTRL_LOGOFF_EVENT, false},
        EarlyEventCase{"ShutdownWhileTheJarIsWritten", CTRL_SHUTDOWN_EVENT, false},
        EarlyEventCase{"CtrlCWhileTheJarToolRuns", CTRL_C_EVENT, true},
        EarlyEventCase{"CtrlBreakWhileTheJarToolRuns", CTRL_BREAK_EVENT, true},
        EarlyEventCase{"CloseWhileTheJarToolRuns", CTRL_CLOSE_EVENT, true},
        EarlyEventCase{"LogoffWhileTheJarToolRuns", CTRL_LOGOFF_EVENT, true},
        EarlyEventCase{"ShutdownWhileTheJarToolRuns", CTRL_SHUTDOWN_EVENT, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A close sent once at each of a sweep of moments from the launcher's start
// to its child's, the console's handler being installed among them: before
// it the system's default handling ends the launcher (Wine's with 0), after
// it the run ends before its JVM or with it. Whatever the moment, the launcher exits
// within seconds (a library loaded behind the held handler, as the random
// name's once was, hung it for ever) and leaves nothing behind. A moment
// whose event Wine could not deliver (see DeliverConsoleEvent) is tried
// again, in a directory of its own, since the killed launcher left its run's
// files behind.
TEST(ConsoleEventAtStart, ACloseAtAnyMomentNeverHangsTheLauncher) {
  auto target = std::make_unique<Target>("Java", SlowJarEntries(false));
  std::set<std::wstring> before = NamesIn(target->dir().path());
  SetConsoleCtrlHandler(nullptr, FALSE);
  const std::vector<std::wstring> arguments = {L"--classpath_limit=0"};
  const Env env = {{L"TEST_CHILD_EXIT_CODE", L"7"}};
  // The moment the junction folder appears, a little after the handler's
  // installation, as this machine runs it.
  const ULONGLONG start = GetTickCount64();
  Handle launcher = target->Start(arguments, env);
  ASSERT_TRUE(launcher);
  ASSERT_TRUE(AwaitPath(target->dir() / L"tool.exe.j"));
  const DWORD folder_ms = static_cast<DWORD>(GetTickCount64() - start);
  ASSERT_EQ(WaitForSingleObject(launcher.get(), 30000), WAIT_OBJECT_0);
  constexpr int kMoments = 40;
  int undelivered = 0;
  for (int i = 0; i <= kMoments; ++i) {
    const DWORD moment = folder_ms * i / kMoments;
    const Handle run = target->Start(arguments, env);
    ASSERT_TRUE(run);
    Sleep(moment);
    if (!DeliverConsoleEvent(run.get(), CTRL_CLOSE_EVENT)) {
      std::printf("not delivered at %lu of %lu ms: tried again\n",
                  static_cast<unsigned long>(moment), static_cast<unsigned long>(folder_ms));
      ASSERT_LT(++undelivered, 3) << "Wine could not deliver the event, again and again";
      target = std::make_unique<Target>("Java", SlowJarEntries(false));
      before = NamesIn(target->dir().path());
      --i;
      continue;
    }
    if (WaitForSingleObject(run.get(), 20000) != WAIT_OBJECT_0) {
      // Ended, so that it holds the test's output open no longer.
      TerminateProcess(run.get(), 1);
      FAIL() << "hung at " << moment << " of " << folder_ms << " ms";
    }
    DWORD code = 0;
    GetExitCodeProcess(run.get(), &code);
    EXPECT_TRUE(code == kControlCExit || code == 7u || code == 0u) << code;
    std::set<std::wstring> after = NamesIn(target->dir().path());
    after.erase(L"child-record");
    EXPECT_EQ(after, before) << "left behind at " << i;
  }
}

// A Native target's program has Ctrl+C as an interpreter has it: the
// launcher stays and exits with the program's code.
TEST(ConsoleEventDuringNativeRun, LauncherOutlivesCtrlCAndPassesOnTheProgramsCode) {
  const Target target("Native", {{"program", Utf8(TestChildExe())},
                                 {"argument_count", "1"},
                                 {"argument_1", "lead"}});
  SetConsoleCtrlHandler(nullptr, FALSE);
  const Handle launcher = target.Start(
      {L"x"}, {{L"TEST_CHILD_SLEEP_MS", L"20000"}, {L"TEST_CHILD_EVENT_EXIT_CODE", L"42"}});
  ASSERT_TRUE(launcher);
  DWORD child_pid = 0;
  for (int i = 0; i < 1000 && child_pid == 0; ++i) {
    child_pid = target.Child().pid;
    if (child_pid == 0) Sleep(10);
  }
  ASSERT_NE(child_pid, 0u) << "the program never ran";
  const Handle child(OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                     PROCESS_VM_OPERATION | PROCESS_VM_WRITE |
                                     PROCESS_VM_READ | SYNCHRONIZE,
                                 FALSE, child_pid));
  ASSERT_TRUE(child);
  DeliverConsoleEvent(launcher.get(), CTRL_C_EVENT);
  Sleep(100);
  DeliverConsoleEvent(child.get(), CTRL_C_EVENT);
  ASSERT_EQ(WaitForSingleObject(launcher.get(), 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(launcher.get(), &code);
  EXPECT_EQ(code, 42u);
}

}  // namespace
}  // namespace korvat::test
