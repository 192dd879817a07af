// The GUI twin, launcherw.exe, against the console launcher: one file
// stamped first on launcher.exe, then with the same launch info on
// launcherw.exe, and run the same way. Its child gets the same command line
// and environment, the launcher exits with the same code, and with standard
// handles of its own it writes the same bytes to them.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "test/harness/target.h"

namespace korvat::test {
namespace {


struct TwinRuns {
  RunResult console;
  RunResult gui;
  ChildRecord console_child;
  ChildRecord gui_child;
};

// Stamps `entries` on `target`'s file from each launcher in turn and runs
// it with `args` and `env`.
TwinRuns RunOnBoth(const Target& target,
                   const tools::LaunchInfoEntries& entries,
                   const std::vector<std::wstring>& args, const Env& env) {
  TwinRuns runs;
  StampLauncher(target.launcher(), entries, LauncherExe());
  runs.console = target.Run(args, env);
  runs.console_child = target.Child();
  StampLauncher(target.launcher(), entries, LauncherwExe());
  runs.gui = target.Run(args, env);
  runs.gui_child = target.Child();
  return runs;
}

struct KindCase {
  const char* name;
  tools::LaunchInfoEntries entries;  // besides binary_type and workspace_name
  uint32_t exit_code;
  friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
};

class GuiTwinRunsTarget : public ::testing::TestWithParam<KindCase> {};

TEST_P(GuiTwinRunsTarget, AsTheConsoleLauncherDoes) {
  const KindCase& c = GetParam();
  const Target target(c.name, {});
  tools::LaunchInfoEntries entries = {{"binary_type", c.name},
                                      {"workspace_name", "ws"}};
  entries.insert(entries.end(), c.entries.begin(), c.entries.end());
  const Env env = {
      {L"TEST_CHILD_EXIT_CODE", std::to_wstring(c.exit_code)},
      {L"TEST_CHILD_STDOUT", L"from the child \u00e4\n"},
      {L"TEST_CHILD_ENV",
       L"RUNFILES_MANIFEST_ONLY;RUNFILES_MANIFEST_FILE;RUNFILES_DIR;PATH;"
       L"JAVA_RUNFILES"}};
  const TwinRuns runs =
      RunOnBoth(target, entries, {L"a b", L"\"q\"", L"\u00e4\u20ac"}, env);

  ASSERT_TRUE(runs.console_child.ran);
  ASSERT_TRUE(runs.gui_child.ran);
  EXPECT_EQ(Utf8(runs.gui_child.command_line),
            Utf8(runs.console_child.command_line));
  EXPECT_EQ(runs.gui_child.args, runs.console_child.args);
  EXPECT_EQ(runs.gui_child.env, runs.console_child.env);
  EXPECT_EQ(runs.gui_child.cwd, runs.console_child.cwd);
  EXPECT_EQ(runs.console.exit_code, c.exit_code);
  EXPECT_EQ(runs.gui.exit_code, c.exit_code);
  // What the child writes reaches the standard output the GUI twin was
  // given, which it hands on.
  EXPECT_EQ(runs.gui.out, runs.console.out);
  EXPECT_FALSE(runs.gui.out.empty());
  EXPECT_EQ(runs.gui.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GuiTwinRunsTarget,
    ::testing::Values(
        KindCase{"Python", {{"python_bin_path", Utf8(TestChildExe())}},
                 0xC0000409u},
        KindCase{"Bash", {{"bash_bin_path", Utf8(TestChildExe())}},
                 0x80000003u},
        KindCase{"Java",
                 {{"java_bin_path", Utf8(TestChildExe())},
                  {"java_start_class", "Main"},
                  {"jvm_flags", "-Xmx1g"},
                  {"classpath", "a.jar;lib\\b.jar"}},
                 0xFFFFFFFEu},
        KindCase{"Native",
                 {{"program", Utf8(TestChildExe())},
                  {"argument_count", "1"},
                  {"argument_1", "lead x"}},
                 0x80000001u}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReportCase {
  const char* name;
  // Without binary_type, the copy has no launch info at all.
  tools::LaunchInfoEntries entries;
  std::vector<std::wstring> args;
  uint32_t exit_code;
  bool on_standard_error;  // else on standard output
  friend void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }
};

class GuiTwinReports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(GuiTwinReports, OnItsStandardHandlesAsTheConsoleLauncherDoes) {
  const ReportCase& c = GetParam();
  const Target target("Python", {});
  TwinRuns runs;
  if (c.entries.empty()) {
    for (const std::wstring& base : {LauncherExe(), LauncherwExe()}) {
      ASSERT_TRUE(CopyFileW(base.c_str(), target.launcher().c_str(), FALSE));
      (base == LauncherExe() ? runs.console : runs.gui) = target.Run(c.args);
    }
  } else {
    runs = RunOnBoth(target, c.entries, c.args, {});
  }
  EXPECT_FALSE(runs.gui_child.ran);
  EXPECT_EQ(runs.console.exit_code, c.exit_code);
  EXPECT_EQ(runs.gui.exit_code, c.exit_code);
  EXPECT_EQ(runs.gui.err, runs.console.err);
  EXPECT_EQ(runs.gui.out, runs.console.out);
  EXPECT_FALSE((c.on_standard_error ? runs.gui.err : runs.gui.out).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuiTwinReports,
    ::testing::Values(
        ReportCase{"NoLaunchInfo", {}, {}, 1, true},
        ReportCase{"UnknownBinaryType",
                   {{"binary_type", "python"}, {"workspace_name", "ws"}},
                   {},
                   1,
                   true},
        // Exits with the system's code for a program not found.
        ReportCase{"InterpreterNotFound",
                   {{"binary_type", "Python"},
                    {"workspace_name", "ws"},
                    {"python_bin_path", "C:\\no\\such\\python.exe"}},
                   {},
                   ERROR_FILE_NOT_FOUND,
                   true},
        ReportCase{"PrintLauncherCommand",
                   {{"binary_type", "Python"},
                    {"workspace_name", "ws"},
                    {"python_bin_path", "C:\\Python\\python.exe"}},
                   {L"--print_launcher_command", L"\u00e4 b"},
                   0,
                   false},
        ReportCase{"NativeProgramNotInRunfiles",
                   {{"binary_type", "Native"},
                    {"workspace_name", "ws"},
                    {"program", "tools/none.exe"}},
                   {},
                   1,
                   true},
        ReportCase{"PrintJavabin",
                   {{"binary_type", "Java"},
                    {"workspace_name", "ws"},
                    {"java_bin_path", "C:\\jdk\\bin\\javaw.exe"}},
                   {L"--print_javabin"},
                   0,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvat::test
