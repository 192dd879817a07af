// A stamped Java-kind launcher, run as a user runs it, with the test child
// standing in for java.exe and for the jar tool. After every run the
// launcher's directory holds what it held before: no jar, jar manifest,
// junction directory or lock file.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "test/harness/target.h"

namespace korvat::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using Strings = std::vector<std::wstring>;

// A run suffix in GoogleTest's simple regular expressions.
#define RUN_SUFFIX "\\w\\w\\w\\w\\w\\w\\w\\w\\w\\w"

// Adds the quotes and escapes nothing, which is enough for file paths. The launcher is expected to
// quote the path of the program it starts even if it holds no space, unlike the arguments after
// it.
std::string Quoted(const std::wstring& text) { return "\"" + Utf8(text) + "\""; }

// Variables a test leaves unset unless it sets them.
const Env kJavaVariablesUnset = {
    {L"JAVA_RUNFILES", std::nullopt},        {L"JVM_FLAGS", std::nullopt},
    {L"TEST_TMPDIR", std::nullopt},          {L"DEFAULT_JVM_DEBUG_PORT", std::nullopt},
    {L"DEFAULT_JVM_DEBUG_SUSPEND", std::nullopt},
    {L"PERSISTENT_TEST_RUNNER", std::nullopt},
    {L"TEST_CHILD_ENV", L"JAVA_RUNFILES;RUNFILES_MANIFEST_FILE;RUNFILES_DIR"}};

class JavaLauncher : public ::testing::Test {
 protected:
  // A Java target with the test child as java.exe and `extra` launch info.
  void Stamp(const tools::LaunchInfoEntries& extra) {
    tools::LaunchInfoEntries entries = {{"java_bin_path", Utf8(TestChildExe())},
                                        {"java_start_class", "Main"},
                                        {"jvm_flags", ""},
                                        {"classpath", "a.jar"}};
    for (const auto& [key, value] : extra) {
      const std::string& name = key;  // C++17 lambdas capture no binding
      const auto same = std::find_if(entries.begin(), entries.end(),
                                     [&](const auto& e) { return e.first == name; });
      if (same != entries.end()) entries.erase(same);
      if (value != "<none>") entries.emplace_back(key, value);
    }
    if (!target_) {
      target_ = std::make_unique<Target>("Java", entries);
    } else {
      entries.insert(entries.begin(), {{"binary_type", "Java"}, {"workspace_name", "ws"}});
      StampLauncher(target_->launcher(), entries);
    }
    before_ = NamesIn(dir().path());
    before_.erase(L"child-record");
    before_.erase(L"jar-tool-record");
  }

  RunResult Run(const Strings& args, Env env = {}, const std::wstring& argv0 = L"") {
    for (const auto& [name, value] : kJavaVariablesUnset) env.try_emplace(name, value);
    env.try_emplace(L"TEST_CHILD_JAR_TOOL_RECORD", dir() / L"jar-tool-record");
    const RunResult run = target_->Run(args, env, argv0);
    std::set<std::wstring> after = NamesIn(dir().path());
    after.erase(L"child-record");
    after.erase(L"jar-tool-record");
    for (const std::wstring& kept : kept_) after.erase(kept);
    EXPECT_EQ(Utf8(Join(after)), Utf8(Join(before_))) << "left behind";
    return run;
  }

  // The set is sorted, so equal sets give equal texts, and a failure shows both lists of names in
  // one line each.
  static std::wstring Join(const std::set<std::wstring>& names) {
    std::wstring text;
    for (const auto& name : names) text += name + L" ";
    return text;
  }

  const TempDir& dir() const { return target_->dir(); }
  ChildRecord Child() const { return target_->Child(); }
  // The arguments the JVM got after its own path.
  Strings JvmArgs() const {
    // Dropping the program path puts "-classpath" at index 0 and its value at index 1, which the
    // tests rely on. A child that never ran has no arguments, and begin() + 1 would then be out of
    // range.
    const ChildRecord child = Child();
    return child.args.empty() ? Strings{}
                              : Strings(child.args.begin() + 1, child.args.end());
  }
  // A copy of the classpath jar, which the launcher deletes after the run.
  Env KeepClasspathJar() {
    // The name is entered in kept_ so that Run does not take the copy for something the launcher
    // left behind. Tests must add the returned variable to the run's environment.
    kept_.insert(L"kept.jar");
    return {{L"TEST_CHILD_KEEP_CLASSPATH", dir() / L"kept.jar"}};
  }

  // Empty until the first Stamp, so dir(), Child() and Run must not be used before it.
  std::unique_ptr<Target> target_;
  std::set<std::wstring> before_;
  std::set<std::wstring> kept_;
};

TEST_F(JavaLauncher, BuildsTheJvmCommandLineOfTheExample) {
  Stamp({{"jvm_flags", "-Xmx1g"}});
  // The manifest beside the launcher sends ws/a.jar to a path outside the directory, so the
  // classpath below is the mapped path. It can be written only after Stamp has made the directory,
  // hence the new listing on the next line.
  WriteFileBytes(dir() / L"tool.exe.runfiles_manifest", "ws/a.jar C:\\r\\w\\a.jar\n");
  before_ = NamesIn(dir().path());
  const RunResult run = Run({L"--debug", L"x", L"y"});
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  const ChildRecord child = Child();
  // The raw command line is compared, not the parsed arguments, so quoting and spacing count too:
  // the java path is in quotes and the arguments are not.
  EXPECT_EQ(Utf8(child.command_line),
            Quoted(TestChildExe()) +
                " -classpath C:\\r\\w\\a.jar; "
                "-agentlib:jdwp=transport=dt_socket,server=y,suspend=y,"
                "address=5005 -Xmx1g Main x y");
  EXPECT_EQ(Utf8(child.env.at(L"JAVA_RUNFILES").value()),
            Utf8(dir() / L"tool.exe.runfiles"));
}

