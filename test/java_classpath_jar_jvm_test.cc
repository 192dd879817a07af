// Stamped Java launchers whose classpath goes through a classpath jar, run
// as users start them: by a relative path, in the "\\?\" form, from a
// drive's root, with entries in their own letter case, a wildcard, the
// launcher's own folder, and a manifest in UTF-8. Each run keeps a copy of
// its jar beside the jar, where its relative URLs resolve alike, and notes
// it for the host's JVM: test/java_classpath_jar_jvm.cmake runs these tests
// with a kit of compiled classes ("KORVAT_JVM_KIT") and then has
// `java -cp JAR Main CLASS...` load every class through each kept jar.
// Without the kit they are skipped.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "test/harness/harness.h"

namespace korvat::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

bool Lookup(const wchar_t* name, std::wstring* value) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return false;
  value->assign(size, L'\0');
  value->resize(GetEnvironmentVariableW(name, &(*value)[0], size));
  return true;
}

// The Class-Path of a launcher stamped by StampWithRunfiles.
constexpr char kRunfilesClassPath[] =
    "Class-Path: app.exe.runfiles/ws/lib/main.jar app.exe.runfiles/ws/lib/Dep.jar";

class JvmClasspathJar : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Lookup(L"KORVAT_JVM_KIT", &kit_)) {
      GTEST_SKIP() << "run by the test java_classpath_jars_load_in_host_jvm";
    }
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    case_ = kit_ + L"\\" + std::wstring(name, name + strlen(name));
    MakeDirectory(case_);
  }

  // The kit's `file` (main.jar, k0.jar ... k4.jar, classes\Main.class,
  // classes\K5.class) copied to `to`.
  void Place(const std::wstring& file, const std::wstring& to) {
    MakeDirectory(to.substr(0, to.find_last_of(L'\\')));
    ASSERT_TRUE(CopyFileW((kit_ + L"\\" + file).c_str(), to.c_str(), FALSE)) << Utf8(to);
  }

  // As `launch_info write` stamps it: UTF-8 values declared as such.
  void StampJava(const std::wstring& launcher, const std::wstring& classpath) {
    MakeDirectory(launcher.substr(0, launcher.find_last_of(L'\\')));
    tools::LaunchInfoEntries entries = {{"binary_type", "Java"},
                                        {"workspace_name", "ws"},
                                        {"java_bin_path", Utf8(TestChildExe())},
                                        {"java_start_class", "Main"},
                                        {"jvm_flags", ""},
                                        {"classpath", Utf8(classpath)}};
    std::string error;
    ASSERT_TRUE(tools::DeclareValueEncoding(&entries, &error)) << error;
    StampLauncher(launcher, entries);
  }

  // `folder`\app.exe stamped with the classpath "lib/main.jar;lib/Dep.jar",
  // both in its runfiles directory: Main, and the kit's `dependency` as
  // Dep.jar.
  void StampWithRunfiles(const std::wstring& folder, const wchar_t* dependency) {
    const std::wstring lib = folder + L"\\app.exe.runfiles\\ws\\lib";
    Place(L"main.jar", lib + L"\\main.jar");
    Place(dependency, lib + L"\\Dep.jar");
    StampJava(folder + L"\\app.exe", L"lib/main.jar;lib/Dep.jar");
  }

  // Runs `launcher` with a classpath jar for any classpath, keeping a copy
  // of the jar as `kept`, and checks that the launcher's folder holds
  // nothing new but that copy afterwards, and no longer the names `gone`.
  RunResult RunKeeping(const std::wstring& launcher, const std::wstring& kept,
                       RunOptions options = {},
                       const std::set<std::wstring>& gone = {}) {
    const std::wstring folder = launcher.substr(0, launcher.find_last_of(L'\\'));
    std::set<std::wstring> before = NamesIn(folder);
    for (const std::wstring& name : gone) before.erase(name);
    options.args.insert(options.args.begin(), L"--classpath_limit=0");
    for (const wchar_t* name : {L"RUNFILES_MANIFEST_FILE", L"RUNFILES_DIR", L"JAVA_RUNFILES",
                                L"TEST_CHILD_RECORD", L"JVM_FLAGS", L"TEST_TMPDIR"}) {
      options.env.try_emplace(name, std::nullopt);
    }
    options.env[L"TEST_CHILD_KEEP_CLASSPATH"] = kept;
    const RunResult run = RunProgram(launcher, options);
    std::set<std::wstring> after = NamesIn(folder);
    after.erase(kept.substr(kept.find_last_of(L'\\') + 1));
    EXPECT_EQ(after, before) << "left behind beside " << Utf8(launcher);
    return run;
  }

  // Notes that the JVM must load `classes` through the jar `kept`.
  void ExpectJvmLoads(const std::wstring& kept, const std::string& classes) {
    ASSERT_EQ(kept.compare(0, 3, L"Z:\\"), 0) << "the kit lies on the host's root";
    std::string unix_path = Utf8(kept.substr(2));
    for (char& c : unix_path) {
      if (c == '\\') c = '/';
    }
    const std::wstring checks = kit_ + L"\\checks.txt";
    const std::string line = unix_path + '\t' + classes + '\n';
    const Handle file(CreateFileW(checks.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()),
                          &written, nullptr));
  }

  std::wstring kit_;
  std::wstring case_;  // this test's own folder in the kit
};

