// The utility library's log entries, and the FATAL ones that end the process
// with their exit code.
#include "util/logging.h"

#include <io.h>

#include "util/strings.h"

namespace tessel_util {
namespace {

constexpr const char* kLevelNames[] = {"INFO", "USER", "WARNING", "ERROR",
                                       "FATAL"};
constexpr int kLevelCount = sizeof(kLevelNames) / sizeof(kLevelNames[0]);
// Named, so that the text has a section of its own and leaves the image
// with LogLevelName when a program never looks a level up.
constexpr char kLevelOutOfRange[] =
    "CHECK failed: static_cast<int>(level) < 5: LogLevelName: level out of "
    "range, there are only 5 levels.";

// Writes one finished entry: "<name>: <text>", or the text alone for a null
// name, and a line break.
void WriteEntry(const char* name, const std::string& text) {
  std::string line;
  if (name != nullptr) {
    line += name;
    line += ": ";
  }
  line += text.c_str();
  line += '\n';
  WriteToStandardError(line);
}

}  // namespace

void WriteToStandardError(const std::string& text) {
  constexpr int kStandardErrorDescriptor = 2;  // the C runtime's
  _write(kStandardErrorDescriptor, text.data(),
         static_cast<unsigned>(text.size()));
}

const char* LogLevelName(LogLevel level) {
  if (static_cast<int>(level) >= kLevelCount) {
    LogFatal(kCheckFailureExitCode, kLevelOutOfRange);
  }
  // No level below INFO is ever made; should one be, it reads as INFO
  // rather than outside the table.
  if (static_cast<int>(level) < 0) return kLevelNames[static_cast<int>(LogLevel::kInfo)];
  return kLevelNames[static_cast<int>(level)];
}

LogEntry::LogEntry(LogLevel level, int exit_code)
    : level_(level), exit_code_(exit_code) {}

LogEntry& LogEntry::operator<<(const char* text) {
  text_ += text;
  return *this;
}

LogEntry& LogEntry::operator<<(const std::string& text) {
  text_ += text;
  return *this;
}

LogEntry& LogEntry::operator<<(const std::wstring& text) {
  text_ += ToNarrowStringOrExit(text);
  return *this;
}

void LogEntry::Finish() {
  // The level name is looked up first, so that a bad level ends the process
  // before anything of this entry is written.
  if (level_ == LogLevel::kUser) {
    WriteEntry(nullptr, text_);
  } else if (level_ != LogLevel::kInfo) {
    WriteEntry(LogLevelName(level_), text_);
  }
  if (level_ == LogLevel::kFatal) EndProcess(exit_code_);
}

void LogFatal(int exit_code, const std::string& text) {
  WriteEntry(kLevelNames[static_cast<int>(LogLevel::kFatal)], text);
  EndProcess(exit_code);
}

}  // namespace tessel_util
