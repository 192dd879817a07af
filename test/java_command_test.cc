// The Java kind's decisions that need no JVM, in process: the wrapper
// options and the program arguments they leave, the splitting rule, the
// classpath text, the choice of a classpath jar, and the JVM's arguments in
// their fixed order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "launcher/java/java_options.h"
#include "launcher/java/jvm_command.h"
#include "launcher/runfiles/runfiles_manifest.h"
#include "test/harness/harness.h"
#include "test/harness/scoped_environment.h"

namespace korvat::test {
namespace {

using launcher::JavaWrapperOptions;
using launcher::JvmEnvironment;
using ::testing::ElementsAreArray;
using Strings = std::vector<std::wstring>;

// One row of the table below. `options` is the whole expected state, so fields a row leaves alone
// are checked to have kept their defaults.
struct OptionsCase {
  const char* name;
  Strings arguments;  // after argv[0]
  Strings program_arguments;
  JavaWrapperOptions options;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
  // otherwise dump the struct's raw bytes.
  friend void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }
};

// Starts from a default JavaWrapperOptions so that a row spells out only the fields it expects to
// change. The parameter is a plain function pointer, so the lambdas passed in can't capture
// anything.
JavaWrapperOptions With(void (*change)(JavaWrapperOptions*)) {
  JavaWrapperOptions options;
  change(&options);
  return options;
}

class WrapperOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(WrapperOptionsTest, AppliesOptionsInFrontAndPassesTheRestOn) {
  const OptionsCase& c = GetParam();
  // The port variable is unset here so that a bare "--debug" gives 5005 whatever the developer's
  // own environment holds.
  const ScopedEnvironment env(
      EnvironmentSettings{{L"DEFAULT_JVM_DEBUG_PORT", std::nullopt}});
  // The first element stands for the program's own path. It must be present in the input and is
  // absent from the expected program arguments.
  Strings arguments = {L"C:\\t\\tool.exe"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  JavaWrapperOptions options;
  EXPECT_THAT(launcher::CollectProgramArgumentsOrExit(arguments, &options),
              ElementsAreArray(c.program_arguments));
  // The fields are compared one by one, so a field without a line here goes unchecked even if a
  // row sets it.
  EXPECT_EQ(options.jvm_debug_port, c.options.jvm_debug_port);
  EXPECT_EQ(options.main_advice, c.options.main_advice);
  EXPECT_EQ(options.main_advice_classpath, c.options.main_advice_classpath);
  EXPECT_THAT(options.wrapper_jvm_flags,
              ElementsAreArray(c.options.wrapper_jvm_flags));
  EXPECT_EQ(options.singlejar, c.options.singlejar);
  EXPECT_EQ(options.print_javabin, c.options.print_javabin);
  EXPECT_EQ(options.classpath_limit, c.options.classpath_limit);
}

// Each name becomes part of a test name, so it must be unique and hold only letters and digits.
// The limit rows fix how a number is read: " +12abc" gives 12, since the leading space and sign
// are accepted and reading stops at the "a", while "0x10" gives 0 because it stops at the "x".
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapperOptionsTest,
    ::testing::Values(
        OptionsCase{"NoArguments", {}, {}, {}},
        OptionsCase{"OptionsOnlyBeforeTheFirstProgramArgument",
                    {L"--singlejar", L"--debug=8000", L"Foo", L"--print_javabin"},
                    {L"Foo", L"--print_javabin"},
                    With([](JavaWrapperOptions* o) {
                      // Both options stand before "Foo" and are consumed. "--print_javabin" comes
                      // after it, so it is passed on and its field keeps the default.
                      o->singlejar = true;
                      o->jvm_debug_port = L"8000";
                    })},
        OptionsCase{"WrapperScriptFlagAnywhere",
                    {L"Foo", L"--wrapper_script_flag=--singlejar", L"Bar"},
                    {L"Foo", L"Bar"},
                    With([](JavaWrapperOptions* o) { o->singlejar = true; })},
        OptionsCase{"DebugWithoutPortVariable", {L"--debug"}, {},
                    With([](JavaWrapperOptions* o) { o->jvm_debug_port = L"5005"; })},
        OptionsCase{"EmptyDebugValueClearsThePort", {L"--debug", L"--debug="}, {}, {}},
        OptionsCase{"DebuggerIsAProgramArgument", {L"--debugger", L"--debug"},
                    {L"--debugger", L"--debug"}, {}},
        OptionsCase{"QuotedValueLosesOnePairOfQuotes",
                    {L"--debug=\"8000\"", L"--main_advice=\"\"",
                     L"--main_advice_classpath=\"m.jar"},
                    {},
                    With([](JavaWrapperOptions* o) {
                      o->jvm_debug_port = L"8000";
                      // A lone opening quote has no partner and stays in the value. The row's
                      // `--main_advice=""` loses its pair and leaves nothing, which equals the
                      // default.
                      o->main_advice_classpath = L"\"m.jar";
                    })},
        OptionsCase{"OneFlagOrFlagsSplitAtSpaces",
                    {L"--jvm_flag=-Dname=a b", L"--jvm_flags=-Da=1 -Db=2"},
                    {},
                    With([](JavaWrapperOptions* o) {
                      // "--jvm_flag=" adds its value as one element, space included, while
                      // "--jvm_flags=" is split. Both append to the same list in the order given.
                      o->wrapper_jvm_flags = {L"-Dname=a b", L"-Da=1", L"-Db=2"};
                    })},
        OptionsCase{"LastValueWins",
                    {L"--main_advice=A", L"--main_advice=B",
                     L"--classpath_limit=5", L"--classpath_limit=0"},
                    {},
                    With([](JavaWrapperOptions* o) {
                      o->main_advice = L"B";
                      // Zero is a real limit and not a sign for "unset": a classpath of one unit
                      // already exceeds it.
                      o->classpath_limit = 0;
                    })},
        OptionsCase{"NegativeLimit", {L"--classpath_limit=-1"}, {},
                    With([](JavaWrapperOptions* o) { o->classpath_limit = -1; })},
        OptionsCase{"LimitReadLikeTheCRuntime", {L"--classpath_limit= +12abc"}, {},
                    With([](JavaWrapperOptions* o) { o->classpath_limit = 12; })},
        OptionsCase{"HexLimitReadsItsZero", {L"--classpath_limit=0x10"}, {},
                    With([](JavaWrapperOptions* o) { o->classpath_limit = 0; })},
        OptionsCase{"LimitAtTheBottomOfTheRange",
                    {L"--classpath_limit=-2147483648"}, {},
                    With([](JavaWrapperOptions* o) {
                      // Written as a subtraction because the literal 2147483648 doesn't fit a
                      // 32-bit int, so its negation would have another type.
                      o->classpath_limit = -2147483647 - 1;
                    })}),
    [](const auto& info) { return std::string(info.param.name); });

// Counterpart to the table's bare "--debug" row: with the variable set, its value replaces 5005.
// The true result says the argument was taken as a wrapper option.
TEST(WrapperOptions, DebugTakesThePortVariable) {
  const ScopedEnvironment env(
      EnvironmentSettings{{L"DEFAULT_JVM_DEBUG_PORT", L"9000"}});
  JavaWrapperOptions options;
  EXPECT_TRUE(launcher::ApplyWrapperOptionOrExit(L"--debug", &options));
  EXPECT_EQ(options.jvm_debug_port, L"9000");
}

// A refusal ends the process, so EXPECT_EXIT runs each call in a child process and looks at its
// exit code and stderr. The limit "abc" fails for having no digits at all, and 2147483648 is one
// more than a 32-bit int can hold.
TEST(WrapperOptionsDeathTest, RefusesInvalidWrapperArgumentsAndLimits) {
  const struct {
    std::wstring argument;
    // Used as a regular expression searched for in stderr, so special characters in a new message
    // would need escaping.
    std::string message;
  } cases[] = {
      {L"--wrapper_script_flag=--bogus",
       "LAUNCHER ERROR: invalid wrapper argument "
       "'--wrapper_script_flag=--bogus'"},
      {L"--wrapper_script_flag=",
       "LAUNCHER ERROR: invalid wrapper argument '--wrapper_script_flag='"},
      {L"--classpath_limit=abc", "LAUNCHER ERROR: invalid classpath limit 'abc'"},
      {L"--classpath_limit=2147483648",
       "LAUNCHER ERROR: invalid classpath limit '2147483648'"},
  };
  for (const auto& c : cases) {
    JavaWrapperOptions options;
    EXPECT_EXIT(launcher::CollectProgramArgumentsOrExit(
                    {L"C:\\t\\tool.exe", c.argument}, &options),
                ::testing::ExitedWithCode(1), c.message)
        << Utf8(c.argument);
  }
}

// Each separator ends a piece, even an empty one, but text after the last separator counts only if
// there is some. So "a.jar;;" gives "a.jar" and "", while "-Xmx1g " gives a single piece. Tabs and
// quotes have no special meaning.
TEST(SplitPieces, TakesEveryPieceEndingAtTheSeparatorAndANonEmptyRest) {
  const struct {
    std::wstring text;
    wchar_t separator;
    Strings pieces;
  } cases[] = {
      {L"-Xmx1g -Xms1g", L' ', {L"-Xmx1g", L"-Xms1g"}},
      {L"-Xmx1g  -Xms1g", L' ', {L"-Xmx1g", L"", L"-Xms1g"}},
      {L"-Xmx1g ", L' ', {L"-Xmx1g"}},
      {L" -a\t\"b c\"", L' ', {L"", L"-a\t\"b", L"c\""}},
      {L"", L' ', {}},
      {L"a.jar;b.jar", L';', {L"a.jar", L"b.jar"}},
      {L"a.jar;;", L';', {L"a.jar", L""}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(launcher::SplitPieces(c.text, c.separator),
                ElementsAreArray(c.pieces))
        << Utf8(c.text);
  }
}

// The comparison is strict: 7000 units still fit a limit of 7000, and 7001 don't.
TEST(ClasspathJarChoice, TakesTheLimitAsUnsignedAfterSignExtension) {
  EXPECT_FALSE(launcher::ExceedsClasspathLimit(7000, 7000));
  EXPECT_TRUE(launcher::ExceedsClasspathLimit(7001, 7000));
  EXPECT_TRUE(launcher::ExceedsClasspathLimit(1, 0));
  EXPECT_FALSE(launcher::ExceedsClasspathLimit(0, 0));
  // A limit of -1 becomes the largest size_t, so no length can exceed it. Widening it as an
  // unsigned 32-bit value would give 4294967295 instead, and this check would fail in a 64-bit
  // build.
  EXPECT_FALSE(launcher::ExceedsClasspathLimit(static_cast<size_t>(-1), -1));
}

// With a default JvmEnvironment the debugger argument says suspend=y and has no quiet=y.
TEST(JvmArguments, BuildsTheArgumentsOfTheExample) {
  JavaWrapperOptions options;
  options.jvm_debug_port = L"5005";
  EXPECT_THAT(launcher::JvmArguments(options, JvmEnvironment{},
                                     L"C:\\r\\w\\a.jar;", false, L"-Xmx1g", L"Main",
                                     {L"x", L"y"}),
              ElementsAreArray(Strings{
                  L"-classpath", L"C:\\r\\w\\a.jar;",
                  L"-agentlib:jdwp=transport=dt_socket,server=y,suspend=y,"
                  L"address=5005",
                  L"-Xmx1g", L"Main", L"x", L"y"}));
}

// The order is classpath, debugger, the environment's flags, the launch info's flags, the
// temporary directory, the wrapper's flags, the advice class, the main class and the program's
// arguments. An element with a space is quoted as a whole, option name included.
TEST(JvmArguments, KeepsTheOrderOfEverySourceAndEscapesEachElement) {
  JavaWrapperOptions options;
  options.jvm_debug_port = L"8000";
  options.wrapper_jvm_flags = {L"-Dw=a b", L""};
  options.main_advice = L"Advice";
  JvmEnvironment environment;
  // The two spaces yield an empty piece between the flags, which is kept as an empty element. The
  // single trailing space in "-Dl=1 " further down adds none.
  environment.jvm_flags = L"-De=1  -De=2";
  environment.debug_suspend = L"n";
  // This is what appends ",quiet=y" to the debugger argument.
  environment.persistent_test_runner = true;
  environment.tmpdir = L"C:\\t mp";
  EXPECT_THAT(
      launcher::JvmArguments(options, environment, L"C:\\my dir\\a.jar;", false,
                             L"-Dl=1 ", L"Main", {L"a b", L"", L"q\"t"}),
      ElementsAreArray(Strings{
          L"-classpath", L"\"C:\\my dir\\a.jar;\"",
          L"-agentlib:jdwp=transport=dt_socket,server=y,suspend=n,"
          L"address=8000,quiet=y",
          // An empty flag stays empty, so the JVM never sees it.
          L"-De=1", L"", L"-De=2", L"-Dl=1", L"\"-Djava.io.tmpdir=C:\\t mp\"",
          L"\"-Dw=a b\"", L"", L"Advice", L"Main",
          // An empty program argument still reaches the program.
          L"\"a b\"", L"\"\"", L"q\\\"t"}));
}

TEST(JvmEnvironment, ReadsTheVariablesThatCountAsSet) {
  const TempDir tmp;
  // A plain file, used below to show that TEST_TMPDIR counts only when it names an existing
  // directory.
  WriteFileBytes(tmp / L"file", "");
  {
    const ScopedEnvironment env(EnvironmentSettings{
        {L"JVM_FLAGS", L"-Da"},
        {L"DEFAULT_JVM_DEBUG_SUSPEND", L""},
        {L"PERSISTENT_TEST_RUNNER", L"true"},
        {L"TEST_TMPDIR", tmp.path()}});
    const JvmEnvironment read = launcher::ReadJvmEnvironmentOrExit();
    EXPECT_EQ(read.jvm_flags, L"-Da");
    // An empty DEFAULT_JVM_DEBUG_SUSPEND counts as unset, so the default "y" applies.
    EXPECT_EQ(read.debug_suspend, L"y");
    EXPECT_TRUE(read.persistent_test_runner);
    EXPECT_EQ(read.tmpdir, tmp.path());
  }
  // Only the exact lowercase "true" turns the runner on. Each rejected spelling is paired with a
  // directory value that is rejected too, one a file and one that doesn't exist.
  for (const wchar_t* runner : {L"TRUE", L"1"}) {
    for (const std::wstring& tmpdir : {tmp / L"file", tmp / L"none"}) {
      const ScopedEnvironment env(EnvironmentSettings{
          {L"PERSISTENT_TEST_RUNNER", runner}, {L"TEST_TMPDIR", tmpdir}});
      const JvmEnvironment read = launcher::ReadJvmEnvironmentOrExit();
      EXPECT_FALSE(read.persistent_test_runner);
      EXPECT_EQ(read.tmpdir, L"");
    }
  }
}

// Sets up runfiles whose manifest maps both jars of the launch info. The entries "a.jar" and
// "b.jar" are found under "ws/", the workspace name.
class ClasspathText : public ::testing::Test {
 protected:
  ClasspathText() {
    WriteFileBytes(dir_ / L"MANIFEST", "ws/a.jar C:\\R\\a.jar\nws/b.jar C:\\R\\b.jar\n");
    runfiles_.manifest_path = dir_ / L"MANIFEST";
    // No expected path starts with this root, which shows that the manifest's paths are used
    // instead of joining entries to the directory.
    runfiles_.runfiles_root = L"C:/r";
    runfiles_.workspace = L"ws";
    // Must come after the file is written and manifest_path is set, since it reads the one through
    // the other.
    launcher::LoadManifestOrExit(runfiles_.manifest_entries,
                                 runfiles_.manifest_path);
  }
  const TempDir dir_;
  launcher::Runfiles runfiles_;
  const launcher::LaunchInfoTable info_ = {{"classpath", L"a.jar;b.jar"}};
};

// "m.jar" has no manifest line and comes out as given, so the advice classpath isn't looked up.
// Every entry, the last included, is followed by ";".
TEST_F(ClasspathText, PutsTheMainAdviceClasspathFirstAndResolvesTheRest) {
  JavaWrapperOptions options;
  options.main_advice_classpath = L"m.jar";
  EXPECT_EQ(launcher::ClasspathText(launcher::ClasspathEntriesOrExit(
                options, info_, runfiles_, L"C:\\t\\tool.exe")),
            L"m.jar;C:\\R\\a.jar;C:\\R\\b.jar;");
}

// The launch info passed is empty and the advice classpath is set, yet only the deploy jar comes
// out: single-jar mode needs no "classpath" key and ignores the advice entry.
TEST_F(ClasspathText, SingleJarIsTheDeployJarAlone) {
  const TempDir dir;
  // The file has to exist, though it may be empty, because a missing deploy jar ends the process
  // with an error.
  WriteFileBytes(dir / L"app_deploy.jar", "");
  JavaWrapperOptions options;
  options.singlejar = true;
  options.main_advice_classpath = L"m.jar";
  // Both spellings lead to "app_deploy.jar", so an ".exe" ending is dropped if present. The
  // variable shares its name with the namespace, but lookup of a name before "::" ignores
  // variables.
  for (const std::wstring& launcher : {dir / L"app.exe", dir / L"app"}) {
    EXPECT_EQ(launcher::ClasspathText(
                  launcher::ClasspathEntriesOrExit(options, {}, runfiles_, launcher)),
              dir / L"app_deploy.jar;");
  }
}

}  // namespace
}  // namespace korvat::test