// The runfiles as current build tools list them: escaped lines ("\b" in
// both parts), listed directories (the longest first, an exact line over
// any), relative links, also for the java executable; plain lines and
// absolute paths as before.
TEST_F(JavaLauncher, ResolvesEscapedDirectoryAndLinkLinesOfTheManifest) {
  Stamp({{"java_bin_path", "jdk/bin/java.exe"},
         {"classpath",
          "lib dir/a b.jar;back\\slash.jar;gen/x/y.jar;gen/deep/z.jar;gen/deep/exact.jar;"
          "venv/lib.jar;plain.jar;C:\\abs\\z.jar"}});
  WriteFileBytes(dir() / L"tool.exe.runfiles_manifest",
                 "jdk/bin/java.exe ../../jdk_real/java.exe\n"
                 "jdk_real/java.exe " + Utf8(TestChildExe()) + "\n"
                 " ws/lib\\sdir/a\\sb.jar C:\\r\\lib dir\\a b.jar\n"
                 " ws/back\\bslash.jar C:\\br\\bback.jar\n"
                 "ws/gen C:\\gen\n"
                 "ws/gen/deep C:\\deep\n"
                 "ws/gen/deep/exact.jar C:\\exact.jar\n"
                 "ws/venv/lib.jar ../shared/lib.jar\n"
                 "ws/shared lib_v2\n"
                 "ws/lib_v2 C:\\v2\n"
                 "ws/plain.jar C:\\plain.jar\n");
  before_ = NamesIn(dir().path());
  const RunResult run = Run({L"x"});
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_THAT(JvmArgs(), ElementsAreArray(Strings{
                             L"-classpath",
                             L"C:\\r\\lib dir\\a b.jar;C:\\r\\back.jar;C:\\gen/x/y.jar;"
                             L"C:\\deep/z.jar;C:\\exact.jar;C:\\v2/lib.jar;C:\\plain.jar;"
                             L"C:\\abs\\z.jar;",
                             L"Main", L"x"}));
}

// Each refused link ends the run before the JVM with a message naming the
// path, the link and why; a path under no line fails as it always has.
TEST_F(JavaLauncher, RefusesLinksAboveTheRootTooManyOrToNothing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ws/a.jar ../../x.jar\n",
       "Rlocation failed on ws/a.jar: the link ws/a.jar -> ../../x.jar leads above the "
       "runfiles root"},
      {"ws/a.jar b.jar\nws/b.jar a.jar\n",
       "Rlocation failed on ws/a.jar: the link ws/a.jar -> b.jar makes more than 32 links "
       "in a row"},
      {"ws/a.jar gone.jar\n",
       "Rlocation failed on ws/a.jar: the link ws/a.jar -> gone.jar leads to no path in "
       "MANIFEST file"},
      {"ws/a.jar/x C:\\x\nws/b C:\\b\n",
       "Rlocation failed on ws/a.jar, path doesn't exist in MANIFEST file"},
  };
  Stamp({});
  for (const auto& [manifest, message] : cases) {
    WriteFileBytes(dir() / L"tool.exe.runfiles_manifest", manifest);
    before_ = NamesIn(dir().path());
    const RunResult run = Run({});
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_EQ(run.err, "LAUNCHER ERROR: " + message + "\r\n");
    EXPECT_FALSE(Child().ran);
  }
}

