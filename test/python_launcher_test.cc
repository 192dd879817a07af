// A stamped Python-kind launcher, run as a user runs it, with the test child
// standing in for the interpreter.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test/harness/target.h"

namespace korvat::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::StartsWith;

using Strings = std::vector<std::wstring>;

std::string Quoted(const std::wstring& text) { return "\"" + Utf8(text) + "\""; }

TEST(PythonLauncher, BuildsTheInterpreterCommandLineOfTheExample) {
  const Target target("Python", {{"python_bin_path", Utf8(TestChildExe())}});
  const RunResult run = target.Run({L"a b", L"C:\\d\\e", L"say \"hi\""});
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(Utf8(target.Child().command_line),
            Quoted(TestChildExe()) + " " + Utf8(target.dir() / L"tool.zip") +
                " \"a b\" C:\\d\\e \"say \\\"hi\\\"\"");
}

TEST(PythonLauncher, RunsTheArchiveBesideTheLauncherHoweverItWasNamed) {
  const Target target("Python", {{"python_bin_path", Utf8(TestChildExe())}});
  for (const std::wstring& argv0 :
       {target.launcher(), target.dir() / L"tool"}) {
    ASSERT_EQ(target.Run({}, {}, argv0).exit_code, 0u);
    EXPECT_EQ(Utf8(target.Child().command_line),
              Quoted(TestChildExe()) + " " + Utf8(target.dir() / L"tool.zip"))
        << Utf8(argv0);
  }
}

// Arguments are data: whatever the user typed reaches the target unchanged,
// wildcards unexpanded.
TEST(PythonLauncher, PassesHardArgumentsThroughUnchanged) {
  const Target target("Python", {{"python_bin_path", Utf8(TestChildExe())}});
  const std::vector<std::wstring> args = {
      L"", L"a b", L"C:\\my dir\\", L"a\\\"b", L"\\\\\"", L"\"", L"tab\there",
      L"*", L"*.txt", L"@file", L"caf\u00e9 \u65e5\u672c", L"x\\\\", L"--print_launcher_commandx"};
  ASSERT_EQ(target.Run(args).exit_code, 0u);
  const ChildRecord child = target.Child();
  ASSERT_EQ(child.args.size(), args.size() + 2);
  EXPECT_THAT(std::vector<std::wstring>(child.args.begin() + 2, child.args.end()),
              ElementsAreArray(args));
}

// Python reads its command line as UTF-16: a fullwidth quotation mark
// reaches it unchanged, as does every other character; only the Java kind
// turns them into what java.exe would read.
TEST(PythonLauncher, PassesCharactersOutsideTheAnsiCodePageUnchanged) {
  const Target target("Python", {{"python_bin_path", Utf8(TestChildExe())}});
  const std::wstring injection = L"a\uFF02 --x \uFF02b";
  ASSERT_EQ(target.Run({injection, L"\u5F20"}).exit_code, 0u);
  const ChildRecord child = target.Child();
  ASSERT_EQ(child.args.size(), 4u);
  EXPECT_EQ(Utf8(child.args[2]), Utf8(injection));
  EXPECT_EQ(Utf8(child.args[3]), Utf8(L"\u5F20"));
  // Read narrow, as java.exe reads it, the same line falls apart: Wine's
  // GetCommandLineA maps U+FF02 to its best fit '"', as Windows does.
  EXPECT_THAT(Strings(child.narrow_args.begin() + 2, child.narrow_args.end()),
              ElementsAreArray(Strings{L"a", L"--x", L"b", L"?"}));
}

