// The commands that the Python and Bash kinds build, decided in process
// without starting a child: the interpreter, the escaped arguments and the
// environment changes for a given launch info, arguments and environment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "launcher/bash/bash_launcher.h"
#include "launcher/python/python_launcher.h"
#include "test/harness/harness.h"
#include "test/harness/scoped_environment.h"

namespace korvat::test {
namespace {

using launcher::ChildCommand;
using launcher::EnvironmentChanges;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// One row of the Python table. The name doubles as the test's suffix, so it must be unique and
// hold only letters and digits; PrintTo shows it on failure instead of the raw bytes of the
// struct.
struct CommandCase {
  const char* name;
  bool interpreter_exists;
  std::vector<std::wstring> arguments;  // argv[0] first
  std::wstring executable;              // empty: the existing interpreter
  std::vector<std::wstring> child_arguments;
  friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }
};

// The command is built but not started, so an empty file can stand in for the interpreter: it only
// has to exist.
class PythonCommandTest : public ::testing::TestWithParam<CommandCase> {
 protected:
  PythonCommandTest() { WriteFileBytes(python_, ""); }
  // Must stay declared before python_, whose initializer reads it; members are initialized in
  // declaration order, before the constructor body writes the file.
  const TempDir dir_;
  const std::wstring python_ = dir_ / L"python3.exe";
};

TEST_P(PythonCommandTest, RunsTheArchiveWithEscapedArguments) {
  const CommandCase& c = GetParam();
  const launcher::LaunchInfoTable info = {
      {"python_bin_path", c.interpreter_exists ? python_ : dir_ / L"none.exe"}};
  const ChildCommand command = launcher::PythonCommandOrExit(info, launcher::Runfiles{}, c.arguments);
  EXPECT_EQ(command.executable, c.executable.empty() ? python_ : c.executable);
  EXPECT_THAT(command.arguments, ElementsAreArray(c.child_arguments));
  EXPECT_THAT(command.environment, IsEmpty());
  EXPECT_FALSE(command.no_window);
}

// In "Example", tool.exe becomes tool.zip, L"a b" gains quotes because of its blank, and C:\d\e
// passes through with its backslashes single. The same quoting applies to the archive path, as the
// "Program Files" row shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, PythonCommandTest,
    ::testing::Values(
        CommandCase{"Example", true, {L"C:\\t\\tool.exe", L"a b", L"C:\\d\\e"},
                    L"", {L"C:\\t\\tool.zip", L"\"a b\"", L"C:\\d\\e"}},
        CommandCase{"MissingInterpreterFallsBackToBareName", false,
                    {L"C:\\t\\tool.exe"}, L"python.exe", {L"C:\\t\\tool.zip"}},
        CommandCase{"StartedWithoutExtension", true, {L"C:\\t\\tool"}, L"",
                    {L"C:\\t\\tool.zip"}},
        CommandCase{"ArchiveUnderABlankIsOneArgument", true,
                    {L"C:\\Program Files\\t\\tool.exe"}, L"",
                    {L"\"C:\\Program Files\\t\\tool.zip\""}},
        CommandCase{"PrintOptionPassedUnchanged", true,
                    {L"C:\\t\\tool.exe", L"--print_launcher_command"}, L"",
                    {L"C:\\t\\tool.zip", L"--print_launcher_command"}}),
    [](const auto& info) { return std::string(info.param.name); });

class BashCommandTest : public ::testing::Test {
 protected:
  BashCommandTest() {
    MakeDirectory(dir_ / L"bin");
    WriteFileBytes(bash_, "");
  }
  ChildCommand Build(bool bash_exists,
                     const std::vector<std::wstring>& arguments) const {
    const launcher::LaunchInfoTable info = {
        {"bash_bin_path", bash_exists ? bash_ : dir_ / L"none.exe"}};
    return launcher::BashCommandOrExit(info, launcher::Runfiles{}, arguments);
  }
  const TempDir dir_;
  const std::wstring bash_ = dir_ / L"bin\\bash.exe";
};

// Bash gets one string after -c: each word in single quotes, backslashes doubled, the whole in
// double quotes. The program word loses its extension, so C:\t\tool.exe becomes 'C:\\t\\tool'.
TEST_F(BashCommandTest, PutsBashFirstOnPathAndQuotesEveryWord) {
  const ScopedEnvironment env(EnvironmentSettings{{L"PATH", L"C:\\old"}});
  const ChildCommand command =
      Build(true, {L"C:\\t\\tool.exe", L"a b", L"x", L"--print_launcher_command"});
  EXPECT_EQ(command.executable, bash_);
  EXPECT_THAT(command.arguments,
              ElementsAreArray(std::vector<std::wstring>{
                  L"-c",
                  L"\"'C:\\\\t\\\\tool' 'a b' 'x' '--print_launcher_command'\""}));
  EXPECT_EQ(command.environment,
            (EnvironmentChanges{{L"PATH", dir_ / L"bin;C:\\old"}}));
}

TEST_F(BashCommandTest, PathUnsetBecomesTheBashDirectoryAlone) {
  // nullopt removes the variable rather than emptying it. The separator is still appended, hence
  // the expected value ending in "bin;".
  const ScopedEnvironment env(EnvironmentSettings{{L"PATH", std::nullopt}});
  EXPECT_EQ(Build(true, {L"C:\\t\\tool.exe"}).environment,
            (EnvironmentChanges{{L"PATH", dir_ / L"bin;"}}));
}

// No PATH is set up here, since no change is expected whatever the surrounding value is.
TEST_F(BashCommandTest, MissingBashFallsBackToBareNameAndLeavesPath) {
  const ChildCommand command = Build(false, {L"C:\\t\\tool"});
  EXPECT_EQ(command.executable, L"bash.exe");
  EXPECT_THAT(command.arguments,
              ElementsAreArray(std::vector<std::wstring>{
                  L"-c", L"\"'C:\\\\t\\\\tool'\""}));
  EXPECT_THAT(command.environment, IsEmpty());
}

}  // namespace
}  // namespace korvat::test
