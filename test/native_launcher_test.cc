// A stamped Native-kind launcher, run as a user runs it: any program, named
// absolute or found in the runfiles, with leading arguments and variables
// from the launch info. The test child stands in for the program.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test/harness/target.h"

namespace korvat::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::wstring FromUtf8(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                  &wide[0], static_cast<int>(wide.size())));
  return wide;
}

// `entries` with "argument_count" and "argument_1".. for `arguments`.
tools::LaunchInfoEntries WithArguments(tools::LaunchInfoEntries entries,
                                       const std::vector<std::string>& arguments) {
  entries.push_back({"argument_count", std::to_string(arguments.size())});
  for (size_t i = 0; i < arguments.size(); ++i) {
    entries.push_back({"argument_" + std::to_string(i + 1), arguments[i]});
  }
  return entries;
}

// Leading arguments that quoting gets wrong, beyond one code page among
// them, with a runfiles path below a directory line of the manifest, and
// the launcher's word "--print_launcher_command", which reaches the
// program. The user's arguments follow them, and the exit code comes back
// whole.
TEST(NativeLauncher, PutsTheLeadingArgumentsBeforeTheUsersAndPassesTheExitCode) {
  const std::vector<std::string> leading = {
      "", "a b", "say \"hi\"", "C:\\my dir\\", "tab\there", "a\\\"b",
      "caf\xc3\xa9 \xe6\x97\xa5", "--print_launcher_command", "data/in/file.txt", "*"};
  tools::LaunchInfoEntries entries =
      WithArguments({{"program", Utf8(TestChildExe())},
                     {"runfiles_arguments", "9"},
                     {"launch_info_encoding", "utf-8"}},
                    leading);
  const Target target("Native", entries);
  const std::wstring data = target.dir() / L"real data";
  WriteFileBytes(target.launcher() + L".runfiles_manifest",
                 "ws/other C:\\other\nws/data " + Utf8(data) + "\n");
  const std::vector<std::wstring> user = {L"u v", L"x\\\"y", L"", L"--print_launcher_commandx"};

  const RunResult run = target.Run(user, {{L"TEST_CHILD_EXIT_CODE", L"0xC0000005"}});
  EXPECT_EQ(run.exit_code, 0xC0000005u) << run.err;
  const ChildRecord child = target.Child();
  ASSERT_TRUE(child.ran);
  std::vector<std::wstring> expected = {TestChildExe()};
  for (const std::string& argument : leading) expected.push_back(FromUtf8(argument));
  expected[9] = data + L"/in/file.txt";
  expected.insert(expected.end(), user.begin(), user.end());
  EXPECT_THAT(child.args, ElementsAreArray(expected));
  EXPECT_THAT(Utf8(child.command_line), StartsWith("\"" + Utf8(TestChildExe()) + "\" \"\" \"a b\""));
}

