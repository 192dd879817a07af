// The child that stands for the target: its command line (the quoted
// executable and the already escaped arguments), the option that prints it
// instead, and starting it and waiting for its exit code.
#ifndef KORVAT_LAUNCHER_CHILD_PROCESS_H_
#define KORVAT_LAUNCHER_CHILD_PROCESS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvat::launcher {

// The system's limit for a command line, terminator included.
constexpr size_t kCommandLineBufferSize = 32768;

// Writes `"executable" arg1 arg2 ...` into `buffer` (kCommandLineBufferSize
// characters); ends the process when the line is longer than 32767.
void JoinCommandLine(const std::wstring& executable,
                     const std::vector<std::wstring>& arguments,
                     wchar_t* buffer);

// When an argument is exactly "--print_launcher_command", prints the
// executable and every argument on lines of their own to standard output
// and returns true.
bool EchoLauncherCommand(const std::wstring& executable,
                         const std::vector<std::wstring>& arguments);

// The file that a bare program name (no directory part) names along
// "PATH"; only absolute "PATH" entries are searched. False when none has it.
bool FindProgramOnPath(const std::wstring& name, std::wstring* found);

// Starts `command_line` (which begins with the quoted `executable`), waits
// without a time limit and returns the child's exit code, or the Windows
// error code after a launcher error when starting or waiting failed.
uint32_t StartChildAndWait(const std::wstring& executable,
                           wchar_t* command_line, bool no_window);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_CHILD_PROCESS_H_