TEST(PythonLauncher, PrintsTheCommandInsteadOfRunningIt) {
  const Target target("Python", {{"python_bin_path", Utf8(TestChildExe())}});
  const RunResult run = target.Run({L"a b", L"--print_launcher_command"});
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(run.out, Utf8(TestChildExe()) + "\r\n" +
                         Utf8(target.dir() / L"tool.zip") +
                         "\r\n\"a b\"\r\n--print_launcher_command\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(target.Child().ran);
}

TEST(PythonLauncher, PassesTheInterpretersExitCodeWithAll32Bits) {
  const Target target("Python", {{"python_bin_path", Utf8(TestChildExe())}});
  for (const uint32_t code : {3u, 255u, 256u, 0x80000000u, 0xC0000005u}) {
    const RunResult run =
        target.Run({}, {{L"TEST_CHILD_EXIT_CODE", std::to_wstring(code)}});
    EXPECT_EQ(run.exit_code, code);
    EXPECT_EQ(run.err, "");
  }
}

// A missing interpreter falls back to python.exe, looked up along PATH only:
// a python.exe in the current directory is never run.
TEST(PythonLauncher, FallsBackToPythonOnPathNeverTheCurrentDirectory) {
  const Target target("Python",
                      {{"python_bin_path", Utf8(TempDir().path()) + "\\none.exe"}});
  const TempDir bin;
  const TempDir cwd;
  Target::PlaceTestChild(bin / L"python.exe");
  Target::PlaceTestChild(cwd / L"python.exe");
  RunOptions options;
  options.cwd = cwd.path();
  options.env = {{L"PATH", bin.path()},
                 {L"TEST_CHILD_RECORD", target.dir() / L"child-record"},
                 {L"TEST_CHILD_EXIT_CODE", L"7"}};
  const RunResult run = RunProgram(target.launcher(), options);
  EXPECT_EQ(run.exit_code, 7u) << run.err;
  const ChildRecord child = target.Child();
  EXPECT_EQ(Utf8(child.program), Utf8(bin / L"python.exe"));
  EXPECT_THAT(Utf8(child.command_line), StartsWith("\"python.exe\" "));
}

// An interpreter under a folder beyond ASCII (beyond one code page, beyond
// the basic plane), stamped by the stamping tool from its command line,
// is the one that runs.
TEST(PythonLauncher, RunsAnInterpreterUnderANonAsciiFolder) {
  for (const std::wstring folder :
       {L"py\u00e9", L"\u5f20\u4e09", L"\U0001F40D"}) {
    SCOPED_TRACE(Utf8(folder));
    const Target target("Python", {});
    const std::wstring interpreter = target.dir() / folder + L"\\python.exe";
    Target::PlaceTestChild(interpreter);
    RunOptions stamp;
    stamp.args = {L"write", LauncherExe(), target.launcher(),
                  L"binary_type=Python", L"workspace_name=ws",
                  L"python_bin_path=" + interpreter};
    const RunResult stamped = RunProgram(LaunchInfoExe(), stamp);
    ASSERT_EQ(stamped.exit_code, 0u) << stamped.err;
    const RunResult run = target.Run({L"x"});
    EXPECT_EQ(run.exit_code, 0u) << run.err;
    const ChildRecord child = target.Child();
    ASSERT_TRUE(child.ran);
    EXPECT_EQ(Utf8(child.program), Utf8(interpreter));
    EXPECT_EQ(Utf8(child.command_line), Quoted(interpreter) + " " +
                                            Utf8(target.dir() / L"tool.zip") +
                                            " x");
  }
}

// "PATH" is read whole at the longest length the system allows a command
// line and more: the fallback interpreter is found in its last entry.
TEST(PythonLauncher, FindsTheFallbackInTheLastEntryOfA32767CharacterPath) {
  const Target target("Python", {{"python_bin_path", "C:\\no\\python.exe"}});
  const TempDir bin;
  Target::PlaceTestChild(bin / L"python.exe");
  const std::wstring filler = L"C:\\" + std::wstring(32767 - 4 - bin.path().size(), L'f');
  const std::wstring path = filler + L";" + bin.path();
  ASSERT_EQ(path.size(), 32767u);
  const RunResult run = target.Run({}, {{L"PATH", path}});
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(Utf8(target.Child().program), Utf8(bin / L"python.exe"));
}

// A relative interpreter path climbs from the current directory: run from
// dir\work, "..\py\python.exe" is dir\py\python.exe, not a fallback along
// "PATH".
TEST(PythonLauncher, FindsARelativeInterpreterAboveTheCurrentDirectory) {
  const Target target("Python", {{"python_bin_path", "..\\py\\python.exe"}});
  Target::PlaceTestChild(target.dir() / L"py\\python.exe");
  MakeDirectory(target.dir() / L"work");
  const TempDir bin;
  Target::PlaceTestChild(bin / L"python.exe");
  RunOptions options = target.Options({}, {{L"PATH", bin.path()}});
  options.cwd = target.dir() / L"work";
  const RunResult run = RunProgram(target.launcher(), options);
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  const ChildRecord child = target.Child();
  EXPECT_EQ(Utf8(child.program), Utf8(target.dir() / L"py\\python.exe"));
  EXPECT_THAT(Utf8(child.command_line), StartsWith("\"..\\py\\python.exe\" "));
}

TEST(PythonLauncher, ReportsAnInterpreterThatIsNowhereWithTheWindowsCode) {
  const Target target("Python", {{"python_bin_path", "C:\\no\\python.exe"}});
  const TempDir empty;
  const RunResult run = target.Run({L"x"}, {{L"PATH", empty.path()}});
  EXPECT_EQ(run.exit_code, 2u);
  EXPECT_THAT(run.err, StartsWith("LAUNCHER ERROR: Cannot launch process: "
                                  "\"python.exe\" " +
                                  Utf8(target.dir() / L"tool.zip") +
                                  " x\r\nReason: (error: 2): "));
}

TEST(PythonLauncher, ReportsAMissingInterpreterKey) {
  const Target target("Python", {});
  const RunResult run = target.Run({});
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_EQ(run.err,
            "LAUNCHER ERROR: Cannot find key \"python_bin_path\" from launch "
            "data.\r\n\r\n");
}

// The joined line "<exe>" <zip> <arg> is accepted up to 32766 characters:
// the system's own limit of 32767 counts the terminator too, so 32766 is the
// longest line a child receives whole, and a longer one fails loudly.
TEST(PythonLauncher, AcceptsA32766CharacterCommandLineAndRefusesOneMore) {
  const Target target("Python", {{"python_bin_path", Utf8(TestChildExe())}});
  const size_t fixed =
      2 + TestChildExe().size() + 1 + (target.dir() / L"tool.zip").size() + 1;
  const std::wstring longest_whole(32766 - fixed, L'a');
  ASSERT_EQ(target.Run({longest_whole}).exit_code, 0u);
  EXPECT_EQ(target.Child().command_line.size(), 32766u);

  for (const std::wstring& too_long : {longest_whole + L"a", longest_whole + L"aa"}) {
    const RunResult refused = target.Run({too_long});
    EXPECT_EQ(refused.exit_code, 1u);
    EXPECT_THAT(refused.err, StartsWith("LAUNCHER ERROR: Command line too long: " +
                                        Quoted(TestChildExe()) + " "));
    EXPECT_FALSE(target.Child().ran);
  }
}

}  // namespace
}  // namespace korvat::test
