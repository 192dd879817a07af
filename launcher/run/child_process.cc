// The runner, the only code that touches the child: printing the command,
// the "PATH" lookup, the environment, the job, start, wait and exit code.
#include "launcher/run/child_process.h"

#include <windows.h>

#include "launcher/files.h"
#include "launcher/run/console_events.h"
#include "launcher/run/console_text.h"
#include "launcher/run/environment.h"
#include "launcher/launcher_error.h"
#include "launcher/subsystem/subsystem.h"
#include "launcher/trace.h"
#include "util/path_windows.h"
#include "util/scoped_handle.h"

namespace korvat::launcher {
namespace {

using tessel_util::ScopedHandle;

bool IsBareProgramName(const std::wstring& executable) {
  return executable.find_first_of(L"\\/:") == std::wstring::npos;
}


// Reads the last error before printing, which may change it.
DWORD ReportStartFailure(const char* what, const std::wstring& command_line) {
  const DWORD code = GetLastError();
  const std::wstring reason = DescribeLastError();
  PrintLauncherError(Narrow(what), command_line, "\nReason: ", reason);
  return code;
}

uint32_t ReportWaitFailure(const char* what,
                           const std::wstring& command_line) {
  const DWORD code = ReportStartFailure(what, command_line);
  // Never 0: a failure must not read as the target's success.
  return code != 0 ? code : ERROR_GEN_FAILURE;
}

// The job that this launcher joins before its first child, and with it
// every child it starts: a job that kills its processes when its last
// handle, the launcher's, closes, so that a child cannot outlive a launcher
// that is killed (Task Manager, a CI time-out that ends one process). A
// child is in it from its creation: put there afterwards, it would stay
// suspended for ever outside it should the launcher be killed in between.
// (Wine 8 also creates a child in a job named by
// PROC_THREAD_ATTRIBUTE_JOB_LIST, but its server then crashes now and then
// when the parent is killed at that moment.) Null when the job cannot be
// made or joined (an outer job that forbids nesting): children then run
// without. Its handle stays open for the process: closing it would end the
// launcher itself.
HANDLE launcher_job = nullptr;

// Which processes that the job's members create stay in it: all of them
// while the launcher creates a child, none (silent breakaway) once the
// child runs, so that a target may still leave background processes
// behind. Only the launcher and its one child are ever in the job.
bool SetJobLimits(bool silent_breakaway) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
      (silent_breakaway ? JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK : 0);
  return SetInformationJobObject(launcher_job, JobObjectExtendedLimitInformation,
                                 &limits, sizeof(limits));
}

// Before a child's creation: the launcher in its job (joined before its
// first child), which keeps every new process.
void KeepNewProcessesInJob() {
  if (launcher_job != nullptr) {
    SetJobLimits(false);
    return;
  }
  launcher_job = CreateJobObjectW(nullptr, nullptr);
  if (launcher_job != nullptr &&
      (!SetJobLimits(false) ||
       !AssignProcessToJobObject(launcher_job, GetCurrentProcess()))) {
    CloseHandle(launcher_job);
    launcher_job = nullptr;
  }
}

// Starts the command line (which begins with the quoted `executable`),
// waits without a time limit and returns the child's exit code; or, when a
// console event has come before the child could run, ends the child
// unstarted and returns kConsoleEventExitCode.
uint32_t StartChildAndWait(const std::wstring& executable,
                           std::wstring command_line, bool no_window) {
  // Left to CreateProcessW, a bare name is looked for in the launcher's
  // directory and the current directory before "PATH", so a stray
  // python.exe where the user stands would run instead of the interpreter.
  std::wstring application;
  if (IsBareProgramName(executable) &&
      !FindProgramOnPath(executable, &application)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return ReportStartFailure("Cannot launch process: ", command_line);
  }
  Trace("command line ", command_line);
  KeepNewProcessesInJob();
  ChildStartup startup(no_window);
  PROCESS_INFORMATION process_info{};
  // Suspended until the launcher knows that no console event has come: the
  // child, once created, shares the console and has every later event.
  const BOOL created = CreateProcessW(
      application.empty() ? nullptr : application.c_str(),
      // The system may write into the buffer it is given.
      &command_line[0], nullptr, nullptr, startup.inherits_handles(),
      CREATE_SUSPENDED | startup.flags(), nullptr, nullptr, startup.info(),
      &process_info);
  if (launcher_job != nullptr) SetJobLimits(true);
  if (!created) {
    return ReportStartFailure("Cannot launch process: ", command_line);
  }
  const ScopedHandle thread(process_info.hThread);
  const ScopedHandle process(process_info.hProcess);
  if (ConsoleEventArrived()) {
    TerminateProcess(process.get(), kConsoleEventExitCode);
    return kConsoleEventExitCode;
  }
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    // A child that never runs would be waited for forever.
    const uint32_t code =
        ReportWaitFailure("Cannot launch process: ", command_line);
    TerminateProcess(process.get(), code);
    return code;
  }
  if (WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED) {
    return ReportWaitFailure("Cannot wait for process: ", command_line);
  }
  DWORD exit_code = 0;
  if (!GetExitCodeProcess(process.get(), &exit_code)) {
    return ReportWaitFailure("Cannot read the exit code of process: ",
                             command_line);
  }
  Trace("exit code ", exit_code);
  return exit_code;
}

}  // namespace

