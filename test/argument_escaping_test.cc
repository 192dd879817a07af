/*
 * Checks EscapeCommandLineArgument from two sides: a table pins the exact text in both backslash
 * modes, and round trips pass escaped arguments to a real child process and compare what its
 * runtime parsed. ParsedByChild carries each round trip: it builds the command line, names a
 * record path in the child's environment, runs the child and reads the record back. The round
 * trips use kAsTheRuntimeReads, so kAllDoubled is held by the table alone.
 */
#include "launcher/run/argument_escaping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test/harness/harness.h"

namespace korvat::test {
namespace {

using launcher::EscapeCommandLineArgument;

// flag_off is the text expected under kAsTheRuntimeReads, flag_on the one under kAllDoubled.
struct EscapeCase {
  std::wstring argument;
  std::wstring flag_off;
  std::wstring flag_on;
};

TEST(ArgumentEscaping, ExactTexts) {
  // One backslash before a quote becomes three: two for the doubled backslash, one to escape the
  // quote. The modes also differ in quoting: an empty argument, a tab, a line feed and a vertical
  // tab get quotes only in flag_off. The NUL case passes its length, since a plain literal would
  // end at the NUL.
  const std::vector<EscapeCase> cases = {
      {L"abc", L"abc", L"abc"},
      {L"a b", L"\"a b\"", L"\"a b\""},
      {L"C:\\d\\e", L"C:\\d\\e", L"C:\\\\d\\\\e"},
      {L"C:\\x y\\z", L"\"C:\\x y\\z\"", L"\"C:\\\\x y\\\\z\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\"", L"\"say \\\"hi\\\"\""},
      {L"C:\\dir\\", L"C:\\dir\\", L"C:\\\\dir\\\\"},
      // Backslashes before the closing quote or a quote are doubled.
      {L"C:\\my dir\\", L"\"C:\\my dir\\\\\"", L"\"C:\\\\my dir\\\\\""},
      {L"a\\\"b", L"a\\\\\\\"b", L"a\\\\\\\"b"},
      {L"a\\\\\"b c", L"\"a\\\\\\\\\\\"b c\"", L"\"a\\\\\\\\\\\"b c\""},
      {L"", L"\"\"", L""},
      {L"a\tb", L"\"a\tb\"", L"a\tb"},
      {L"a\nb", L"\"a\nb\"", L"a\nb"},
      {L"a\vb", L"\"a\vb\"", L"a\vb"},
      {L"\"", L"\\\"", L"\\\""},
      {std::wstring(L"a\0b", 3), std::wstring(L"a\0b", 3),
       std::wstring(L"a\0b", 3)},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(EscapeCommandLineArgument(c.argument, launcher::Backslashes::kAsTheRuntimeReads), c.flag_off)
        << Utf8(c.argument);
    EXPECT_EQ(EscapeCommandLineArgument(c.argument, launcher::Backslashes::kAllDoubled), c.flag_on)
        << Utf8(c.argument);
  }
}

// Starts the test child with the escaped arguments and returns what its
// runtime parsed, without the program name.
std::vector<std::wstring> ParsedByChild(
    const std::vector<std::wstring>& arguments) {
  TempDir dir;
  const std::wstring record = dir / L"record";
  std::wstring command_line = QuoteArgument(TestChildExe());
  for (const std::wstring& argument : arguments) {
    command_line += L" " + EscapeCommandLineArgument(argument, launcher::Backslashes::kAsTheRuntimeReads);
  }
  RunOptions options;
  options.command_line = command_line;
  options.env[L"TEST_CHILD_RECORD"] = record;
  const RunResult run = RunProgram(TestChildExe(), options);
  // EXPECT, as ASSERT needs a function that returns void; a failed run still goes on to the return
  // below.
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  const ChildRecord child = ReadChildRecord(record);
  EXPECT_TRUE(child.ran);
  // Without this, begin() + 1 would step past the end of an empty vector. The empty result then
  // fails the callers' size checks.
  if (child.args.empty()) return {};
  return std::vector<std::wstring>(child.args.begin() + 1, child.args.end());
}

TEST(ArgumentEscaping, ChildReadsBackHardArguments) {
  const std::vector<std::wstring> arguments = {
      L"plain",
      L"",
      L"C:\\my dir\\",
      L"C:\\dir\\",
      L"C:\\x y\\z",
      L"trailing\\\\\\",
      L"two words\\\\",
      L"a\\\"b",
      L"a\\\\\"b",
      L"a\\\\\\\"b c",
      L"\"",
      L"\"\"",
      L"\" \"",
      L"\\\"",
      L"say \"hi\"",
      L"",
      L"tab\there",
      L"\t",
      L" ",
      L"line\nfeed",
      L"vertical\vtab",
      L"Gr\u00fc\u00dfe \u20ac \u65e5\u672c \xD83D\xDE00",
      L"*",
      L"*.txt",
      L"@file",
      L"^&|<>%PATH%",
      L"\\\\server\\share\\",
  };
  const std::vector<std::wstring> parsed = ParsedByChild(arguments);
  // Fatal, because the loop indexes `parsed` by the size of `arguments`.
  ASSERT_EQ(parsed.size(), arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    EXPECT_EQ(parsed[i], arguments[i])
        << "argument " << i << ": " << Utf8(arguments[i]);
  }
}

TEST(ArgumentEscaping, ChildReadsBackLongArgument) {
  // Blanks, backslash runs before quotes and a trailing backslash, spread
  // over 30,000 characters.
  std::wstring block = L"dir\\sub dir\\\\\"quoted\\\" ";
  // The 23 characters above are padded to 100, so the loop stops at 29,900; 99 more and the final
  // backslash make 30,000.
  block.resize(100, L'x');
  std::wstring argument;
  while (argument.size() < 30000 - block.size()) argument += block;
  argument.resize(29999, L'y');
  argument += L'\\';
  ASSERT_EQ(argument.size(), 30000u);
  // Each of the 299 blocks grows by 5 backslashes, 3 at its first quote and 2 at its second. With
  // the outer quotes and the doubled last backslash that gives 31,498 units.
  const std::wstring escaped = EscapeCommandLineArgument(argument, launcher::Backslashes::kAsTheRuntimeReads);
  // Room for the program name within the 32,767 units of a command line.
  ASSERT_LT(escaped.size() + TestChildExe().size() + 4, 32767u);

  const std::vector<std::wstring> parsed = ParsedByChild({argument, L"next"});
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_TRUE(parsed[0] == argument) << "parsed " << parsed[0].size()
                                     << " units, first difference at "
                                     << std::mismatch(parsed[0].begin(),
                                                      parsed[0].end(),
                                                      argument.begin(),
                                                      argument.end())
                                                .first -
                                            parsed[0].begin();
  // A trailing backslash that escaped the closing quote would have drawn this argument into the
  // first.
  EXPECT_EQ(parsed[1], L"next");
}

}  // namespace
}  // namespace korvat::test