// "java_bin_path", the classpath entries and "jar_bin_path" read alike in
// both modes: a leading "../" names another repository and dot segments
// are applied before the lookup. Below a runfiles directory in the "\\?\"
// form, which the system takes as it stands (the launcher started by such
// a path, or "RUNFILES_DIR" naming one), each joins with backslashes, and
// the classpath jar lists the entries as relative URLs all the same.
TEST_F(JavaLauncher, ReadsShortFormsAlikeInBothModesAndBelowAnExtendedLengthRoot) {
  Stamp({{"java_bin_path", "../local_jdk/./bin/java.exe"},
         {"classpath", "../maven~~/v1/g.jar;sub/../a.jar"},
         {"jar_bin_path", "../local_jdk/bin/jar.exe"}});
  const std::wstring extended = L"\\\\?\\";
  const std::wstring beside = dir() / L"tool.exe.runfiles";
  const TempDir elsewhere;
  const struct {
    const char* name;
    // Empty: the manifest beside the launcher.
    std::wstring root;
    Env env;
    std::wstring argv0;
    // The runfiles directory as the launcher spells it, and its separator.
    std::wstring spelled;
    const wchar_t* separator;
  } cases[] = {
      {"Manifest", L"", {}, L"", L"", L""},
      {"Directory", beside, {}, L"", beside, L"/"},
      {"StartedByAnExtendedPath", beside, {}, extended + target_->launcher(),
       extended + beside, L"\\"},
      {"RunfilesDirExtended", elsewhere.path(), {{L"RUNFILES_DIR", extended + elsewhere.path()}},
       L"", extended + elsewhere.path(), L"\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring java = TestChildExe();
    Strings classpath = {L"C:\\m\\g.jar", L"C:\\w\\a.jar"};
    if (c.root.empty()) {
      WriteFileBytes(dir() / L"tool.exe.runfiles_manifest",
                     "local_jdk/bin/java.exe " + Utf8(java) + "\n" +
                         "maven~~/v1/g.jar C:\\m\\g.jar\nws/a.jar C:\\w\\a.jar\n");
    } else {
      DeleteFileW((dir() / L"tool.exe.runfiles_manifest").c_str());
      const std::wstring sep = c.separator;
      java = c.spelled + sep + L"local_jdk" + sep + L"bin" + sep + L"java.exe";
      classpath = {c.spelled + sep + L"maven~~" + sep + L"v1" + sep + L"g.jar",
                   c.spelled + sep + L"ws" + sep + L"a.jar"};
      Target::PlaceTestChild(c.root + L"\\local_jdk\\bin\\java.exe");
      Target::PlaceTestChild(c.root + L"\\local_jdk\\bin\\jar.exe");
    }
    before_ = NamesIn(dir().path());
    for (const wchar_t* record : {L"child-record", L"jar-tool-record", L"kept.jar_manifest"}) {
      before_.erase(record);
    }
    const RunResult run = Run({L"x"}, c.env, c.argv0);
    ASSERT_EQ(run.exit_code, 0u) << run.err;
    EXPECT_THAT(Utf8(Child().command_line), StartsWith(Quoted(java) + " -classpath "));
    EXPECT_THAT(JvmArgs(), ElementsAreArray(Strings{
                               L"-classpath", classpath[0] + L";" + classpath[1] + L";",
                               L"Main", L"x"}));
    if (c.root != beside) continue;
    // Through a jar, with the jar tool of the runfiles.
    Env env = c.env;
    env[L"TEST_CHILD_KEEP_MANIFEST"] = dir() / L"kept.jar_manifest";
    kept_.insert(L"kept.jar_manifest");
    ASSERT_EQ(Run({L"--classpath_limit=0"}, env, c.argv0).exit_code, 0u);
    EXPECT_THAT(Utf8(ReadChildRecord(dir() / L"jar-tool-record").command_line),
                StartsWith("\"" + Utf8(c.spelled) + Utf8(c.separator) + "local_jdk" +
                           Utf8(c.separator) + "bin" + Utf8(c.separator) + "jar.exe\" cvfm "));
    EXPECT_EQ(ClassPathOf(ReadFileBytes(dir() / L"kept.jar_manifest")),
              "Class-Path: tool.exe.runfiles/maven~~/v1/g.jar tool.exe.runfiles/ws/a.jar");
  }
}

TEST_F(JavaLauncher, AppliesWrapperOptionsOnlyBeforeTheFirstProgramArgument) {
  Stamp({});
  ASSERT_EQ(Run({L"--jvm_flag=-Da=1 2", L"Foo", L"--singlejar",
                 L"--wrapper_script_flag=--jvm_flag=-Db=2", L"--debug"})
                .exit_code,
            0u);
  // The plain --singlejar and --debug come after Foo and go to the program, while
  // --wrapper_script_flag works at any place and adds -Db=2. The child sees -Da=1 2 as one
  // argument, which shows that the space survived the command line.
  EXPECT_THAT(JvmArgs(),
              ElementsAreArray(Strings{
                  L"-classpath", dir() / L"tool.exe.runfiles/ws/a.jar;",
                  L"-Da=1 2", L"-Db=2", L"Main", L"Foo", L"--singlejar",
                  L"--debug"}));
}

TEST_F(JavaLauncher, PrintsTheJavaPathAndCreatesNothing) {
  // The request can come as an argument or as the stamped start class; both must print the same.
  for (const bool by_start_class : {false, true}) {
    // The launch info lacks classpath and jvm_flags, so the path has to be printed without needing
    // either.
    Stamp({{"classpath", "<none>"},
           {"jvm_flags", "<none>"},
           {"java_start_class", by_start_class ? "--print_javabin" : "Main"}});
    const RunResult run = Run(by_start_class ? Strings{} : Strings{L"--print_javabin"});
    EXPECT_EQ(run.exit_code, 0u) << run.err;
    EXPECT_EQ(run.out, Utf8(TestChildExe()) + "\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(Child().ran);
  }
}

TEST_F(JavaLauncher, RunsTheDeployJarWithSinglejarAndReportsItMissing) {
  // With no classpath entry stamped, the jar on the command line can come only from the
  // --singlejar option.
  Stamp({{"classpath", "<none>"}});
  const RunResult missing = Run({L"--singlejar"});
  EXPECT_EQ(missing.exit_code, 1u);
  EXPECT_EQ(missing.err, "LAUNCHER ERROR: Option --singlejar was passed, but " +
                             Utf8(dir() / L"tool_deploy.jar") +
                             " does not exist.\r\n  (You may need to build it "
                             "explicitly.)\r\n");
  WriteFileBytes(dir() / L"tool_deploy.jar", "");
  // The deploy jar was added after Stamp; without a new listing Run would report it as left
  // behind.
  before_ = NamesIn(dir().path());
  ASSERT_EQ(Run({L"--singlejar", L"--main_advice=Advice"}).exit_code, 0u);
  EXPECT_THAT(JvmArgs(), ElementsAreArray(Strings{
                             L"-classpath", dir() / L"tool_deploy.jar;",
                             L"Advice", L"Main"}));
}

// Entries on the launcher's drive, each followed by ";", `length` code
// units in all; the first names a directory.
std::wstring ClasspathOfLength(const TempDir& dir, size_t length) {
  // The directory has to exist to be told from a jar: a Class-Path entry counts as a directory
  // only if it ends in a slash, and the manifest check below expects "classes/".
  MakeDirectory(dir / L"classes");
  std::wstring classpath = dir / L"classes;";
  const std::wstring entry = dir / L"lib\\" + std::wstring(60, L'a') + L".jar;";
  while (classpath.size() + entry.size() <= length) classpath += entry;
  // The rest lengthens the first jar's name.
  classpath.insert(classpath.find(L"\\lib\\") + 5,
                   std::wstring(length - classpath.size(), L'a'));
  return classpath;
}

// Runs each test twice, once with jar_bin_path stamped and once without it. What the launcher does
// should be the same to a JVM; only the way the jar comes about differs.
class JavaClasspathJar : public JavaLauncher,
                         public ::testing::WithParamInterface<bool> {
 protected:
  // With a jar tool (the test child) or with the jar written in process.
  void StampWithClasspath(const std::wstring& classpath) {
    tools::LaunchInfoEntries extra = {{"classpath", Utf8(classpath)}};
    if (GetParam()) extra.emplace_back("jar_bin_path", Utf8(TestChildExe()));
    Stamp(extra);
  }
};

TEST_P(JavaClasspathJar, Keeps7000UnitsOnTheCommandLineAndPasses7001ThroughAJar) {
  Stamp({});
  const std::wstring classpath = ClasspathOfLength(dir(), 7000);
  ASSERT_EQ(classpath.size(), 7000u);
  StampWithClasspath(classpath.substr(0, classpath.size() - 1));
  ASSERT_EQ(Run({}).exit_code, 0u);
  EXPECT_EQ(JvmArgs().at(1), classpath);

  const std::wstring longer = ClasspathOfLength(dir(), 7001);
  StampWithClasspath(longer.substr(0, longer.size() - 1));
  Env env = KeepClasspathJar();
  env[L"TEST_CHILD_KEEP_MANIFEST"] = dir() / L"kept.jar_manifest";
  kept_.insert(L"kept.jar_manifest");
  ASSERT_EQ(Run({}, env).exit_code, 0u);
  const std::wstring jar = JvmArgs().at(1);
  EXPECT_THAT(Utf8(jar), MatchesRegex(".*\\\\tool-" RUN_SUFFIX "-classpath\\.jar"));
  EXPECT_EQ(jar.rfind(dir().path(), 0), 0u);
  // The stand-in jar tool keeps the manifest it was given; a jar written in
  // process holds it stored.
  const std::string manifest = ReadFileBytes(
      GetParam() ? dir() / L"kept.jar_manifest" : dir() / L"kept.jar");
  // The first jar's name, as long as the test's folder left it.
  const size_t name = longer.find(L"\\lib\\") + 5;
  EXPECT_THAT(ClassPathOf(manifest),
              StartsWith("Class-Path: classes/ lib/" +
                         Utf8(longer.substr(name, longer.find(L';', name) - name)) +
                         " "));
  EXPECT_NE(manifest.find("Manifest-Version: 1.0\r\nClass-Path: "), std::string::npos);
  if (GetParam()) {
    const std::wstring stem = jar.substr(0, jar.size() - 14);
    EXPECT_EQ(Utf8(ReadChildRecord(dir() / L"jar-tool-record").command_line),
              Quoted(TestChildExe()) + " cvfm " + Utf8(jar) + " " +
                  Utf8(stem) + ".jar_manifest");
  } else {
    EXPECT_EQ(manifest.compare(0, 4, "PK\x03\x04"), 0);
  }
}

TEST_P(JavaClasspathJar, PrintsTheCommandWithTheJarAndStillRemovesIt) {
  // The classpath is short, but a limit of 0 sends it through a jar anyway.
  StampWithClasspath(L"a.jar");
  const RunResult run = Run({L"--classpath_limit=0", L"--print_launcher_command"});
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  std::vector<std::string> lines;
  // Collects only lines that end in a line break; text after the last one would be dropped.
  for (size_t start = 0, end; (end = run.out.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(run.out.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 5u) << run.out;
  EXPECT_EQ(lines[0], Utf8(TestChildExe()));
  EXPECT_EQ(lines[1], "-classpath");
  EXPECT_THAT(lines[2], MatchesRegex(".*\\\\tool-" RUN_SUFFIX "-classpath\\.jar"));
  EXPECT_EQ(lines[3], "Main");
  // The option arrives as a program argument as well, so it is printed as the last part of the
  // command.
  EXPECT_EQ(lines[4], "--print_launcher_command");
  // Nothing was started, yet the jar was made to be named in the output. That it is gone again is
  // checked inside Run.
  EXPECT_FALSE(Child().ran);
}

INSTANTIATE_TEST_SUITE_P(JarTool, JavaClasspathJar, ::testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "WithJarTool"
                                                         : "WrittenInProcess");
                         });

TEST_F(JavaLauncher, HandsTheJvmItsVariables) {
  Stamp({{"jvm_flags", "-Dl=1"}});
  // The temporary directory lies apart from the launcher's, so the file made in it does not
  // disturb the comparison in Run.
  const TempDir tmp;
  WriteFileBytes(tmp / L"file", "");
  const struct {
    const char* name;
    Strings args;
    Env env;
    Strings jvm_args;  // after -classpath and the classpath
    std::wstring java_runfiles = L"";  // empty: the launcher's own
  } cases[] = {
      {"Defaults", {}, {}, {L"-Dl=1", L"Main"}},
      {"EmptyJavaRunfilesCountsAsUnset", {}, {{L"JAVA_RUNFILES", L""}},
       {L"-Dl=1", L"Main"}},
      {"JavaRunfilesKept", {}, {{L"JAVA_RUNFILES", L"D:\\rf"}},
       {L"-Dl=1", L"Main"}, L"D:\\rf"},
      {"JvmFlagsFirst", {}, {{L"JVM_FLAGS", L"-Da -Db"}},
       {L"-Da", L"-Db", L"-Dl=1", L"Main"}},
      {"TmpdirThatExists", {}, {{L"TEST_TMPDIR", tmp.path()}},
       {L"-Dl=1", L"-Djava.io.tmpdir=" + tmp.path(), L"Main"}},
      {"TmpdirThatIsAFile", {}, {{L"TEST_TMPDIR", tmp / L"file"}},
       {L"-Dl=1", L"Main"}},
      {"DebuggerVariables",
       {L"--debug"},
       {{L"DEFAULT_JVM_DEBUG_PORT", L"9000"},
        {L"DEFAULT_JVM_DEBUG_SUSPEND", L"n"},
        {L"PERSISTENT_TEST_RUNNER", L"true"}},
       {L"-agentlib:jdwp=transport=dt_socket,server=y,suspend=n,address=9000,"
        L"quiet=y",
        L"-Dl=1", L"Main"}},
      {"PersistentRunnerOnlyForTrue",
       {L"--debug=1"},
       {{L"PERSISTENT_TEST_RUNNER", L"TRUE"}},
       {L"-agentlib:jdwp=transport=dt_socket,server=y,suspend=y,address=1",
        L"-Dl=1", L"Main"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run(c.args, c.env).exit_code, 0u) << c.name;
    const Strings args = JvmArgs();
    // The first two arguments are skipped below, so there must be at least two, or the iterator
    // would pass the end.
    ASSERT_GE(args.size(), 2u) << c.name;
    EXPECT_THAT(Strings(args.begin() + 2, args.end()), ElementsAreArray(c.jvm_args))
        << c.name;
    EXPECT_EQ(Utf8(Child().env.at(L"JAVA_RUNFILES").value()),
              Utf8(c.java_runfiles.empty() ? dir() / L"tool.exe.runfiles"
                                           : c.java_runfiles))
        << c.name;
  }
}

TEST_F(JavaLauncher, PassesTheJvmsExitCodeWithAll32Bits) {
  Stamp({});
  // 3 is an ordinary code; the other two have the top bit set and are negative as a signed int. A
  // launcher that cut the code to a byte or clamped it would fail on them.
  for (const uint32_t code : {3u, 0x80000000u, 0xC0000005u}) {
    EXPECT_EQ(Run({}, {{L"TEST_CHILD_EXIT_CODE", std::to_wstring(code)}}).exit_code,
              code);
  }
}

TEST_F(JavaLauncher, ReportsAJvmThatCannotStartAndStillCleansUp) {
  Stamp({});
  // The first Stamp is there only to make the directory, which the path of the missing program
  // needs.
  const std::wstring java = dir() / L"none.exe";
  Stamp({{"java_bin_path", Utf8(java)}});
  // The limit of 0 makes the launcher create its jar before the start fails, so the check in Run
  // has something to prove.
  const RunResult run = Run({L"--classpath_limit=0"});
  EXPECT_EQ(run.exit_code, 2u);  // ERROR_FILE_NOT_FOUND
  EXPECT_THAT(run.err, StartsWith("LAUNCHER ERROR: Cannot launch process: " +
                                  Quoted(java) + " -classpath "));
}

// A failed jar tool leaves its manifest and the junction base directory, as
// a run that ends in a launcher error does; the next run clears them.
TEST_F(JavaLauncher, ReportsAFailedJarToolAndTheNextRunClearsWhatItLeft) {
  Stamp({{"jar_bin_path", Utf8(TestChildExe())}});
  // Run is passed over, because its check would fail on what this run leaves. The exit code 2 is
  // meant for the jar tool, and its record goes to a file that the test deletes itself.
  const RunResult failed = target_->Run(
      {L"--classpath_limit=0"},
      {{L"TEST_CHILD_EXIT_CODE", L"2"}, {L"TEST_CHILD_JAR_TOOL_RECORD", dir() / L"t"}});
  EXPECT_EQ(failed.exit_code, 1u);
  EXPECT_THAT(failed.err, MatchesRegex("LAUNCHER ERROR: Couldn't create classpath "
                                       "jar: .*tool-" RUN_SUFFIX "-classpath\\.jar\r\n"));
  std::set<std::wstring> left = NamesIn(dir().path());
  EXPECT_EQ(left.count(L"tool.exe.j"), 1u);
  EXPECT_EQ(std::count_if(left.begin(), left.end(),
                          [](const std::wstring& name) {
                            // The suffix ".jar_manifest" has 13 units. The size is tested first,
                            // as the subtraction would wrap around for a shorter name.
                            return name.size() > 13 &&
                                   name.compare(name.size() - 13, 13, L".jar_manifest") == 0;
                          }),
            1);
  // The record is the test's own and not in the listing taken by Stamp, so it has to go before Run
  // compares. What the launcher left stays, and the comparison passes only if the next run removes
  // it.
  DeleteFileW((dir() / L"t").c_str());
  ASSERT_EQ(Run({L"--classpath_limit=0"}).exit_code, 0u);
}

TEST_F(JavaLauncher, EndsWithTheJunctionErrorForAnEntryOnAnotherDrive) {
  // Without the mapped drive the launcher could fail for another reason, so the test stops here
  // with a hint.
  ASSERT_NE(GetFileAttributesW(L"Q:\\"), INVALID_FILE_ATTRIBUTES)
      << "the test prefix maps Q: to a directory of the build";
  Stamp({{"classpath", "Q:\\lib\\a.jar"}});
  // Calling the target directly skips the defaults that Run fills in, so the unset variables are
  // passed by hand.
  const RunResult run = target_->Run({L"--classpath_limit=0"}, kJavaVariablesUnset);
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_THAT(run.err, StartsWith("LAUNCHER ERROR: CreateClasspathJar failed: ERROR: "));
  EXPECT_FALSE(Child().ran);
}

// A plain folder that a killed run left below the junction directory is
// removed without a word.
TEST_F(JavaLauncher, RemovesAnEmptyLeftOverFolderSilently) {
  Stamp({});
  // The listing is not taken again on purpose: it dates from before this folder, so Run passes
  // only if the launcher removes both the folder and the junction directory above it.
  MakeDirectory(dir() / L"tool.exe.j\\0");
  const RunResult run = Run({L"--classpath_limit=0"});
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(run.err, "");
}

// Each failure names the path and the reason.
TEST_F(JavaLauncher, NamesTheJunctionDirectoryThatCannotBeMade) {
  Stamp({{"classpath", "Q:\\lib\\a.jar"}});
  // A plain file takes the name the launcher wants for its directory, so creating the directory
  // fails with error 183.
  WriteFileBytes(dir() / L"tool.exe.j", "not a directory");
  const RunResult run = target_->Run({L"--classpath_limit=0"}, kJavaVariablesUnset);
  EXPECT_EQ(run.exit_code, 1u);
  // ERROR_ALREADY_EXISTS, and the system's text for it on the same line.
  EXPECT_THAT(run.err, StartsWith("LAUNCHER ERROR: CreateClasspathJar failed: cannot create "
                                  "the junction directory " +
                                  Utf8(dir() / L"tool.exe.j") + ": (error: 183): "));
  // The system's message texts usually end in a line break of their own. Exactly one in the output
  // shows that it was cut off.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_FALSE(Child().ran);
}

// Another process holding the lock file makes the run give up after a few
// seconds, naming the file, rather than wait without end.
TEST_F(JavaLauncher, GivesUpOnALockFileHeldElsewhere) {
  Stamp({});
  const std::wstring lock = dir() / L"tool.exe.j.lock";
  // All kinds of sharing are allowed, so the launcher can open the file and is held up only by the
  // lock, not by a sharing error.
  const Handle held(CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  // The zeroed structure gives offset 0, so only the first byte is locked. The same range has to
  // be named again when it is unlocked.
  OVERLAPPED at_start{};
  ASSERT_TRUE(LockFileEx(held.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at_start));
  const ULONGLONG start = GetTickCount64();
  const RunResult run = target_->Run({L"--classpath_limit=0"}, kJavaVariablesUnset);
  const ULONGLONG elapsed = GetTickCount64() - start;
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_EQ(run.err, "LAUNCHER ERROR: CreateClasspathJar failed: the lock file " +
                         Utf8(lock) + " has been held by another process for 5 seconds\r\n");
  // The tick count moves in steps of several milliseconds, so the lower bound stays a little under
  // 5 seconds. The upper one leaves room for a slow machine and still catches a wait without end.
  EXPECT_GE(elapsed, 4900u);
  EXPECT_LT(elapsed, 30000u);
  EXPECT_FALSE(Child().ran);
  UnlockFileEx(held.get(), 0, 1, 0, &at_start);
}

// The JVM splits -classpath at ";": a jar whose path holds one is refused
// before anything is made.
TEST_F(JavaLauncher, RefusesAJarPathThatHoldsASemicolon) {
  // Only the directory of this target is used; the launcher that runs is the one stamped into the
  // folder below.
  Stamp({});
  const std::wstring folder = dir() / L"a;b";
  MakeDirectory(folder);
  StampLauncher(folder + L"\\tool.exe", {{"binary_type", "Java"},
                                          {"workspace_name", "ws"},
                                          {"java_bin_path", Utf8(TestChildExe())},
                                          {"java_start_class", "Main"},
                                          {"jvm_flags", ""},
                                          {"classpath", "a.jar"}});
  RunOptions options;
  options.args = {L"--classpath_limit=0"};
  options.env = kJavaVariablesUnset;
  // The record lies outside the folder, so the listing at the end shows only what the launcher
  // itself put there.
  options.env[L"TEST_CHILD_RECORD"] = dir() / L"record";
  const RunResult run = RunProgram(folder + L"\\tool.exe", options);
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_THAT(run.err, MatchesRegex("LAUNCHER ERROR: CreateClasspathJar failed: .*\\\\a;b\\\\tool-"
                                    RUN_SUFFIX "-classpath\\.jar: the JVM would split this "
                                    "path at its \";\"\r\n"));
  // Just the launcher is there: the refusal came before a jar, a junction directory or a lock file
  // was made.
  EXPECT_THAT(NamesIn(folder), ElementsAreArray({L"tool.exe"}));
  EXPECT_FALSE(ReadChildRecord(dir() / L"record").ran);
}

TEST_F(JavaLauncher, OverlappingRunsOfOneLauncherNeverFailEachOther) {
  Stamp({});
  std::vector<Handle> processes;
  for (int i = 0; i < 8; ++i) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // CreateProcessW may write to the command line it is given, so this is a string of its own and
    // not a constant.
    std::wstring line = L"\"" + target_->launcher() + L"\" --classpath_limit=0";
    // The child process inherits this process's environment. The sleep keeps each run alive for
    // 300 ms, so that the eight overlap while they create and clear the same names.
    SetEnvironmentVariableW(L"TEST_CHILD_SLEEP_MS", L"300");
    ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &info));
    // Removed at once, as later tests start programs from this process too.
    SetEnvironmentVariableW(L"TEST_CHILD_SLEEP_MS", nullptr);
    // Only the process handle is needed for waiting; it goes to a Handle in the vector, which owns
    // it.
    CloseHandle(info.hThread);
    processes.emplace_back(info.hProcess);
  }
  for (const Handle& process : processes) {
    WaitForSingleObject(process.get(), 30000);
    // A process still running after the 30 seconds reports 259, and a failed query leaves the 1,
    // so either fails the check.
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 0u);
  }
  // The directory is read only after all eight have ended, since a run still going may have its
  // jar there. No names are taken out here, unlike in Run.
  std::set<std::wstring> after = NamesIn(dir().path());
  EXPECT_EQ(Utf8(Join(after)), Utf8(Join(before_)));
}

