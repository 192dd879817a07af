// A stamped Bash-kind launcher, run as a user runs it, with the test child
// standing in for bash.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test/harness/target.h"

namespace korvat::test {
namespace {

using ::testing::StartsWith;

// Works byte by byte on the UTF-8 text, which cannot split a character: no byte of a multi-byte
// sequence equals a backslash. `C:\t\tool` becomes `C:\\t\\tool`.
std::string DoubledBackslashes(const std::wstring& text) {
  std::string out;
  for (char c : Utf8(text)) {
    out += c;
    if (c == '\\') out += '\\';
  }
  return out;
}

class BashLauncher : public ::testing::Test {
 protected:
  // The members below are initialized before this body runs, so `bash_` is already set here.
  // `target_` is stamped with the path before any file exists there.
  BashLauncher() { Target::PlaceTestChild(bash_); }

  // Declaration order matters: `bash_` is built from `sh_`, and `target_` from `bash_`.
  const TempDir sh_;
  const std::wstring bash_ = sh_ / L"bin\\bash.exe";
  const Target target_{"Bash", {{"bash_bin_path", Utf8(bash_)}}};

  // The first word of the command string: the launcher's own path without `.exe`, quoted like an
  // argument.
  std::string ScriptWord() const {
    return "'" + DoubledBackslashes(target_.dir() / L"tool") + "'";
  }
};

TEST_F(BashLauncher, BuildsTheCommandStringOfSingleQuotedWords) {
  const RunResult run = target_.Run({L"a b", L"x"}, {{L"PATH", L"C:\\old"}});
  // Stops here on failure, since the child's record is only meaningful after a launch that worked.
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  const ChildRecord child = target_.Child();
  EXPECT_EQ(Utf8(child.command_line),
            "\"" + Utf8(bash_) + "\" -c \"" + ScriptWord() + " 'a b' 'x'\"");
  EXPECT_EQ(Utf8(child.env.at(L"PATH").value()), Utf8(sh_ / L"bin") + ";C:\\old");
}

TEST_F(BashLauncher, QuotesTheCommandStringAlsoWithoutArguments) {
  ASSERT_EQ(target_.Run({}).exit_code, 0u);
  // The closing quote follows the script word directly, with no space left for absent arguments.
  EXPECT_EQ(Utf8(target_.Child().command_line),
            "\"" + Utf8(bash_) + "\" -c \"" + ScriptWord() + "\"");
}

// Nothing the user passes is evaluated by bash: every argument is one
// single-quoted word.
TEST_F(BashLauncher, KeepsShellSyntaxInArgumentsLiteral) {
  // Each word is shown as it stands in the raw command line, after two layers of quoting. For
  // `it's`, single-quoting gives `'it'\''s'`, then doubling the backslash gives `'it'\\''s'`.
  // Double quotes gain a backslash because the whole string sits inside a double-quoted `-c`
  // argument. An empty argument stays as `''`, or it would vanish.
  const std::vector<std::pair<std::wstring, std::string>> cases = {
      {L"$(echo pwned)", "'$(echo pwned)'"},
      {L"`id`", "'`id`'"},
      {L"a;b", "'a;b'"},
      {L"x|y>z&", "'x|y>z&'"},
      {L"*", "'*'"},
      {L"$HOME", "'$HOME'"},
      {L"it's", "'it'\\\\''s'"},
      {L"say \"hi\"", "'say \\\"hi\\\"'"},
      {L"C:\\d\\e", "'C:\\\\d\\\\e'"},
      {L"", "''"},
  };
  for (const auto& [argument, word] : cases) {
    ASSERT_EQ(target_.Run({argument}).exit_code, 0u);
    EXPECT_EQ(Utf8(target_.Child().command_line),
              "\"" + Utf8(bash_) + "\" -c \"" + ScriptWord() + " " + word + "\"")
        << Utf8(argument);
  }
}

TEST_F(BashLauncher, PutsBashFirstOnAnUnsetPath) {
  ASSERT_EQ(target_.Run({}, {{L"PATH", std::nullopt}}).exit_code, 0u);
  // The separator stays even with nothing after it.
  EXPECT_EQ(Utf8(target_.Child().env.at(L"PATH").value()), Utf8(sh_ / L"bin") + ";");
}

TEST_F(BashLauncher, LeavesThePrintOptionToTheScript) {
  const RunResult run = target_.Run({L"--print_launcher_command"});
  // Empty output shows that the launcher did not act on the option itself.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Utf8(target_.Child().command_line),
            "\"" + Utf8(bash_) + "\" -c \"" + ScriptWord() +
                " '--print_launcher_command'\"");
}

// Started by a relative path, with bash in its runfiles directory, the
// launcher puts bash's folder first on "PATH" as an absolute path: a
// script that changes its directory still finds the tools beside bash.
TEST(BashLauncherInRunfiles, PutsBashsFolderOnPathAsAnAbsolutePath) {
  const Target target("Bash", {{"bash_bin_path", "tools/bash/bin/bash.exe"}});
  // The stamped relative path is resolved below the runfiles directory and the workspace name,
  // `ws`.
  const std::wstring bin = target.dir() / L"tool.exe.runfiles\\ws\\tools\\bash\\bin";
  Target::PlaceTestChild(bin + L"\\bash.exe");
  MakeDirectory(target.dir() / L"d");
  RunOptions options = target.Options({}, {{L"PATH", L"C:\\old"}}, L"..\\tool.exe");
  // From inside `d`, `..\tool.exe` is a valid relative name for the launcher.
  options.cwd = target.dir() / L"d";
  ASSERT_EQ(RunProgram(target.launcher(), options).exit_code, 0u);
  const ChildRecord child = target.Child();
  // The program name stays relative and keeps the stamped forward slashes; only the "PATH" entry
  // is made absolute.
  EXPECT_THAT(Utf8(child.command_line),
              StartsWith("\"..\\tool.exe.runfiles/ws/tools/bash/bin/bash.exe\" -c "));
  EXPECT_EQ(Utf8(child.env.at(L"PATH").value()), Utf8(bin) + ";C:\\old");
}

TEST(BashLauncherFallback, RunsBashFromPathAndLeavesPathAlone) {
  const Target target("Bash", {{"bash_bin_path", "C:\\no\\bash.exe"}});
  const TempDir bin;
  Target::PlaceTestChild(bin / L"bash.exe");
  ASSERT_EQ(target.Run({L"a"}, {{L"PATH", bin.path()}}).exit_code, 0u);
  const ChildRecord child = target.Child();
  // The command line says just `bash.exe`, so the child's own program path proves which file ran.
  EXPECT_EQ(Utf8(child.program), Utf8(bin / L"bash.exe"));
  EXPECT_THAT(Utf8(child.command_line), StartsWith("\"bash.exe\" -c \"'"));
  EXPECT_EQ(Utf8(child.env.at(L"PATH").value()), Utf8(bin.path()));
}

TEST(BashLauncherFallback, ReportsBashMissingFromPathWithTheWindowsCode) {
  const Target target("Bash", {{"bash_bin_path", "C:\\no\\bash.exe"}});
  const TempDir empty;
  const RunResult run = target.Run({}, {{L"PATH", empty.path()}});
  // 2 is Windows' ERROR_FILE_NOT_FOUND, passed on as the exit code and repeated in the message.
  EXPECT_EQ(run.exit_code, 2u);
  EXPECT_THAT(run.err, StartsWith("LAUNCHER ERROR: Cannot launch process: "
                                  "\"bash.exe\" -c "));
  EXPECT_THAT(run.err, ::testing::HasSubstr("\r\nReason: (error: 2): "));
}

TEST(BashLauncherFallback, ReportsAMissingWorkspaceName) {
  TempDir dir;
  // Stamped directly rather than through `Target`, so that the launch data holds these two keys
  // alone. The bash path names no file either, yet the missing key is what gets reported.
  StampLauncher(dir / L"tool.exe",
                {{"binary_type", "Bash"}, {"bash_bin_path", "C:\\no\\bash.exe"}});
  const RunResult run = RunProgram(dir / L"tool.exe", {});
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_EQ(run.err,
            "LAUNCHER ERROR: Cannot find key \"workspace_name\" from launch "
            "data.\r\n\r\n");
}

}  // namespace
}  // namespace korvat::test