// Started as "bin\app.exe" or, as Git Bash types it, "./bin/app.exe": the
// runfiles directory is relative, and its entries are taken from the
// current directory, not from the jar's.
TEST_F(JvmClasspathJar, ReachesTheRunfilesDirectoryOfARelativeStart) {
  const std::wstring bin = case_ + L"\\rel\\bin";
  StampWithRunfiles(bin, L"k0.jar");
  int i = 0;
  for (const wchar_t* started_as : {L"bin\\app.exe", L"./bin/app.exe"}) {
    RunOptions options;
    options.argv0 = started_as;
    options.cwd = case_ + L"\\rel";
    const std::wstring kept = bin + L"\\kept" + std::to_wstring(i++) + L".jar";
    const RunResult run = RunKeeping(bin + L"\\app.exe", kept, options);
    ASSERT_EQ(run.exit_code, 0u) << run.err;
    EXPECT_EQ(ClassPathOf(ReadFileBytes(kept)),
              kRunfilesClassPath)
        << Utf8(started_as);
    ExpectJvmLoads(kept, "Main K0");
  }
}

// The same launcher started by its "\\?\" path lies on the same drive as
// its runfiles: no junction is needed (Wine could make none).
TEST_F(JvmClasspathJar, ReachesItsRunfilesWhenStartedByAnExtendedLengthPath) {
  const std::wstring dir = case_;
  StampWithRunfiles(dir, L"k0.jar");
  RunOptions options;
  options.argv0 = L"\\\\?\\" + dir + L"\\app.exe";
  const RunResult run = RunKeeping(dir + L"\\app.exe", dir + L"\\kept.jar", options);
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(ClassPathOf(ReadFileBytes(dir + L"\\kept.jar")),
            kRunfilesClassPath);
  ExpectJvmLoads(dir + L"\\kept.jar", "Main K0");
}

// The launcher's own folder as an entry is "./"; "/" would be the root.
TEST_F(JvmClasspathJar, WritesTheLaunchersOwnFolderAsDotSlash) {
  const std::wstring dir = case_ + L"\\Own";
  Place(L"classes\\Main.class", dir + L"\\Main.class");
  Place(L"classes\\K5.class", dir + L"\\K5.class");
  StampJava(dir + L"\\app.exe", dir);
  const RunResult run = RunKeeping(dir + L"\\app.exe", dir + L"\\kept.jar");
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(ClassPathOf(ReadFileBytes(dir + L"\\kept.jar")), "Class-Path: ./");
  ExpectJvmLoads(dir + L"\\kept.jar", "Main K5");
}

// "lib\*" names the ".jar" and ".JAR" files of lib, as the JVM expands it
// on a command line: not other endings, not subfolders.
TEST_F(JvmClasspathJar, ExpandsAWildcardEntryToTheFoldersJars) {
  const std::wstring lib = case_ + L"\\lib";
  Place(L"main.jar", lib + L"\\main.jar");
  Place(L"k1.jar", lib + L"\\a.jar");
  Place(L"k2.jar", lib + L"\\B.JAR");
  Place(L"k3.jar", lib + L"\\sub\\d.jar");
  Place(L"k4.jar", lib + L"\\e.Jar");
  WriteFileBytes(lib + L"\\c.txt", "not a jar");
  StampJava(case_ + L"\\app.exe", lib + L"\\*");
  const RunResult run = RunKeeping(case_ + L"\\app.exe", case_ + L"\\kept.jar");
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  const std::string class_path = ClassPathOf(ReadFileBytes(case_ + L"\\kept.jar"));
  for (const char* listed : {" lib/main.jar", " lib/a.jar", " lib/B.JAR"}) {
    EXPECT_THAT(class_path, HasSubstr(listed));
  }
  for (const char* unlisted : {"sub", "e.Jar", "c.txt", "%2A"}) {
    EXPECT_THAT(class_path, Not(HasSubstr(unlisted)));
  }
  ExpectJvmLoads(case_ + L"\\kept.jar", "Main K1 K2");
}