// The launcher in a directory reached through a symbolic link: the jar
// lies in the directory the link names and its entries are relative to it,
// so JVMs that resolve links in the jar's path and JVMs that do not read the
// same files.
TEST_F(JavaLauncher, UsesTheFinalPathOfALinkedLauncherDirectory) {
  const std::wstring linked = ProgramDirectory() + L"\\fixtures\\linked";
  const std::wstring real = ProgramDirectory() + L"\\fixtures\\real";
  ASSERT_NE(GetFileAttributesW(linked.c_str()), INVALID_FILE_ATTRIBUTES);
  // The process id keeps test processes that run at the same time out of each other's directories,
  // as the fixtures are shared.
  const std::wstring name = L"java-" + std::to_wstring(GetCurrentProcessId());
  MakeDirectory(linked + L"\\" + name);
  // The folder was just made through the link, so here it already exists under its real path and
  // only lib is new.
  MakeDirectory(real + L"\\" + name + L"\\lib");
  const std::wstring launcher = linked + L"\\" + name + L"\\tool.exe";
  StampLauncher(launcher, {{"binary_type", "Java"},
                           {"workspace_name", "ws"},
                           {"java_bin_path", Utf8(TestChildExe())},
                           {"java_start_class", "Main"},
                           {"jvm_flags", ""},
                           {"classpath", Utf8(linked + L"\\" + name + L"\\lib\\a.jar")}});
  RunOptions options;
  options.args = {L"--classpath_limit=0"};
  options.env = {{L"TEST_CHILD_RECORD", real + L"\\" + name + L"\\record"},
                 {L"TEST_CHILD_KEEP_CLASSPATH", real + L"\\" + name + L"\\kept.jar"}};
  const RunResult run = RunProgram(launcher, options);
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  const ChildRecord child = ReadChildRecord(real + L"\\" + name + L"\\record");
  ASSERT_GE(child.args.size(), 3u);
  // The jar must lie under the real path. Its entry was named through the link, so from
  // real\java-N it climbs two levels to fixtures and goes down again through linked, which gives
  // ../../linked/java-N/lib/a.jar.
  const std::wstring expected_dir = real + L"\\" + name;
  EXPECT_EQ(Utf8(child.args[2]).rfind(Utf8(expected_dir) + "\\tool-", 0), 0u)
      << Utf8(child.args[2]);
  // The entry, named through the link, is reached from the final directory.
  EXPECT_EQ(ClassPathOf(ReadFileBytes(real + L"\\" + name + L"\\kept.jar")),
            "Class-Path: ../../linked/" + Utf8(name) + "/lib/a.jar");
  // Once the files known to the test are deleted, lib must be the only name left, which shows that
  // the launcher cleaned up after itself.
  for (const wchar_t* file : {L"\\record", L"\\kept.jar", L"\\tool.exe"}) {
    DeleteFileW((real + L"\\" + name + file).c_str());
  }
  EXPECT_THAT(NamesIn(real + L"\\" + name), ElementsAreArray({L"lib"}));
  // RemoveDirectoryW removes only empty directories, so lib goes before its parent.
  RemoveDirectoryW((real + L"\\" + name + L"\\lib").c_str());
  RemoveDirectoryW((real + L"\\" + name).c_str());
}

