// How launcher code reports a failure: one "LAUNCHER ERROR: " line on
// standard error in UTF-8, then either back to the caller or out of the
// process with exit code 1. Formats are wide; `%s` takes a wide string and
// `%hs` a narrow one.
#ifndef KORVAT_LAUNCHER_LAUNCHER_ERROR_H_
#define KORVAT_LAUNCHER_LAUNCHER_ERROR_H_

#include <string>

namespace korvat::launcher {

constexpr int kLauncherErrorExitCode = 1;

void PrintLauncherError(const wchar_t* format, ...);
[[noreturn]] void ExitWithLauncherError(const wchar_t* format, ...);

// "(error: N): " + the system's text for the thread's last error, or the
// empty string when the last error is 0. Call it right after the failing
// call.
std::string DescribeLastError();

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_LAUNCHER_ERROR_H_
