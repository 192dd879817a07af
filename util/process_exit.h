// How the launcher process ends before its entry point returns: the exit
// codes of its own failures, all declared here, and the one function that
// ends the process with them.
#ifndef TESSEL_UTIL_PROCESS_EXIT_H_
#define TESSEL_UTIL_PROCESS_EXIT_H_

namespace tessel_util {

// A launcher error ("LAUNCHER ERROR: " report).
constexpr int kLauncherErrorExitCode = 1;
// A FATAL entry of the file-system and path units.
constexpr int kFileSystemFatalExitCode = 36;
// A failed internal check, and a string conversion that cannot be done.
constexpr int kCheckFailureExitCode = 37;
constexpr int kConversionFailureExitCode = 37;

// Ends the process through the runtime's normal exit, so that buffered
// output still reaches its file.
[[noreturn]] void EndProcess(int exit_code);

}  // namespace tessel_util

#endif  // TESSEL_UTIL_PROCESS_EXIT_H_