// JDK 9 and later take a classpath over the limit from an argument file
// beside the launcher: "-classpath" and the value, quoted, each backslash
// and quote escaped, in the JDK's own syntax; it is gone after the run.
TEST_F(JavaLauncher, PassesALongClasspathThroughAnArgumentFileForJdk9AndLater) {
  Stamp({{"classpath", "C:\\my lib\\a#b.jar;C:\\x\\$'%.jar;C:\\w\\lib\\*"}});
  const RunResult run =
      Run({L"--java_version=17", L"--classpath_limit=0", L"arg"}, KeepClasspathJar());
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  const Strings args = JvmArgs();
  ASSERT_EQ(args.size(), 3u);
  EXPECT_THAT(Utf8(args[0]), StartsWith("@" + Utf8(dir() / L"tool-")));
  EXPECT_THAT(Utf8(args[0]), EndsWith("-classpath.args"));
  EXPECT_EQ(Utf8(args[1]), "Main");
  EXPECT_EQ(ReadFileBytes(dir() / L"kept.jar"),
            "-classpath \"C:\\\\my lib\\\\a#b.jar;C:\\\\x\\\\$'%.jar;C:\\\\w\\\\lib\\\\*;\"");
}

// Which JDK: "--java_version=" over the launch info's "java_version" over
// the JDK's "release" file beside the folder of java.exe; JDK 8 and an
// unknown JDK take the jar.
TEST_F(JavaLauncher, TakesTheJavaVersionFromTheOptionTheKeyOrTheReleaseFile) {
  const struct {
    const char* key;        // "java_version", or "<none>"
    const wchar_t* option;  // "--java_version=" value, or null
    const char* release;    // the release file, or null for none
    bool argument_file;
  } kCases[] = {
      {"<none>", nullptr, nullptr, false},
      {"11", nullptr, nullptr, true},
      {"11", L"1.8", nullptr, false},
      {"1.8", L"25", nullptr, true},
      {"<none>", nullptr, "IMPLEMENTOR=\"x\"\nJAVA_RUNTIME_VERSION=\"8\"\nJAVA_VERSION=\"21.0.2\"\n", true},
      {"<none>", nullptr, "JAVA_VERSION=\"1.8.0_402\"\n", false},
      {"<none>", L"17", "JAVA_VERSION=\"1.8.0_402\"\n", true},
      {"not a version", nullptr, nullptr, false},
  };
  for (const auto& c : kCases) {
    target_.reset();
    Stamp({{"java_version", c.key}});
    const std::wstring jdk = dir() / L"jdk";
    MakeDirectory(jdk + L"\\bin");
    ASSERT_TRUE(CopyFileW(TestChildExe().c_str(), (jdk + L"\\bin\\java.exe").c_str(), FALSE));
    if (c.release != nullptr) WriteFileBytes(jdk + L"\\release", c.release);
    Stamp({{"java_bin_path", Utf8(jdk + L"\\bin\\java.exe")}, {"java_version", c.key}});
    Strings args = {L"--classpath_limit=0"};
    if (c.option != nullptr) args.push_back(std::wstring(L"--java_version=") + c.option);
    const RunResult run = Run(args);
    ASSERT_EQ(run.exit_code, 0u) << run.err;
    const Strings jvm = JvmArgs();
    ASSERT_FALSE(jvm.empty());
    EXPECT_EQ(jvm[0][0] == L'@', c.argument_file)
        << c.key << " " << (c.release ? c.release : "") << ": " << Utf8(jvm[0]);
  }
}