// The word that makes the launcher print its command is the user's alone:
// as a leading argument it is printed in quotes, as the program receives it.
TEST(NativeLauncher, PrintsTheCommandInsteadOfRunningIt) {
  const Target target("Native", WithArguments({{"program", Utf8(TestChildExe())}},
                                              {"a b", "--print_launcher_command"}));
  const RunResult run = target.Run({L"c", L"--print_launcher_command"});
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(run.out, Utf8(TestChildExe()) +
                         "\r\n\"a b\"\r\n\"--print_launcher_command\"\r\nc\r\n"
                         "--print_launcher_command\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(target.Child().ran);
}

// Each variable is set for the program, a value that is a runfiles path
// to its real path through a link of the manifest, an empty one to the
// empty text; the runfiles variables are the launcher's, whatever the
// launch info says.
TEST(NativeLauncher, SetsTheVariablesWithTheirRunfilesPathsResolved) {
  const Target target(
      "Native",
      {{"program", Utf8(TestChildExe())},
       {"environment_count", "4"},
       {"environment_1", "PLAIN=a=b c"},
       {"environment_2", "APP_CONF=cfg/current"},
       {"environment_3", "EMPTY="},
       {"environment_4", "RUNFILES_MANIFEST_FILE=C:\\elsewhere\\MANIFEST"},
       {"runfiles_environment", "2"}});
  const std::wstring manifest = target.launcher() + L".runfiles_manifest";
  const std::wstring conf = target.dir() / L"v2.conf";
  WriteFileBytes(manifest, "ws/cfg/current v2/app.conf\nws/cfg/v2/app.conf " + Utf8(conf) + "\n");
  const RunResult run =
      target.Run({}, {{L"TEST_CHILD_ENV", L"PLAIN;APP_CONF;EMPTY;RUNFILES_MANIFEST_FILE"},
                      {L"EMPTY", L"inherited"}});
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  const ChildRecord child = target.Child();
  EXPECT_EQ(child.env.at(L"PLAIN"), L"a=b c");
  EXPECT_EQ(child.env.at(L"APP_CONF"), conf);
  EXPECT_EQ(child.env.at(L"EMPTY"), L"");
  std::wstring slashed = manifest;
  for (wchar_t& c : slashed) c = c == L'\\' ? L'/' : c;
  EXPECT_EQ(child.env.at(L"RUNFILES_MANIFEST_FILE"), slashed);
}

// Under a runfiles directory, runfiles paths are files below it, in either
// form, the short one first.
TEST(NativeLauncher, FindsRunfilesPathsUnderTheRunfilesDirectory) {
  const Target target("Native", WithArguments({{"program", "../tools~/bin/tool.exe"},
                                               {"runfiles_arguments", "2,1"},
                                               {"environment_count", "1"},
                                               {"environment_1", "DATA=other/d.txt"},
                                               {"runfiles_environment", "1"}},
                                              {"cfg/a.txt", "other/b.txt", "cfg/a.txt"}));
  const std::wstring root = target.launcher() + L".runfiles";
  Target::PlaceTestChild(root + L"\\tools~\\bin\\tool.exe");
  for (const wchar_t* file : {L"\\ws\\cfg\\a.txt", L"\\cfg\\a.txt", L"\\other\\b.txt", L"\\other\\d.txt"}) {
    MakeDirectory((root + file).substr(0, (root + file).find_last_of(L'\\')));
    WriteFileBytes(root + file, "");
  }
  const RunResult run = target.Run({L"u"}, {{L"TEST_CHILD_ENV", L"DATA"}});
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  const ChildRecord child = target.Child();
  EXPECT_EQ(Utf8(child.program), Utf8(root + L"\\tools~\\bin\\tool.exe"));
  EXPECT_THAT(child.args, ElementsAreArray({root + L"/tools~/bin/tool.exe", root + L"/ws/cfg/a.txt",
                                            root + L"/other/b.txt", std::wstring(L"cfg/a.txt"),
                                            std::wstring(L"u")}));
  EXPECT_EQ(child.env.at(L"DATA"), root + L"/other/d.txt");
}

// A relative program that the runfiles do not hold is never taken from the
// current directory or along "PATH", where a decoy of that name waits.
TEST(NativeLauncher, RunsNoDecoyForAProgramNotInTheRunfiles) {
  for (const bool manifest : {true, false}) {
    SCOPED_TRACE(manifest ? "manifest" : "directory");
    const Target target("Native", {{"program", "tools/tool.exe"}});
    if (manifest) {
      WriteFileBytes(target.launcher() + L".runfiles_manifest", "ws/tools/other.exe C:\\o.exe\n");
      // Only the manifest counts.
      Target::PlaceTestChild(target.launcher() + L".runfiles\\ws\\tools\\tool.exe");
    }
    Target::PlaceTestChild(target.dir() / L"cwd\\tools\\tool.exe");
    Target::PlaceTestChild(target.dir() / L"path\\tool.exe");
    Target::PlaceTestChild(target.dir() / L"path\\tools\\tool.exe");
    RunOptions options = target.Options({}, {{L"PATH", target.dir() / L"path"}});
    options.cwd = target.dir() / L"cwd";
    const RunResult run = RunProgram(target.launcher(), options);
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_EQ(run.err,
              "LAUNCHER ERROR: Cannot find \"tools/tool.exe\" in the runfiles as "
              "ws/tools/tool.exe or as tools/tool.exe\r\n");
    EXPECT_FALSE(target.Child().ran);
  }
}

struct ErrorCase {
  const char* name;
  tools::LaunchInfoEntries entries;  // besides binary_type and workspace_name
  std::string error;                 // after "LAUNCHER ERROR: "
};

// Each malformed or missing key, and each runfiles path not found, ends the
// run before anything starts, with a message naming the key or the path.
TEST(NativeLauncher, RefusesWhatTheLaunchInfoGetsWrong) {
  const std::string program = Utf8(TestChildExe());
  const std::string count = "\" of key \"argument_count\" from launch data.\r\n";
  const std::string listed = "\" of key \"runfiles_arguments\" from launch data.\r\n";
  const std::vector<ErrorCase> cases = {
      {"NoProgram", {}, "Cannot find key \"program\" from launch data.\r\n\r\n"},
      {"CountNotANumber", {{"program", program}, {"argument_count", "x"}},
       "Invalid value \"x" + count},
      {"CountEmpty", {{"program", program}, {"argument_count", ""}}, "Invalid value \"" + count},
      {"CountNegative", {{"program", program}, {"argument_count", "-1"}},
       "Invalid value \"-1" + count},
      {"CountWithBlank", {{"program", program}, {"argument_count", " 1"}},
       "Invalid value \" 1" + count},
      {"CountTooLarge", {{"program", program}, {"argument_count", "10001"}},
       "Invalid value \"10001" + count},
      {"CountFarTooLarge", {{"program", program}, {"argument_count", "99999999999999999999999"}},
       "Invalid value \"99999999999999999999999" + count},
      {"ArgumentMissing",
       {{"program", program}, {"argument_count", "2"}, {"argument_1", "a"}},
       "Cannot find key \"argument_2\" from launch data.\r\n\r\n"},
      {"VariableCountNotANumber", {{"program", program}, {"environment_count", "1x"}},
       "Invalid value \"1x\" of key \"environment_count\" from launch data.\r\n"},
      {"VariableMissing", {{"program", program}, {"environment_count", "1"}},
       "Cannot find key \"environment_1\" from launch data.\r\n\r\n"},
      {"VariableWithoutEquals",
       {{"program", program}, {"environment_count", "1"}, {"environment_1", "NAME"}},
       "Invalid value \"NAME\" of key \"environment_1\" from launch data.\r\n"},
      {"VariableWithoutName",
       {{"program", program}, {"environment_count", "2"}, {"environment_1", "A="},
        {"environment_2", "=x"}},
       "Invalid value \"=x\" of key \"environment_2\" from launch data.\r\n"},
      {"ListedArgumentAboveTheCount",
       {{"program", program}, {"argument_count", "2"}, {"argument_1", "a"}, {"argument_2", "b"},
        {"runfiles_arguments", "1,3"}},
       "Invalid value \"1,3" + listed},
      {"ListedArgumentZero",
       {{"program", program}, {"argument_count", "1"}, {"argument_1", "a"},
        {"runfiles_arguments", "0"}},
       "Invalid value \"0" + listed},
      {"ListEndingInComma",
       {{"program", program}, {"argument_count", "1"}, {"argument_1", "a"},
        {"runfiles_arguments", "1,"}},
       "Invalid value \"1," + listed},
      {"ListWithOtherSeparator",
       {{"program", program}, {"argument_count", "2"}, {"argument_1", "a"}, {"argument_2", "b"},
        {"runfiles_arguments", "1;2"}},
       "Invalid value \"1;2" + listed},
      {"ListedVariableAboveTheCount",
       {{"program", program}, {"environment_count", "1"}, {"environment_1", "A=b"},
        {"runfiles_environment", "2"}},
       "Invalid value \"2\" of key \"runfiles_environment\" from launch data.\r\n"},
      {"ProgramInAnotherRepositoryNotFound", {{"program", "../other/none.exe"}},
       "Cannot find \"../other/none.exe\" in the runfiles as other/none.exe\r\n"},
      {"ProgramAboveTheRoot", {{"program", "../../none.exe"}},
       "Cannot find \"../../none.exe\" in the runfiles: it leads above the runfiles root\r\n"},
      {"ArgumentNotFound",
       {{"program", program}, {"argument_count", "1"}, {"argument_1", "data\\none.txt"},
        {"runfiles_arguments", "1"}},
       "Cannot find \"data\\none.txt\" in the runfiles as ws/data/none.txt or as "
       "data/none.txt\r\n"},
      {"VariableValueNotFound",
       {{"program", program}, {"environment_count", "1"}, {"environment_1", "A=none"},
        {"runfiles_environment", "1"}},
       "Cannot find \"none\" in the runfiles as ws/none or as none\r\n"},
  };
  for (const bool manifest : {true, false}) {
    for (const ErrorCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (manifest ? " with a manifest" : " in a directory"));
      const Target target("Native", c.entries);
      if (manifest) {
        WriteFileBytes(target.launcher() + L".runfiles_manifest", "ws/unrelated C:\\u\n");
      }
      const RunResult run = target.Run({});
      EXPECT_EQ(run.exit_code, 1u);
      EXPECT_EQ(run.err, "LAUNCHER ERROR: " + c.error);
      EXPECT_FALSE(target.Child().ran);
    }
  }
}

