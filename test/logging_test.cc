// The utility library's log entries and its last-error text. FATAL entries
// end the process, so they are watched from outside the test program.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test/harness/exit_action.h"
#include "test/harness/stderr_capture.h"
#include "util/last_error.h"
#include "util/logging.h"

namespace korvat::test {
namespace {

using tessel_util::LogEntry;
using tessel_util::LogLevel;

const std::string kCheckFailure =
    "FATAL: CHECK failed: static_cast<int>(level) < 5: LogLevelName: level "
    "out of range, there are only 5 levels.\r\n";

// The exit goes through the runtime's normal exit: buffered output is kept.
const ExitAction kLogFatal("logging.fatal", [] {
  std::fputs("buffered output", stdout);
  tessel_util::LogFatal(tessel_util::kFileSystemFatalExitCode, "x");
});

const ExitAction kFatalEntry("logging.fatal_entry", [] {
  LogEntry entry(tessel_util::LogLevel::kFatal, 36);
  entry << "open " << std::string("C:\\t") << std::wstring(L"\\caf\u00e9")
        << ": denied";
  entry.Finish();
});

const ExitAction kLevelNameOutOfRange("logging.level_name_5", [] {
  tessel_util::LogLevelName(static_cast<LogLevel>(5));
});

// The entry is created with 36, but the failed check ends the process first, so the run ends with
// 37 and not with this code.
const ExitAction kEntryLevelOutOfRange("logging.entry_level_6", [] {
  LogEntry entry(static_cast<LogLevel>(6), 36);
  entry << "never shown";
  entry.Finish();
});

TEST(Logging, FatalWritesLevelAndTextThenExits) {
  const RunResult run = RunExitAction("logging.fatal");
  EXPECT_EQ(run.exit_code, 36u);
  EXPECT_EQ(run.err, "FATAL: x\r\n");
  EXPECT_EQ(run.out, "buffered output");
}

TEST(Logging, FatalEntryJoinsPiecesAndNarrowsWideText) {
  const RunResult run = RunExitAction("logging.fatal_entry");
  EXPECT_EQ(run.exit_code, 36u);
  EXPECT_EQ(run.err, "FATAL: open C:\\t\\caf\xE9: denied\r\n");
}

TEST(Logging, LevelNameOutOfRangeIsCheckFailure) {
  const RunResult run = RunExitAction("logging.level_name_5");
  EXPECT_EQ(run.exit_code, 37u);
  EXPECT_EQ(run.err, kCheckFailure);
}

// The level check ends the process before anything of the entry is written.
TEST(Logging, EntryWithLevelOutOfRangeShowsOnlyCheckFailure) {
  const RunResult run = RunExitAction("logging.entry_level_6");
  EXPECT_EQ(run.exit_code, 37u);
  EXPECT_EQ(run.err, kCheckFailure);
}

// Finish must return for each of these levels; if one ended the process, the test program would go
// with it. The 36 is passed as for a fatal entry and must have no effect here.
TEST(Logging, NonFatalLevelsReturn) {
  const struct {
    LogLevel level;
    std::string err;
  } cases[] = {
      {tessel_util::LogLevel::kInfo, ""},
      {tessel_util::LogLevel::kUser, "shown as is\r\n"},
      {tessel_util::LogLevel::kWarning, "WARNING: shown as is\r\n"},
      {tessel_util::LogLevel::kError, "ERROR: shown as is\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(tessel_util::LogLevelName(c.level));
    StderrCapture capture;
    LogEntry entry(c.level, 36);
    entry << "shown " << std::string("as is");
    entry.Finish();
    EXPECT_EQ(capture.Finish(), c.err);
  }
}

// The check compares a signed int with 5 and has no lower bound, so -1 passes it; the last case
// expects the first name for it instead of an exit.
TEST(Logging, LevelNames) {
  EXPECT_STREQ(tessel_util::LogLevelName(tessel_util::LogLevel::kInfo), "INFO");
  EXPECT_STREQ(tessel_util::LogLevelName(tessel_util::LogLevel::kUser), "USER");
  EXPECT_STREQ(tessel_util::LogLevelName(tessel_util::LogLevel::kWarning),
               "WARNING");
  EXPECT_STREQ(tessel_util::LogLevelName(tessel_util::LogLevel::kError), "ERROR");
  EXPECT_STREQ(tessel_util::LogLevelName(tessel_util::LogLevel::kFatal), "FATAL");
  // Never made; must stay inside the table.
  EXPECT_STREQ(tessel_util::LogLevelName(static_cast<LogLevel>(-1)), "INFO");
}

TEST(LastErrorMessage, SuccessForZero) {
  SetLastError(0);
  EXPECT_EQ(tessel_util::LastErrorMessage(), "success");
}

TEST(LastErrorMessage, CodeAndSystemText) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  const std::string text = tessel_util::LastErrorMessage();
  const std::string prefix = "(error: 2): ";
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The system's wording depends on its language, so only what frames it is compared.
  EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
  // The 2 is the length of the closing line end: there must be some system text between it and the
  // prefix. Being an assertion, it also keeps size() - 2 below from wrapping round on a short
  // text.
  ASSERT_GT(text.size(), prefix.size() + 2) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << text;

  // The top bit is set, which shows that the code is printed unsigned: 0xE0000001 is 3758096385,
  // where a signed print would give -536870911.
  SetLastError(0xE0000001);
  EXPECT_EQ(tessel_util::LastErrorMessage().rfind("(error: 3758096385): ", 0),
            0u);
}

}  // namespace
}  // namespace korvat::test