std::wstring JoinCommandLineOrExit(const std::wstring& executable,
                                   const std::vector<std::wstring>& arguments) {
  size_t length = executable.size() + 2;
  for (const auto& argument : arguments) length += 1 + argument.size();
  std::wstring line;
  line.reserve(length);
  line += L'"';
  line += executable;
  line += L'"';
  for (const auto& argument : arguments) {
    line += L' ';
    line += argument;
  }
  if (line.size() > kMaxCommandLineLength) {
    ExitWithLauncherError("Command line too long: ", line);
  }
  return line;
}

bool EchoLauncherCommand(const std::wstring& executable,
                         const std::vector<std::wstring>& arguments) {
  bool requested = false;
  for (const auto& argument : arguments) {
    if (argument == L"--print_launcher_command") requested = true;
  }
  if (!requested) return false;
  std::wstring text = executable;
  for (const auto& argument : arguments) {
    text += L'\n';
    text += argument;
  }
  text += L'\n';
  WriteWideText(StandardStream::kOutput, text);
  return true;
}

bool FindProgramOnPath(const std::wstring& name, std::wstring* found) {
  std::wstring path;
  if (!LookupEnvironmentVariable(L"PATH", &path)) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring directory = path.substr(start, end - start);
    start = end + 1;
    if (directory.size() >= 2 && directory.front() == L'"' &&
        directory.back() == L'"') {
      directory = directory.substr(1, directory.size() - 2);
    }
    // A relative entry would search wherever the user happens to stand.
    if (!tessel_util::IsFullyQualifiedWindowsPath(directory)) continue;
    if (directory.back() != L'\\' && directory.back() != L'/') directory += L'\\';
    const std::wstring candidate = directory + name;
    if (IsExistingFile(candidate)) {
      Trace("found along PATH: ", candidate);
      *found = candidate;
      return true;
    }
  }
  return false;
}

uint32_t RunChildCommandOrExit(const ChildCommand& command) {
  if (EchoLauncherCommand(command.executable, command.arguments)) return 0;
  // Failures to set a variable are left to show in the child.
  for (const auto& [name, value] : command.environment) {
    Trace("set ", name, "=", &value);
    AssignEnvironmentVariable(name, value);
  }
  return StartChildAndWait(
      command.executable,
      JoinCommandLineOrExit(command.executable, command.arguments),
      command.no_window);
}

}  // namespace korvat::launcher
