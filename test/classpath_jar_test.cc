// The classpath jar's junctions and Class-Path, in process: the launcher's
// directory is real (the jar, its manifest and the lock file are real files
// there), while everything below it that the file-system seam reaches (the
// junction base directory, its junctions, the existence tests of entries)
// lives in the NTFS model, since the platform here has no reparse points.
// The lock is real, so overlapping runs are played by several jars of one
// test process.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "launcher/java/classpath_jar.h"
#include "launcher/java/java_options.h"
#include "native/windows/text.h"
#include "test/harness/current_directory.h"
#include "test/harness/harness.h"
#include "test/harness/junction_sandbox.h"
#include "test/harness/ntfs_model.h"

namespace korvat::test {
namespace {

using launcher::ClasspathJar;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAreArray;

// The Class-Path attribute as one logical line, continuation lines joined.
std::string ClassPath(const std::string& manifest) {
  std::string joined;
  size_t start = manifest.find("Class-Path:");
  while (start < manifest.size()) {
    const size_t end = manifest.find("\r\n", start);
    joined += manifest.substr(start, end - start);
    start = end + 2;
    if (start < manifest.size() && manifest[start] == ' ') ++start;
  }
  return joined;
}

bool RealFileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class ClasspathJarTest : public ::testing::Test {
 protected:
  ClasspathJarTest() {
    std::wstring lowered = dir_.path();
    native::AsciiLowerInPlace(&lowered);
    base_ = lowered + L"\\app.exe.j";
    // Drives other than the launcher's, for entries reached through
    // junctions.
    const wchar_t own = native::AsciiLower(lowered[0]);
    for (wchar_t drive = L'q'; other_drives_.size() < 2; ++drive) {
      if (drive != own) other_drives_.push_back(drive);
    }
  }
  ~ClasspathJarTest() override {
    EXPECT_EQ(model_.open_handles(), 0u) << "handles left open";
    EXPECT_THAT(model_.misuse(), IsEmpty());
  }

  // The entries of `classpath`, each followed by ";".
  std::unique_ptr<ClasspathJar> Prepare(const std::wstring& classpath) {
    return ClasspathJar::PrepareOrExit(launcher_, launcher::SplitPieces(classpath, L';'));
  }
  std::wstring Other(int i, const std::wstring& rest) const {
    return std::wstring(1, other_drives_[i]) + L":\\" + rest;
  }
  std::vector<unsigned char> JunctionTo(const std::wstring& target) const {
    return MountPointData(target);
  }

  const TempDir dir_;
  const std::wstring launcher_ = dir_ / L"app.exe";
  NtfsModel model_{dir_.path()};
  std::wstring base_;  // the junction base directory
  std::vector<wchar_t> other_drives_;
};

// Relative entries are taken from the current directory, as the JVM takes
// them on a command line; every entry keeps its own letter case.
TEST_F(ClasspathJarTest, EntriesOnTheLaunchersDriveNeedNoJunction) {
  SeamMakeDirectory(dir_ / L"lib");
  SeamMakeDirectory(dir_ / L"classes");
  const ScopedCurrentDirectory cwd(dir_.path());
  auto jar = Prepare(dir_ / L"lib\\A b.jar;" + dir_ / L"app-x.jar;" +
                     dir_.path() + L"\\..\\up.jar;" + dir_ / L"classes;" +
                     L"lib\\Rel.jar;classes;");
  EXPECT_EQ(ClassPath(jar->manifest_text()),
            "Class-Path: lib/A%20b.jar app-x.jar ../up.jar classes/ "
            "lib/Rel.jar classes/");
  EXPECT_EQ(SeamAttributes(base_) & FILE_ATTRIBUTE_DIRECTORY,
            DWORD{FILE_ATTRIBUTE_DIRECTORY});
  EXPECT_THAT(SeamList(base_), IsEmpty());
  jar->RemoveAfterRunOrExit();
  EXPECT_EQ(SeamAttributes(base_), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(RealFileExists(base_ + L".lock"));
}

TEST_F(ClasspathJarTest, OneJunctionPerDirectoryOnAnotherDrive) {
  auto jar = Prepare(Other(0, L"m2\\x.jar;") + Other(0, L"M2\\y.jar;") +
                     Other(1, L"z\\w.jar;") + dir_ / L"own.jar;");
  EXPECT_EQ(ClassPath(jar->manifest_text()),
            "Class-Path: app.exe.j/0/x.jar app.exe.j/0/y.jar app.exe.j/1/w.jar "
            "own.jar");
  EXPECT_THAT(SeamList(base_), ElementsAre(L"0", L"1"));
  EXPECT_EQ(SeamReadReparseData(base_ + L"\\0"), JunctionTo(Other(0, L"m2")));
  EXPECT_EQ(SeamReadReparseData(base_ + L"\\1"), JunctionTo(Other(1, L"z")));
  jar->RemoveAfterRunOrExit();
  EXPECT_EQ(SeamAttributes(base_), INVALID_FILE_ATTRIBUTES);
}

// A run that died left junctions and its jar files behind: the next
// run removes them, never what the junctions point to, and keeps a jar that
// a running JVM still reads.
TEST_F(ClasspathJarTest, ClearsWhatADeadRunLeftWithoutTouchingTargets) {
  SeamMakeDirectory(dir_ / L"target");
  SeamMakeFile(dir_ / L"target\\keep.jar");
  SeamMakeDirectory(base_);
  SeamPlantJunction(base_ + L"\\0", dir_ / L"target");
  SeamPlantJunction(base_ + L"\\7", dir_ / L"target");
  const std::wstring left_jar = dir_ / L"app-AbCdE12345-classpath.jar";
  const std::wstring left_manifest = dir_ / L"app-AbCdE12345.jar_manifest";
  const std::wstring held_jar = dir_ / L"app-HeldOpen00-classpath.jar";
  const std::wstring foreign = dir_ / L"app-tooShort-classpath.jar";
  for (const auto& path : {left_jar, left_manifest, held_jar, foreign}) {
    WriteFileBytes(path, "x");
  }
  const Handle reader(CreateFileW(held_jar.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                  nullptr));

  auto jar = Prepare(Other(0, L"d\\a.jar;"));
  EXPECT_EQ(SeamReadReparseData(base_ + L"\\0"), JunctionTo(Other(0, L"d")));
  EXPECT_THAT(SeamList(base_), ElementsAre(L"0"));
  EXPECT_THAT(SeamList(dir_ / L"target"), ElementsAre(L"keep.jar"));
  EXPECT_FALSE(RealFileExists(left_jar));
  EXPECT_FALSE(RealFileExists(left_manifest));
  EXPECT_TRUE(RealFileExists(held_jar));
  EXPECT_TRUE(RealFileExists(foreign));
  jar->RemoveAfterRunOrExit();
}

// A run killed between making a junction's folder and setting it leaves a
// plain folder: the next run removes it when empty, and passes over a
// number whose folder it cannot remove.
TEST_F(ClasspathJarTest, RemovesEmptyLeftOverFoldersAndPassesOverOccupiedNumbers) {
  SeamMakeDirectory(base_);
  SeamMakeDirectory(base_ + L"\\0");
  SeamMakeDirectory(base_ + L"\\1");
  SeamMakeFile(base_ + L"\\1\\kept");
  ::testing::internal::CaptureStderr();
  auto jar = Prepare(Other(0, L"d\\a.jar;") + Other(1, L"e\\b.jar;"));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ClassPath(jar->manifest_text()),
            "Class-Path: app.exe.j/0/a.jar app.exe.j/2/b.jar");
  EXPECT_EQ(SeamReadReparseData(base_ + L"\\0"), JunctionTo(Other(0, L"d")));
  EXPECT_EQ(SeamReadReparseData(base_ + L"\\2"), JunctionTo(Other(1, L"e")));
  EXPECT_THAT(SeamList(base_ + L"\\1"), ElementsAre(L"kept"));
  ::testing::internal::CaptureStderr();
  jar->RemoveAfterRunOrExit();
  ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(SeamList(base_), ElementsAre(L"1"));
}

// Overlapping runs of one launcher: none removes a junction another live run
// uses, a number taken for another directory is passed over, and the last
// run out removes everything.
TEST_F(ClasspathJarTest, OverlappingRunsShareTheBaseAndTheLastOneCleans) {
  for (const int runs : {2, 8}) {
    std::vector<std::unique_ptr<ClasspathJar>> live;
    std::vector<std::wstring> names;
    for (int i = 0; i < runs; ++i) {
      // Every run reaches the shared directory and one of its own.
      live.push_back(Prepare(Other(0, L"shared\\s.jar;") +
                             Other(1, L"own" + std::to_wstring(i) + L"\\o.jar;")));
      names.push_back(std::to_wstring(i + 1));
      EXPECT_EQ(ClassPath(live.back()->manifest_text()),
                "Class-Path: app.exe.j/0/s.jar app.exe.j/" + Utf8(names.back()) +
                    "/o.jar");
    }
    names.push_back(L"0");
    EXPECT_THAT(SeamList(base_), UnorderedElementsAreArray(names));
    // Out of order: the first runs out leave every junction in place.
    std::rotate(live.begin(), live.begin() + runs / 2, live.end());
    for (int i = 0; i + 1 < runs; ++i) {
      live[i]->RemoveAfterRunOrExit();
      EXPECT_THAT(SeamList(base_), UnorderedElementsAreArray(names));
    }
    live.back()->RemoveAfterRunOrExit();
    EXPECT_EQ(SeamAttributes(base_), INVALID_FILE_ATTRIBUTES) << runs;
    EXPECT_FALSE(RealFileExists(base_ + L".lock"));
  }
}

TEST_F(ClasspathJarTest, WritesAJarAndAJarToolCommandBesideTheLauncher) {
  auto jar = Prepare(dir_ / L"a.jar;");
  const std::wstring stem = dir_ / L"app-";
  EXPECT_EQ(jar->paths().jar.compare(0, stem.size(), stem), 0);
  EXPECT_EQ(jar->paths().jar.size(), stem.size() + 10 + 14);
  jar->WriteJarOrExit();
  const std::string bytes = ReadFileBytes(jar->paths().jar);
  EXPECT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
  EXPECT_NE(bytes.find(jar->manifest_text()), std::string::npos);

  const launcher::ChildCommand tool = jar->JarToolCommand(
      L"C:\\jdk\\jar.exe", {{L"JAVA_RUNFILES", L"C:\\rf"}});
  EXPECT_EQ(tool.executable, L"C:\\jdk\\jar.exe");
  EXPECT_THAT(tool.arguments,
              ElementsAre(L"cvfm", jar->paths().jar, jar->paths().manifest));
  EXPECT_THAT(tool.environment, ElementsAre(Pair(L"JAVA_RUNFILES", L"C:\\rf")));
  EXPECT_TRUE(tool.no_window);
  jar->WriteManifestOrExit();
  EXPECT_EQ(ReadFileBytes(jar->paths().manifest), jar->manifest_text());
  jar->DeleteManifest();
  jar->RemoveAfterRunOrExit();
  EXPECT_FALSE(RealFileExists(jar->paths().jar));
  EXPECT_FALSE(RealFileExists(jar->paths().manifest));
}

// The paths of a launcher started through a relative path are absolute, the
// junction base directory as well as the manifest jar directory, and keep
// their letter case.
TEST(ClasspathJarPaths, AreAbsoluteInTheirOwnCaseForARelativeLauncher) {
  wchar_t cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  const std::wstring own = cwd;
  for (const wchar_t* started_as : {L"Bin\\App.exe", L"./Bin/App.exe"}) {
    const launcher::ClasspathJarPaths paths =
        launcher::ClasspathJarPathsOrExit(started_as, L"0123456789");
    EXPECT_EQ(paths.manifest_jar_dir, own + L"\\Bin") << Utf8(started_as);
    EXPECT_EQ(paths.junction_base_dir, own + L"\\Bin\\App.exe.j");
  }
  const launcher::ClasspathJarPaths paths =
      launcher::ClasspathJarPathsOrExit(L"Bin\\App.exe", L"0123456789");
  EXPECT_EQ(paths.jar, L"Bin\\App-0123456789-classpath.jar");
  EXPECT_EQ(paths.manifest, L"Bin\\App-0123456789.jar_manifest");
}

}  // namespace
}  // namespace korvat::test
