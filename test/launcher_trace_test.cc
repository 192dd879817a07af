// The trace that KORVAT_LAUNCHER_TRACE=1 turns on: stamped launchers run as a
// user runs them, their standard error read line by line. The child's
// standard output and exit code stay its own, and nothing else changes.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test/harness/target.h"

namespace korvat::test {
namespace {

using ::testing::EndsWith;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

constexpr char kPrefix[] = "launcher trace: ";

// The lines, each with the trace's prefix.
Lines Traced(const Lines& steps) {
  Lines lines;
  for (const std::string& step : steps) lines.push_back(kPrefix + step);
  return lines;
}

// The lines that begin with `start`.
Lines Starting(const Lines& lines, const std::string& start) {
  Lines found;
  for (const std::string& line : lines) {
    if (line.rfind(start, 0) == 0) found.push_back(line);
  }
  return found;
}

std::string ForwardSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// The launch-info lines of a target made by Target (kind, "ws", `extra`).
Lines LaunchInfoLines(const Target& target, const std::string& kind,
                      const tools::LaunchInfoEntries& extra) {
  Lines lines = {"launch info of " + Utf8(target.launcher()),
                 "launch info binary_type=" + kind,
                 "launch info workspace_name=ws"};
  for (const auto& [key, value] : extra) lines.push_back("launch info " + key + "=" + value);
  return lines;
}

// A Python target whose interpreter is found along "PATH" and whose
// manifest lies beside the launcher, from the console launcher and from
// its GUI twin (which has a standard error here, the harness's pipe).
class PythonTrace : public ::testing::TestWithParam<bool> {};

TEST_P(PythonTrace, TellsEveryStepInOrderAndLeavesOutputAndExitCodeToTheChild) {
  const bool gui = GetParam();
  const TempDir none;
  const tools::LaunchInfoEntries extra = {
      {"python_bin_path", Utf8(none / L"python.exe")}};
  const Target target("Python", extra);
  if (gui) {
    StampLauncher(target.launcher(),
                  {{"binary_type", "Python"}, {"workspace_name", "ws"}, extra[0]},
                  LauncherwExe());
  }
  const std::wstring manifest = target.dir() / L"tool.exe.runfiles_manifest";
  WriteFileBytes(manifest, "ws/a C:\\a\n");
  const TempDir bin;
  Target::PlaceTestChild(bin / L"python.exe");
  const RunResult run =
      target.Run({L"a b"}, {{L"KORVAT_LAUNCHER_TRACE", L"1"},
                            {L"PATH", bin.path()},
                            {L"TEST_CHILD_STDOUT", L"from the child\n"},
                            {L"TEST_CHILD_EXIT_CODE", L"0x80000007"}});
  EXPECT_EQ(run.exit_code, 0x80000007u);
  EXPECT_EQ(run.out, "from the child\r\n");
  Lines expected = LaunchInfoLines(target, "Python", extra);
  expected.insert(
      expected.end(),
      {"runfiles manifest " + Utf8(manifest) + " (beside the launcher)",
       "bare name python.exe",
       "set RUNFILES_MANIFEST_ONLY=1",
       "set RUNFILES_MANIFEST_FILE=" + ForwardSlashes(Utf8(manifest)),
       "found along PATH: " + Utf8(bin / L"python.exe"),
       "command line \"python.exe\" " + Utf8(target.dir() / L"tool.zip") + " \"a b\"",
       "exit code 2147483655"});
  EXPECT_THAT(LinesOf(run.err), ElementsAreArray(Traced(expected)));
}

INSTANTIATE_TEST_SUITE_P(Images, PythonTrace, ::testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "Launcherw" : "Launcher");
                         });

struct RunfilesCase {
  const char* name;
  // Where the runfiles are: "manifest file", "dir with manifest",
  // "dir" (RUNFILES_DIR without a manifest) or "" (nothing set or found).
  std::string where;
};

// The runfiles chosen through the variables, or the directory beside the
// launcher when nothing names or holds a manifest; the children are told
// the same.
class RunfilesTrace : public ::testing::TestWithParam<RunfilesCase> {};

