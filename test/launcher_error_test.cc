// Launcher error reports: the one "LAUNCHER ERROR: " line in UTF-8 built
// from typed pieces (wide text, narrow bytes widened, numbers), the
// translation mode of standard error left as it was, the exit of
// ExitWithLauncherError, and the last-error text.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "launcher/launcher_error.h"
#include "test/harness/exit_action.h"
#include "test/harness/harness.h"
#include "test/harness/stderr_capture.h"

namespace korvat::test {
namespace {

using launcher::DescribeLastError;
using launcher::ExitWithLauncherError;
using launcher::Narrow;
using launcher::PrintLauncherError;

// The descriptor number that _setmode takes, as opposed to the stderr stream that fputs uses.
constexpr int kStderr = 2;

// The call is held as a plain function pointer, so it runs only once the capture is in place; the
// lambdas in the table must therefore capture nothing.
struct PrintCase {
  const char* name;
  void (*print)();
  // The exact bytes expected, with the prefix and the closing CR LF.
  std::string err;
  friend void PrintTo(const PrintCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class LauncherErrorPrintTest : public ::testing::TestWithParam<PrintCase> {};

TEST_P(LauncherErrorPrintTest, WritesOneReport) {
  StderrCapture capture;
  GetParam().print();
  EXPECT_EQ(capture.Finish(), GetParam().err);
}

// Expected texts are spelled as UTF-8 bytes. In the last row the lone surrogate D800 turns into
// U+FFFD, written EF BF BD; the literals around it are split so that the following b is not read
// as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Formats, LauncherErrorPrintTest,
    ::testing::Values(
        PrintCase{"WideArgumentAsUtf8",
                  [] {
                    // U+1F600 takes two wchar_t units on Windows, and the pair must come out as
                    // the single four-byte sequence F0 9F 98 80, not as two separate characters.
                    PrintLauncherError(L"Couldn't open MANIFEST file: ",
                                       L"C:\\t\\r\u00e9\u03a9\U0001F600");
                  },
                  "LAUNCHER ERROR: Couldn't open MANIFEST file: "
                  "C:\\t\\r\xC3\xA9\xCE\xA9\xF0\x9F\x98\x80\r\n"},
        PrintCase{"NarrowArgumentBytesWidened",
                  [] {
                    // Byte E9 is widened to the character of the same value, U+00E9, and then
                    // encoded as C3 A9. An empty piece adds nothing.
                    PrintLauncherError(L"key ", Narrow("caf\xE9"),
                                       L", value ", L"v", L", reason ",
                                       Narrow(""));
                  },
                  "LAUNCHER ERROR: key caf\xC3\xA9, value v, reason \r\n"},
        PrintCase{"NarrowLiteralAsWritten",
                  [] {
                    PrintLauncherError("Cannot find key \"", L"k\u00e9",
                                       "\" from launch data.");
                  },
                  "LAUNCHER ERROR: Cannot find key \"k\xC3\xA9\" from launch "
                  "data.\r\n"},
        PrintCase{"PercentSign",
                  [] { PrintLauncherError(L"100% of ", L"x"); },
                  "LAUNCHER ERROR: 100% of x\r\n"},
        PrintCase{"NumbersInDecimal",
                  [] {
                    // The unsigned values lie above the signed range of their width: read as
                    // signed, 4294967295 would print as -1 and 2^63 as a negative number.
                    PrintLauncherError(L"error ", -2, L", code ", 4294967295u,
                                       L", size ", uint64_t{1} << 63);
                  },
                  "LAUNCHER ERROR: error -2, code 4294967295, size "
                  "9223372036854775808\r\n"},
        PrintCase{"FormatEndingInLineFeedLeavesEmptyLine",
                  [] {
                    // The text's own line feed and the one that ends the report each become CR LF,
                    // which gives the empty line.
                    PrintLauncherError(L"Cannot find key \"", Narrow("k"),
                                       L"\" from launch data.\n");
                  },
                  "LAUNCHER ERROR: Cannot find key \"k\" from launch "
                  "data.\r\n\r\n"},
        PrintCase{"OnlyFirstLineHasPrefix",
                  [] {
                    PrintLauncherError(L"Not relative\npath = ", L"C:\\a",
                                       L"\nbase = ", L"D:\\b");
                  },
                  "LAUNCHER ERROR: Not relative\r\npath = C:\\a\r\n"
                  "base = D:\\b\r\n"},
        PrintCase{"UnpairedSurrogateReplaced",
                  [] { PrintLauncherError(L"a\xD800" L"b"); },
                  "LAUNCHER ERROR: a\xEF\xBF\xBD" "b\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever mode standard error is in, the report is the same UTF-8 text
// line, and the mode is the same afterwards. (UTF-8 text mode is missing:
// the runtime reports it as _O_WTEXT, so it cannot be given back as such.)
class LauncherErrorModeTest : public ::testing::TestWithParam<int> {};

TEST_P(LauncherErrorModeTest, RestoresTranslationMode) {
  StderrCapture capture;
  const int mode = GetParam();
  // _setmode returns the previous mode, or -1 on failure. It follows the capture's construction so
  // that it acts on descriptor 2 as the capture has set it up.
  const int original = _setmode(kStderr, mode);
  ASSERT_NE(original, -1);
  PrintLauncherError(L"in mode ", L"\u00e9");
  // One call does two jobs: it returns the mode the report left behind and puts the original back
  // before the capture ends.
  const int after = _setmode(kStderr, original);
  EXPECT_EQ(capture.Finish(), "LAUNCHER ERROR: in mode \xC3\xA9\r\n");
  EXPECT_EQ(after, mode);
}

INSTANTIATE_TEST_SUITE_P(Modes, LauncherErrorModeTest,
                         ::testing::Values(_O_BINARY, _O_TEXT, _O_WTEXT),
                         [](const auto& info) {
                           // The mode flags are plain integers, so they are mapped to readable
                           // test names; default stands for _O_WTEXT, the one value left.
                           switch (info.param) {
                             case _O_BINARY: return std::string("Binary");
                             case _O_TEXT: return std::string("Text");
                             default: return std::string("WText");
                           }
                         });

TEST(LauncherError, LaterOutputUsesModeInForceBefore) {
  StderrCapture capture;
  // In binary mode the plain texts keep their bare LF while the report between them still ends in
  // CR LF. A report that let its own mode reach the text before or after it would show up as an
  // extra CR.
  const int original = _setmode(kStderr, _O_BINARY);
  std::fputs("before\n", stderr);
  PrintLauncherError(L"report");
  std::fputs("after\n", stderr);
  std::fflush(stderr);  // line ends are translated when the buffer is written
  _setmode(kStderr, original);
  EXPECT_EQ(capture.Finish(), "before\nLAUNCHER ERROR: report\r\nafter\n");
}

// Ends the process with exit code 1 through the normal exit, so buffered
// output still reaches its file.
const ExitAction kExitWithLauncherError("launcher_error.exit", [] {
  // Nothing here flushes stdout, so the text arrives in run.out only if the exit itself writes the
  // buffer out.
  std::fputs("buffered output", stdout);
  ExitWithLauncherError(L"Cannot open ", L"C:\\t\\\u00e9.exe", L": ",
                        Narrow("gone"));
});

TEST(LauncherError, ExitWithLauncherErrorEndsProcessWithOne) {
  // The name must match the one the action above was registered under.
  const RunResult run = RunExitAction("launcher_error.exit");
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_EQ(run.err,
            "LAUNCHER ERROR: Cannot open C:\\t\\\xC3\xA9.exe: gone\r\n");
  EXPECT_EQ(run.out, "buffered output");
}

TEST(LauncherError, DescribeLastErrorIsEmptyForSuccess) {
  // Set directly before the call, because other system calls in between may overwrite the thread's
  // last error.
  SetLastError(0);
  EXPECT_EQ(DescribeLastError(), L"");
}

// Codes with the top bit set must print as unsigned: 0xE0000001 is 3758096385, not a negative
// number.
TEST(LauncherError, DescribeLastErrorGivesCodeInDecimal) {
  const struct {
    DWORD code;
    std::wstring prefix;
  } cases[] = {
      {ERROR_ACCESS_DENIED, L"(error: 5): "},
      {0xE0000001, L"(error: 3758096385): "},
      {0xFFFFFFFF, L"(error: 4294967295): "},
  };
  for (const auto& c : cases) {
    SetLastError(c.code);
    const std::wstring text = DescribeLastError();
    // Searching backwards from position 0 can match only at the start, so the result is 0 for a
    // prefix and npos otherwise.
    EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << Utf8(text);
    // Some text has to follow the code, even for values that are not ordinary system errors.
    EXPECT_GT(text.size(), c.prefix.size()) << Utf8(text);
  }
}

TEST(LauncherError, DescribeLastErrorKeepsSystemText) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  // Taken before FormatMessageW runs, since that call can change the last error.
  const std::wstring text = DescribeLastError();
  wchar_t* system_text = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer to a buffer of its own through this
  // argument, hence the cast and the size of 0. The caller must release it with LocalFree.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(&system_text), 0, nullptr);
  // Stops the test before a string is built from a null pointer if the lookup failed.
  ASSERT_GT(length, 0u);
  // Compared over the full length returned, so any line end the system text carries must be kept
  // too.
  EXPECT_EQ(text, L"(error: 2): " + std::wstring(system_text, length));
  LocalFree(system_text);
}

}  // namespace
}  // namespace korvat::test