// java.exe reads its command line in the ANSI code page (1252 here): a
// classpath that it cannot hold goes through the jar, whose manifest holds
// UTF-8, even when it is short and the JDK reads argument files.
TEST_F(JavaLauncher, SendsAClasspathOutsideTheAnsiCodePageThroughTheJar) {
  ASSERT_EQ(GetACP(), 1252u) << "the test runs in a Western European locale";
  Stamp({});
  const RunResult run =
      Run({L"--java_version=21", L"--main_advice_classpath=C:\\\u5F20\\m.jar"});
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  const Strings args = JvmArgs();
  ASSERT_GE(args.size(), 2u);
  EXPECT_EQ(Utf8(args[0]), "-classpath");
  EXPECT_THAT(Utf8(args[1]), HasSubstr("-classpath.jar"));
  // One that it holds stays on the command line.
  ASSERT_EQ(Run({L"--java_version=21", L"--main_advice_classpath=C:\\caf\u00E9\\m.jar"})
                .exit_code,
            0u);
  EXPECT_THAT(Utf8(JvmArgs().at(1)), StartsWith("C:\\caf\xC3\xA9\\m.jar;"));
}

// For JDK 24 and later, whose jar cannot reach another drive, an entry
// that the code page cannot hold is named by its short (8.3) name where
// the volume gives it one that the code page holds; earlier JDKs take the
// jar.
TEST_F(JavaLauncher, NamesAnEntryOutsideTheAnsiCodePageByItsShortNameForJdk24) {
  ASSERT_EQ(GetACP(), 1252u) << "the test runs in a Western European locale";
  Stamp({});
  MakeDirectory(dir() / L"\u5F20\u4F1F lib");
  const std::wstring entry = dir() / L"\u5F20\u4F1F lib\\a.jar";
  WriteFileBytes(entry, "");
  wchar_t short_name[MAX_PATH];
  ASSERT_NE(GetShortPathNameW(entry.c_str(), short_name, MAX_PATH), 0u);
  before_ = NamesIn(dir().path());
  ASSERT_EQ(Run({L"--java_version=24", L"--main_advice_classpath=" + entry}).exit_code, 0u);
  EXPECT_THAT(Utf8(JvmArgs().at(1)), StartsWith(Utf8(short_name) + ";"));
  ASSERT_EQ(Run({L"--java_version=23", L"--main_advice_classpath=" + entry}).exit_code, 0u);
  EXPECT_THAT(Utf8(JvmArgs().at(1)), EndsWith("-classpath.jar"));
}