TEST_P(RunfilesTrace, NamesTheRunfilesAndWhyTheyWereChosen) {
  const std::string where = GetParam().where;
  const tools::LaunchInfoEntries extra = {{"bash_bin_path", Utf8(TestChildExe())}};
  const Target target("Bash", extra);
  const TempDir elsewhere;
  Env env = {{L"KORVAT_LAUNCHER_TRACE", L"1"}};
  Lines runfiles;
  if (where == "manifest file") {
    const std::wstring manifest = elsewhere / L"m.txt";
    WriteFileBytes(manifest, "ws/a C:\\a\n");
    env[L"RUNFILES_MANIFEST_FILE"] = manifest;
    runfiles = {"runfiles manifest " + Utf8(manifest) + " (RUNFILES_MANIFEST_FILE)",
                "set RUNFILES_MANIFEST_ONLY=1",
                "set RUNFILES_MANIFEST_FILE=" + ForwardSlashes(Utf8(manifest))};
  } else if (where == "dir with manifest") {
    WriteFileBytes(elsewhere / L"MANIFEST", "ws/a C:\\a\n");
    env[L"RUNFILES_DIR"] = elsewhere.path();
    runfiles = {"runfiles manifest " + Utf8(elsewhere.path()) + "/MANIFEST (RUNFILES_DIR)",
                "set RUNFILES_MANIFEST_ONLY=1",
                "set RUNFILES_MANIFEST_FILE=" + ForwardSlashes(Utf8(elsewhere.path())) +
                    "/MANIFEST"};
  } else if (where == "dir") {
    env[L"RUNFILES_DIR"] = elsewhere.path();
    runfiles = {"runfiles directory " + Utf8(elsewhere.path()) + " (RUNFILES_DIR)",
                "set RUNFILES_DIR=" + Utf8(elsewhere.path())};
  } else {
    const std::string beside = Utf8(target.launcher()) + ".runfiles";
    runfiles = {"runfiles directory " + beside + " (beside the launcher)",
                "set RUNFILES_DIR=" + beside};
  }
  const RunResult run = target.Run({}, env);
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  const Lines lines = LinesOf(run.err);
  EXPECT_THAT(Starting(lines, kPrefix + std::string("runfiles ")),
              ElementsAreArray(Traced({runfiles[0]})));
  EXPECT_THAT(Starting(lines, kPrefix + std::string("set RUNFILES_")),
              ElementsAreArray(Traced(Lines(runfiles.begin() + 1, runfiles.end()))));
  // Bash's folder first on "PATH", set before the runfiles variables.
  const Lines set = Starting(lines, kPrefix + std::string("set "));
  ASSERT_FALSE(set.empty());
  EXPECT_EQ(set[0].rfind(kPrefix + std::string("set PATH=") +
                             Utf8(ProgramDirectory()) + ";",
                         0),
            0u)
      << set[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunfilesTrace,
    ::testing::Values(RunfilesCase{"ManifestFileVariable", "manifest file"},
                      RunfilesCase{"ManifestInRunfilesDirVariable", "dir with manifest"},
                      RunfilesCase{"RunfilesDirVariable", "dir"},
                      RunfilesCase{"DirectoryBesideTheLauncher", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct JavaCase {
  const char* name;
  std::vector<std::wstring> args;
  bool jar_tool;
  bool jar;
  // The route's line after "classpath for Java ".
  const char* route;
  bool argument_file = false;
};

// Each classpath entry's lookup, the jar decision and the file it made,
// then the JVM's run; with a jar tool, its run too, whose failure (the
// test child exits alike as either program) ends the launch.
class JavaTrace : public ::testing::TestWithParam<JavaCase> {};

TEST_P(JavaTrace, TellsTheLookupsTheClasspathJarAndTheRuns) {
  const JavaCase& c = GetParam();
  tools::LaunchInfoEntries extra = {{"java_bin_path", Utf8(TestChildExe())},
                                    {"java_start_class", "Main"},
                                    {"jvm_flags", ""},
                                    {"classpath", "a.jar;lib/b.jar"}};
  if (c.jar_tool) extra.push_back({"jar_bin_path", Utf8(TestChildExe())});
  const Target target("Java", extra);
  const std::wstring jar_tool_record = target.dir() / L"jar-tool-record";
  const RunResult run =
      target.Run(c.args, {{L"KORVAT_LAUNCHER_TRACE", L"1"},
                          {L"JAVA_RUNFILES", std::nullopt},
                          {L"TEST_CHILD_JAR_TOOL_RECORD", jar_tool_record},
                          {L"TEST_CHILD_EXIT_CODE", L"5"}});
  const Lines lines = LinesOf(run.err);
  const std::string root = Utf8(target.launcher()) + ".runfiles";
  Lines expected = LaunchInfoLines(target, "Java", extra);
  // The java and jar tool paths are absolute: no lookup.
  expected.insert(expected.end(),
                  {"runfiles directory " + root + " (beside the launcher)",
                   "runfiles lookup ws/a.jar -> " + root + "/ws/a.jar",
                   "runfiles lookup ws/lib/b.jar -> " + root + "/ws/lib/b.jar",
                   "classpath of " + std::to_string(2 * root.size() + 24) +
                       (c.jar || c.argument_file ? " characters, over the limit"
                                                 : " characters")});
  // An unknown version is looked for in the JDK's "release" file, in the
  // folder above java's own.
  if (c.jar) {
    const std::wstring java = TestChildExe();
    const std::wstring bin = java.substr(0, java.find_last_of(L'\\'));
    expected.push_back("Java version from " + Utf8(bin.substr(0, bin.find_last_of(L'\\'))) +
                       "\\release");
  }
  expected.push_back(std::string("classpath for Java ") + c.route);
  const Lines variables = {"set JAVA_RUNFILES=" + root, "set RUNFILES_DIR=" + root};
  // The jar or its manifest, under a run suffix of its own.
  const Lines wrote = Starting(lines, kPrefix + std::string("wrote "));
  ASSERT_EQ(wrote.size(), c.jar || c.argument_file ? 1u : 0u) << run.err;
  if (c.jar || c.argument_file) expected.push_back(wrote[0].substr(sizeof(kPrefix) - 1));
  if (c.jar_tool) {
    EXPECT_THAT(wrote[0], EndsWith(".jar_manifest"));
    expected.insert(expected.end(), variables.begin(), variables.end());
    expected.push_back("command line " + Utf8(ReadChildRecord(jar_tool_record).command_line));
    expected.push_back("exit code 5");
    EXPECT_EQ(run.exit_code, 1u);
    Lines traced = Traced(expected);
    traced.push_back("LAUNCHER ERROR: Couldn't create classpath jar: " +
                     wrote[0].substr(sizeof(kPrefix) - 1 + 6,
                                     wrote[0].size() - sizeof(kPrefix) + 1 - 6 - 13) +
                     "-classpath.jar");
    EXPECT_THAT(lines, ElementsAreArray(traced));
    return;
  }
  if (c.jar) {
    EXPECT_THAT(wrote[0], EndsWith("-classpath.jar"));
  }
  if (c.argument_file) {
    EXPECT_THAT(wrote[0], EndsWith("-classpath.args"));
  }
  expected.insert(expected.end(), variables.begin(), variables.end());
  expected.push_back("command line " + Utf8(target.Child().command_line));
  expected.push_back("exit code 5");
  EXPECT_EQ(run.exit_code, 5u);
  EXPECT_THAT(lines, ElementsAreArray(Traced(expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JavaTrace,
    ::testing::Values(JavaCase{"ClasspathOnTheCommandLine", {}, false, false,
                               "0: command line"},
                      JavaCase{"JarWrittenInProcess", {L"--classpath_limit=0"}, false, true,
                               "0: jar (before 9, or 0: unknown)"},
                      JavaCase{"JarByTheJarTool", {L"--classpath_limit=0"}, true, true,
                               "0: jar (before 9, or 0: unknown)"},
                      JavaCase{"ArgumentFile",
                               {L"--classpath_limit=0", L"--java_version=11"},
                               false, false, "11: argument file", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the exact value "1" turns the trace on; otherwise standard error
// stays empty and the run is the same.
TEST(LauncherTrace, IsOffForAnyOtherValue) {
  const Target target("Python", {{"python_bin_path", Utf8(TestChildExe())}});
  for (const std::optional<std::wstring>& value :
       {std::optional<std::wstring>(), std::optional<std::wstring>(L""),
        std::optional<std::wstring>(L"0"), std::optional<std::wstring>(L"true"),
        std::optional<std::wstring>(L"11"), std::optional<std::wstring>(L" 1")}) {
    SCOPED_TRACE(value ? "\"" + Utf8(*value) + "\"" : std::string("unset"));
    const RunResult run =
        target.Run({L"x"}, {{L"KORVAT_LAUNCHER_TRACE", value},
                            {L"TEST_CHILD_STDOUT", L"out"},
                            {L"TEST_CHILD_EXIT_CODE", L"3"}});
    EXPECT_EQ(run.exit_code, 3u);
    EXPECT_EQ(run.out, "out");
    EXPECT_EQ(run.err, "");
  }
}

// The trace is the variable's alone: arguments that look like a switch
// reach the target as they are, and a print option still prints what it
// prints without the trace (the trace telling only the steps before it).
TEST(LauncherTrace, TakesNothingFromTheTargetsArguments) {
  const Target target("Python", {{"python_bin_path", Utf8(TestChildExe())}});
  const std::vector<std::wstring> args = {L"--launcher_trace", L"KORVAT_LAUNCHER_TRACE=1",
                                          L"--print_launcher_commandx"};
  const RunResult off = target.Run(args);
  EXPECT_EQ(off.exit_code, 0u);
  EXPECT_EQ(off.err, "");
  const ChildRecord child = target.Child();
  ASSERT_EQ(child.args.size(), args.size() + 2);
  EXPECT_THAT(std::vector<std::wstring>(child.args.begin() + 2, child.args.end()),
              ElementsAreArray(args));

  const RunResult printed = target.Run({L"--print_launcher_command"});
  const RunResult traced = target.Run({L"--print_launcher_command"},
                                      {{L"KORVAT_LAUNCHER_TRACE", L"1"}});
  EXPECT_EQ(traced.exit_code, 0u);
  EXPECT_EQ(traced.out, printed.out);
  EXPECT_FALSE(target.Child().ran);
  const Lines lines = LinesOf(traced.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kPrefix + std::string("runfiles directory ") +
                              Utf8(target.launcher()) + ".runfiles (beside the launcher)");
}

}  // namespace
}  // namespace korvat::test