// Counts of 0, and up to the largest, are taken: 10,000 empty leading
// arguments reach the program.
TEST(NativeLauncher, TakesCountsFromZeroToTenThousand) {
  {
    const Target target("Native", {{"program", Utf8(TestChildExe())},
                                   {"argument_count", "0"},
                                   {"environment_count", "0"},
                                   {"runfiles_arguments", ""}});
    ASSERT_EQ(target.Run({L"x"}).exit_code, 0u);
    EXPECT_THAT(target.Child().args, ElementsAreArray({TestChildExe(), std::wstring(L"x")}));
  }
  const std::vector<std::string> empties(10000);
  const Target target("Native", WithArguments({{"program", Utf8(TestChildExe())}}, empties));
  const RunResult run = target.Run({L"last"});
  ASSERT_EQ(run.exit_code, 0u) << run.err.substr(0, 200);
  const ChildRecord child = target.Child();
  ASSERT_EQ(child.args.size(), 10002u);
  EXPECT_EQ(child.args.back(), L"last");
  EXPECT_EQ(child.args[10000], L"");
}

// An absolute program that does not exist is the system's to report, with
// its code.
TEST(NativeLauncher, ReportsAnAbsoluteProgramThatIsNotThere) {
  const TempDir empty;
  const std::string program = Utf8(empty / L"tool.exe");
  const Target target("Native", {{"program", program}});
  const RunResult run = target.Run({L"x"});
  EXPECT_EQ(run.exit_code, ERROR_FILE_NOT_FOUND);
  EXPECT_THAT(run.err, StartsWith("LAUNCHER ERROR: Cannot launch process: \"" + program +
                                  "\" x\r\nReason: (error: 2): "));
}

}  // namespace
}  // namespace korvat::test