// Before JDK 24 java.exe maps a character it cannot hold to a "best fit":
// the fullwidth quotation mark to '"'. Each such character reaches it as
// '?', so that every argument keeps its boundaries.
TEST_F(JavaLauncher, KeepsEveryArgumentWholeForAJvmThatReadsItNarrow) {
  ASSERT_EQ(GetACP(), 1252u) << "the test runs in a Western European locale";
  Stamp({});
  const std::wstring injection = L"a\uFF02 --x \uFF02b";
  const RunResult run = Run({L"--jvm_flag=-Dy=\uFF3C\uFF02", injection, L"\u00E9", L"\u5F20"});
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  const Strings expected = {L"-Dy=??", L"Main", L"a? --x ?b", L"\u00E9", L"?"};
  const ChildRecord child = Child();
  ASSERT_GE(child.narrow_args.size(), 3u);
  EXPECT_THAT(Strings(child.narrow_args.begin() + 3, child.narrow_args.end()),
              ElementsAreArray(expected));
  EXPECT_THAT(Strings(child.args.begin() + 3, child.args.end()),
              ElementsAreArray(expected));
}

// The argument file of a killed run is cleared by the next; that of a live
// run, which keeps it open, stays.
TEST_F(JavaLauncher, ClearsArgumentFilesThatKilledRunsLeft) {
  Stamp({});
  WriteFileBytes(dir() / L"tool-AAAAAAAAAA-classpath.args", "-classpath x");
  WriteFileBytes(dir() / L"tool-BBBBBBBBBB-classpath.args", "-classpath y");
  const HANDLE live = CreateFileW((dir() / L"tool-BBBBBBBBBB-classpath.args").c_str(),
                                  GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(live, INVALID_HANDLE_VALUE);
  before_ = NamesIn(dir().path());
  before_.erase(L"tool-AAAAAAAAAA-classpath.args");
  const RunResult run = Run({L"--java_version=11", L"--classpath_limit=0"});
  CloseHandle(live);
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(JvmArgs().at(0)[0], L'@');
}

}  // namespace
}  // namespace korvat::test