// A case-sensitive folder (the host's own file system here) holds
// "Lib\Dep.jar", not "lib\dep.jar".
TEST_F(JvmClasspathJar, WritesEveryEntryInItsOwnCase) {
  const std::wstring bin = case_ + L"\\Case\\Bin";
  Place(L"main.jar", case_ + L"\\Case\\Lib\\Main.jar");
  Place(L"k4.jar", case_ + L"\\Case\\Lib\\Dep.jar");
  StampJava(bin + L"\\App.exe", bin + L"\\..\\Lib\\Main.jar;" + bin + L"\\..\\Lib\\Dep.jar");
  const RunResult run = RunKeeping(bin + L"\\App.exe", bin + L"\\kept.jar");
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(ClassPathOf(ReadFileBytes(bin + L"\\kept.jar")),
            "Class-Path: ../Lib/Main.jar ../Lib/Dep.jar");
  ExpectJvmLoads(bin + L"\\kept.jar", "Main K4");
}

// Build tools write the manifest in UTF-8: its keys are found and its
// paths reach the JVM as written, on the command line and through a jar.
TEST_F(JvmClasspathJar, ReadsAUtf8ManifestForTheClasspath) {
  const std::wstring dir = case_ + L"\\m";
  const std::wstring real = case_ + L"\\Jos\u00e9";
  Place(L"k0.jar", real + L"\\\u00fc.jar");
  Place(L"main.jar", real + L"\\main.jar");
  MakeDirectory(dir);
  WriteFileBytes(dir + L"\\app.exe.runfiles_manifest",
                 "ws/lib/\xc3\xbc.jar " + Utf8(real + L"\\\u00fc.jar") + "\n" +
                     "ws/lib/main.jar " + Utf8(real + L"\\main.jar") + "\n");
  StampJava(dir + L"\\app.exe", L"lib/\u00fc.jar;lib/main.jar");

  RunOptions on_command_line;
  on_command_line.env = {{L"RUNFILES_MANIFEST_FILE", std::nullopt},
                         {L"RUNFILES_DIR", std::nullopt},
                         {L"TEST_CHILD_RECORD", dir + L"\\record"}};
  const RunResult direct = RunProgram(dir + L"\\app.exe", on_command_line);
  ASSERT_EQ(direct.exit_code, 0u) << direct.err;
  const ChildRecord child = ReadChildRecord(dir + L"\\record");
  ASSERT_GE(child.args.size(), 3u);
  EXPECT_EQ(Utf8(child.args[2]),
            Utf8(real + L"\\\u00fc.jar;" + real + L"\\main.jar;"));
  DeleteFileW((dir + L"\\record").c_str());

  const RunResult run = RunKeeping(dir + L"\\app.exe", dir + L"\\kept.jar");
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(ClassPathOf(ReadFileBytes(dir + L"\\kept.jar")),
            "Class-Path: ../Jos%C3%A9/%C3%BC.jar ../Jos%C3%A9/main.jar");
  ExpectJvmLoads(dir + L"\\kept.jar", "Main K0");
}

// A plain folder that a killed run left below the junction directory is
// removed without a word, and the run's jar reaches its classes.
TEST_F(JvmClasspathJar, ClearsAnEmptyLeftOverFolderWithoutAWord) {
  const std::wstring dir = case_ + L"\\left";
  StampWithRunfiles(dir, L"k2.jar");
  MakeDirectory(dir + L"\\app.exe.j\\0");
  const RunResult run =
      RunKeeping(dir + L"\\app.exe", dir + L"\\kept.jar", {}, {L"app.exe.j"});
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(run.err, "");
  ExpectJvmLoads(dir + L"\\kept.jar", "Main K2");
}

// A launcher in a drive's root ("KORVAT_JVM_KIT_DRIVE", mapped by the
// test's driver onto the kit's folder "root") keeps its jar there.
TEST_F(JvmClasspathJar, KeepsItsJarInTheRootOfADrive) {
  std::wstring drive;
  ASSERT_TRUE(Lookup(L"KORVAT_JVM_KIT_DRIVE", &drive));
  const std::wstring root = kit_ + L"\\root";
  StampWithRunfiles(root, L"k3.jar");
  const RunResult run = RunKeeping(drive + L"\\app.exe", drive + L"\\kept.jar");
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(ClassPathOf(ReadFileBytes(root + L"\\kept.jar")),
            kRunfilesClassPath);
  ExpectJvmLoads(root + L"\\kept.jar", "Main K3");
}

}  // namespace
}  // namespace korvat::test
