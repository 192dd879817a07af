// Which path the launcher goes by: its launch info always comes from the
// running image, and its runfiles and archive from argv[0] only when that
// names the same file; a copy started by bare name through "PATH", or under
// a name that some other file answers to where the user stands, still runs
// its own target.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test/harness/target.h"

namespace korvat::test {
namespace {

std::string Quoted(const std::wstring& text) { return "\"" + Utf8(text) + "\""; }

std::wstring Slashed(std::wstring path) {
  for (auto& c : path) {
    if (c == L'\\') c = L'/';
  }
  return path;
}

std::wstring SystemDirectory() {
  wchar_t directory[MAX_PATH];
  const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
  return std::wstring(directory, length);
}

// A target with an (empty) manifest beside it, so that what the child is
// told shows where the runfiles were looked for.
class LauncherPath : public ::testing::Test {
 protected:
  LauncherPath() { WriteFileBytes(manifest_, ""); }

  // The interpreter's command line and the manifest the child was given.
  std::string Seen(const RunResult& run) const {
    if (run.exit_code != 0) return "exit " + std::to_string(run.exit_code) + ": " + run.err;
    const ChildRecord child = target_.Child();
    return Utf8(child.command_line) + " | " +
           Utf8(child.env.at(L"RUNFILES_MANIFEST_FILE").value_or(L"unset"));
  }

  std::string OwnTarget(const std::string& args) const {
    return Quoted(TestChildExe()) + " " + Utf8(target_.dir() / L"tool.zip") + args +
           " | " + Utf8(Slashed(manifest_));
  }

  const Target target_{"Python", {{"python_bin_path", Utf8(TestChildExe())}}};
  const std::wstring manifest_ = target_.dir() / L"tool.exe.runfiles_manifest";
  const TempDir elsewhere_;
};

TEST_F(LauncherPath, StartedByBareNameAlongPathRunsItsOwnTarget) {
  RunOptions options = target_.Options(
      {}, {{L"PATH", target_.dir().path() + L";" + SystemDirectory()}});
  options.command_line = L"cmd /c tool a";
  options.cwd = elsewhere_.path();
  EXPECT_EQ(Seen(RunProgram(SystemDirectory() + L"\\cmd.exe", options)),
            OwnTarget(" a"));
}

// The first word of the command line names a decoy in the current
// directory, with launch info and a (malformed) manifest of its own.
TEST_F(LauncherPath, IgnoresADecoyOfTheSameNameInTheCurrentDirectory) {
  StampLauncher(elsewhere_ / L"tool.exe",
                {{"binary_type", "Python"},
                 {"workspace_name", "ws"},
                 {"python_bin_path", "C:\\decoy\\python.exe"}});
  WriteFileBytes(elsewhere_ / L"tool.exe.runfiles_manifest", "no blank\n");

  RunOptions print = target_.Options({}, {});
  print.command_line = L"tool --print_launcher_command";
  print.cwd = elsewhere_.path();
  const RunResult printed = RunProgram(target_.launcher(), print);
  EXPECT_EQ(printed.exit_code, 0u) << printed.err;
  EXPECT_EQ(printed.out, Utf8(TestChildExe()) + "\r\n" +
                             Utf8(target_.dir() / L"tool.zip") +
                             "\r\n--print_launcher_command\r\n");

  RunOptions run = target_.Options({}, {});
  run.command_line = L"tool a";
  run.cwd = elsewhere_.path();
  EXPECT_EQ(Seen(RunProgram(target_.launcher(), run)), OwnTarget(" a"));
}

// An argv[0] that names the launcher itself is kept as it was typed, so a
// relative start still gives relative runfiles paths.
TEST(LauncherPathRelative, KeepsTheRelativePathsOfARelativeStart) {
  const Target target("Python", {{"python_bin_path", Utf8(TestChildExe())}});
  const std::wstring& dir = target.dir().path();
  const size_t split = dir.find_last_of(L'\\');
  const std::wstring parent = dir.substr(0, split);
  const std::wstring name = dir.substr(split + 1);
  const std::vector<std::pair<std::wstring, std::wstring>> starts = {
      {parent, name + L"\\tool.exe"}, {parent, name + L"\\tool"}, {dir, L"tool"}};
  for (const auto& [cwd, argv0] : starts) {
    SCOPED_TRACE(Utf8(argv0));
    RunOptions options = target.Options({}, {}, argv0);
    options.cwd = cwd;
    const RunResult run = RunProgram(target.launcher(), options);
    ASSERT_EQ(run.exit_code, 0u) << run.err;
    const std::wstring prefix = argv0.substr(0, argv0.find_last_of(L'\\') + 1);
    const ChildRecord child = target.Child();
    EXPECT_EQ(Utf8(child.command_line),
              Quoted(TestChildExe()) + " " + Utf8(prefix) + "tool.zip");
    EXPECT_EQ(Utf8(child.env.at(L"RUNFILES_DIR").value_or(L"unset")),
              Utf8(prefix) + "tool.exe.runfiles");
  }
}

}  // namespace
}  // namespace korvat::test
