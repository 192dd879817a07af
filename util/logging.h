// The utility library's log entries: a severity and a narrow text, written to
// standard error when finished. A FATAL entry ends the process with the exit
// code chosen by the code that logs it. An entry keeps no source location:
// none is ever written, and a source path in the image would tie the
// launcher's bytes to the directory it was built in.
#ifndef TESSEL_UTIL_LOGGING_H_
#define TESSEL_UTIL_LOGGING_H_

#include <string>

#include "util/process_exit.h"

namespace tessel_util {

enum class LogLevel : int {
  kInfo = 0,
  kUser = 1,
  kWarning = 2,
  kError = 3,
  kFatal = 4,
};

const char* LogLevelName(LogLevel level);

class LogEntry {
 public:
  LogEntry(LogLevel level, int exit_code);
  LogEntry(const LogEntry&) = delete;
  LogEntry& operator=(const LogEntry&) = delete;

  LogEntry& operator<<(const char* text);
  LogEntry& operator<<(const std::string& text);
  // Wide text is narrowed first (ToNarrowStringOrExit), which ends the
  // process for characters above 255.
  LogEntry& operator<<(const std::wstring& text);

  // Writes the entry; does not return for a FATAL entry.
  void Finish();

 private:
  LogLevel level_;
  int exit_code_;
  std::string text_;
};

// A FATAL entry with `text`, finished at once.
[[noreturn]] void LogFatal(int exit_code, const std::string& text);

// Writes `text` to standard error's descriptor in one write, in its
// translation mode, as the unbuffered stderr stream would write it.
void WriteToStandardError(const std::string& text);

}  // namespace tessel_util

#endif  // TESSEL_UTIL_LOGGING_H_
