// Narrow/wide conversion in the runtime's default locale: bytes widen to the
// character of the same value, and narrowing a character above 255 ends the
// process.
#include <gtest/gtest.h>

#include <string>

#include "test/harness/exit_action.h"
#include "util/logging.h"
#include "util/strings.h"

namespace korvat::test {
namespace {

using tessel_util::ToNarrowStringOrExit;
using tessel_util::ToWideString;

TEST(Strings, WidenEachByteToSameValue) {
  EXPECT_EQ(ToWideString(""), L"");
  EXPECT_EQ(ToWideString("main"), L"main");
  EXPECT_EQ(ToWideString("caf\xE9"), L"caf\u00e9");

  std::string every_byte;
  std::wstring expected;
  for (int c = 1; c < 256; ++c) {
    every_byte += static_cast<char>(c);
    expected += static_cast<wchar_t>(c);
  }
  EXPECT_EQ(ToWideString(every_byte), expected);
  EXPECT_EQ(ToNarrowStringOrExit(expected), every_byte);
}

TEST(Strings, NarrowEmptyAndLatin1) {
  EXPECT_EQ(ToNarrowStringOrExit(L""), "");
  EXPECT_EQ(ToNarrowStringOrExit(L"C:\\t\\caf\u00e9"), "C:\\t\\caf\xE9");
}

const ExitAction kNarrowAbove255("strings.narrow_above_255", [] {
  ToNarrowStringOrExit(L"ab\u0100cd");
});

// Through a log entry, as the path and file-system units narrow their paths.
const ExitAction kLogAbove255("strings.log_above_255", [] {
  tessel_util::LogEntry entry(tessel_util::LogLevel::kFatal, 36);
  entry << std::wstring(L"C:\\\u03a9");
  entry.Finish();
});

TEST(Strings, NarrowingAbove255EndsProcess) {
  for (const char* action :
       {"strings.narrow_above_255", "strings.log_above_255"}) {
    SCOPED_TRACE(action);
    const RunResult run = RunExitAction(action);
    EXPECT_EQ(run.exit_code, 37u);
    const std::string prefix = "UstringToVstring: invalid input \"";
    EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - 3), "\"\r\n") << run.err;
  }
}

}  // namespace
}  // namespace korvat::test
