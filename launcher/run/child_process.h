// The runner: everything that touches the child process, the same for every
// kind of launcher and for the Java kind's jar tool. It prints the command
// instead of running it when asked ("--print_launcher_command"), sets the
// command's variables, joins and checks the command line, finds a bare
// program name along "PATH" only, starts the child in a job that ends it
// should the launcher be killed (in the GUI twin a console child without a
// console window, handed the launcher's standard handles), waits and passes
// its exit code on. The console's events are handled for the whole run
// (console_events.h).
#ifndef KORVAT_LAUNCHER_RUN_CHILD_PROCESS_H_
#define KORVAT_LAUNCHER_RUN_CHILD_PROCESS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/run/child_command.h"

namespace korvat::launcher {

// The longest command line the launcher passes on: the system's limit of
// 32,767 counts the terminating NUL, and a line of 32,767 characters would
// reach the child cut short (Wine cuts it without an error).
constexpr size_t kMaxCommandLineLength = 32766;

// `"executable" arg1 arg2 ...`; ends the process with a launcher error when
// the line is longer than kMaxCommandLineLength.
std::wstring JoinCommandLineOrExit(const std::wstring& executable,
                                   const std::vector<std::wstring>& arguments);

// When an argument is exactly "--print_launcher_command", prints the
// executable and every argument on lines of their own to standard output
// and returns true.
bool EchoLauncherCommand(const std::wstring& executable,
                         const std::vector<std::wstring>& arguments);

// The file that a bare program name (no directory part) names along
// "PATH"; only absolute "PATH" entries are searched. False when none has it.
bool FindProgramOnPath(const std::wstring& name, std::wstring* found);

// Runs `command` and returns the child's exit code: 0 when the command was
// only printed, the Windows error code (after a launcher error) when the
// child could not be started or waited for, kConsoleEventExitCode when a
// console event came before it could run (console_events.h): a kind then
// starts no other child, removes what its run made and returns that code.
// Ends the process when the command line is too long.
uint32_t RunChildCommandOrExit(const ChildCommand& command);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_RUN_CHILD_PROCESS_H_
