/*
 * Exercises the directory helpers of tessel_util: listing a directory, collecting a tree's files,
 * making missing directories and testing existence through junctions. FileWalkTest runs its cases
 * once for each junction backend offered, building a small tree in a sandbox and comparing results
 * with full paths. FileWalkModelTest uses the model alone, where calls can be counted, delayed by
 * a hook or made to fail. The death tests need no sandbox, since they expect the process to exit
 * with a fatal message. In both fixtures the sandbox must exist before a path is formed, and leaks
 * are checked before it goes.
 */
#include "util/file_windows.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "test/harness/harness.h"
#include "test/harness/junction_sandbox.h"
#include "util/strings.h"

namespace korvat::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using Entry = std::pair<std::wstring, bool>;

// IO_REPARSE_TAG_CLOUD, a tag that a file-system filter serves.
constexpr uint32_t kCloudTag = 0x9000001A;

// Keeps the entries in the order in which they were reported, so a test that compares whole lists
// has to sort them first.
class RecordingConsumer : public tessel_util::DirectoryEntryConsumerW {
 public:
  void Consume(const std::wstring& path, bool is_dir) override {
    entries.emplace_back(path, is_dir);
  }
  std::vector<Entry> entries;
};

// An empty result does not tell an empty directory from a missing one or from a listing that broke
// off; tests that care look at the model as well.
std::vector<Entry> ListEntries(const std::wstring& path) {
  RecordingConsumer consumer;
  tessel_util::ForEachDirectoryEntryW(path, &consumer);
  return consumer.entries;
}

std::wstring WithForwardSlashes(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
  return path;
}

// INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so a missing path would
// pass as a directory without the first comparison.
bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = SeamAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The directory walks on the platform's file system and on the model.
class FileWalkTest : public testing::TestWithParam<JunctionBackend> {
 protected:
  static void SetUpTestSuite() { ReportJunctionBackends(); }

  // The sandbox comes first because Path() dereferences it. The "target" directory exists in every
  // test of this fixture and therefore shows up in each listing of the sandbox root.
  void SetUp() override {
    sandbox_ = std::make_unique<JunctionSandbox>(GetParam());
    SeamMakeDirectory(Path(L"target"));
  }

  // The leak check needs the live sandbox, so it precedes the reset.
  void TearDown() override {
    sandbox_->ExpectNoLeaks();
    sandbox_.reset();
  }

  std::wstring Path(const std::wstring& relative) const {
    return *sandbox_ / relative;
  }

  std::unique_ptr<JunctionSandbox> sandbox_;
};

TEST_P(FileWalkTest, ListsEntriesWithPlainPathsAndJunctionsAsNonDirectories) {
  SeamMakeDirectory(Path(L"dir"));
  SeamMakeFile(Path(L"file"));
  SeamPlantJunction(Path(L"junction"), Path(L"target"));
  const std::vector<Entry> expected = {{Path(L"dir"), true},
                                       {Path(L"file"), false},
                                       {Path(L"junction"), false},
                                       {Path(L"target"), true}};
  for (const std::wstring& form :
       {sandbox_->path(), WithForwardSlashes(sandbox_->path()),
        L"\\\\?\\" + sandbox_->path()}) {
    SCOPED_TRACE(Utf8(form));
    std::vector<Entry> entries = ListEntries(form);
    // The order of a listing is left open here; pairs sort by path first, which matches the order
    // of the expected list.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, expected);
  }
}

TEST_P(FileWalkTest, ListsNothingForEmptyMissingAndNullPaths) {
  SeamMakeDirectory(Path(L"empty"));
  for (const std::wstring& path :
       {Path(L"empty"), Path(L"missing"), Path(L"missing\\deeper"),
        std::wstring(), std::wstring(L"NUL"), std::wstring(L"nUl"),
        std::wstring(L"/dev/null")}) {
    SCOPED_TRACE(Utf8(path));
    EXPECT_THAT(ListEntries(path), IsEmpty());
  }
  // The count of 3 stands for "empty", "missing" and "missing\deeper", one search each, so it also
  // rules out a second attempt after a failed one.
  if (NtfsModel* model = sandbox_->model()) {
    // Only the three directories were asked for; the empty path and the
    // null device never reach the file system.
    EXPECT_EQ(model->calls(FileCall::kFindFirstFileW), 3);
  }
}

// Junctions are collected as if they were files. Following "j" would add a path "j\beyond", and
// following "a\b\loop", which leads back to "a", would never come to an end.
TEST_P(FileWalkTest, CollectsFilesDepthFirstAndStopsAtJunctions) {
  for (const wchar_t* dir : {L"a", L"a\\b", L"a\\b\\c", L"deep", L"deep\\x",
                             L"deep\\x\\y"}) {
    SeamMakeDirectory(Path(dir));
  }
  for (const wchar_t* file : {L"a\\b\\f2", L"a\\f1", L"deep\\x\\y\\f3", L"top",
                              L"target\\beyond"}) {
    SeamMakeFile(Path(file));
  }
  SeamPlantJunction(Path(L"j"), Path(L"target"));
  SeamPlantJunction(Path(L"a\\b\\loop"), Path(L"a"));

  // The entry put in beforehand shows that the function appends to the vector and does not clear
  // it.
  std::vector<std::wstring> files = {L"kept"};
  tessel_util::CollectTreeFilesW(sandbox_->path(), &files);
  // Names sort the same in every listing of this tree, so the order shows
  // the walk: a subdirectory's files where the subdirectory is met.
  EXPECT_THAT(files, ElementsAre(L"kept", Path(L"a\\b\\f2"), Path(L"a\\b\\loop"),
                                 Path(L"a\\f1"), Path(L"deep\\x\\y\\f3"),
                                 Path(L"j"), Path(L"target\\beyond"),
                                 Path(L"top")));
}

TEST_P(FileWalkTest, MakesMissingDirectoriesUpTheChain) {
  SeamMakeDirectory(Path(L"a"));
  SeamMakeFile(Path(L"file"));
  SeamPlantJunction(Path(L"j"), Path(L"target"));
  struct Case {
    std::wstring path;
    bool made;
    std::vector<std::wstring> directories_after;
  };
  // The cases share one tree and run in order: the second passes over the directories that the
  // first made, and "j\n\m" has to appear inside "target", where the junction leads.
  const Case cases[] = {
      {Path(L"a\\b\\c"), true, {Path(L"a\\b"), Path(L"a\\b\\c")}},
      {Path(L"a\\b\\c"), true, {Path(L"a\\b\\c")}},  // already there
      {L"\\\\?\\" + Path(L"p\\q"), true, {Path(L"p"), Path(L"p\\q")}},
      {Path(L"j\\n\\m"), true, {Path(L"target\\n\\m")}},
      {Path(L"file\\x\\y"), false, {}},
      {L"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    EXPECT_EQ(tessel_util::MakeDirectoriesW(c.path, 0755), c.made);
    for (const std::wstring& dir : c.directories_after) {
      EXPECT_TRUE(IsDirectory(dir)) << Utf8(dir);
    }
  }
  // This also fails if the file has vanished, because INVALID_FILE_ATTRIBUTES contains the
  // directory bit.
  EXPECT_EQ(SeamAttributes(Path(L"file")) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(IsDirectory(Path(L"file\\x")));
}

TEST_P(FileWalkTest, DirectoryExistsFollowsJunctions) {
  SeamMakeFile(Path(L"file"));
  SeamPlantJunction(Path(L"to-dir"), Path(L"target"));
  SeamPlantJunction(Path(L"to-gone"), Path(L"gone"));
  SeamPlantJunction(Path(L"to-file"), Path(L"file"));
  SeamPlantJunction(Path(L"to-junction"), Path(L"to-dir"));
  SeamPlantJunction(Path(L"to-dangling"), Path(L"to-gone"));
  SeamPlantJunction(Path(L"held"), Path(L"target"));
  struct Case {
    const wchar_t* name;
    bool exists;
  };
  const Case cases[] = {
      {L"target", true},      {L"file", false},        {L"missing", false},
      {L"to-dir", true},      {L"to-gone", false},
      // The end of the chain only has to exist.
      {L"to-file", true},     {L"to-junction", true},  {L"to-dangling", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tessel_util::DirectoryExistsW(Path(c.name)), c.exists)
        << Utf8(c.name);
  }
  // A junction that another handle holds cannot be opened to be read.
  SeamHandle holder = SeamOpen(Path(L"held"), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE);
  // Without the open handle the next expectation would test nothing, so the test stops here if the
  // open failed.
  ASSERT_NE(holder.get(), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(tessel_util::DirectoryExistsW(Path(L"held")));
  // The same junction is followed again once the handle is closed, which ties the false result to
  // the handle and not to the junction.
  holder.reset();
  EXPECT_TRUE(tessel_util::DirectoryExistsW(Path(L"held")));
}

TEST_P(FileWalkTest, DirectoryExistsFollows63JunctionsInARowButNot64) {
  // c1 -> c2 -> ... -> c64 -> target: from c64 the chain has 1 junction,
  // from c1 it has 64.
  const int kChain = 64;
  auto link = [&](int i) { return Path(L"c" + std::to_wstring(i)); };
  // Planted from the far end, so each junction names something that already exists. A walk from
  // c(i) meets 65 - i junctions: 63 from c2, 64 from c1.
  for (int i = kChain; i >= 1; --i) {
    SeamPlantJunction(link(i), i == kChain ? Path(L"target") : link(i + 1));
  }
  EXPECT_TRUE(tessel_util::DirectoryExistsW(link(kChain)));
  EXPECT_TRUE(tessel_util::DirectoryExistsW(link(2)));  // 63 in a row
  EXPECT_FALSE(tessel_util::DirectoryExistsW(link(1)));  // 64 in a row
}

INSTANTIATE_TEST_SUITE_P(Platform, FileWalkTest,
                         testing::ValuesIn(JunctionBackends()),
                         JunctionBackendParamName);

// What only the model can show: calls not made, and failures injected.
class FileWalkModelTest : public testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(model().open_handles(), 0u) << "handles left open";
    EXPECT_THAT(model().misuse(), IsEmpty());
  }
  // Dereferencing is valid because the sandbox is built with the model backend; on another backend
  // model() can be null.
  NtfsModel& model() { return *sandbox_.model(); }
  std::wstring Path(const std::wstring& relative) const {
    return sandbox_ / relative;
  }

  // GoogleTest builds a new fixture object for each test, so call counts and injected failures do
  // not carry over. Unlike FileWalkTest, this fixture makes no "target".
  JunctionSandbox sandbox_{JunctionBackend::kModel};
};

// A root is accepted by its form alone, so true does not mean that the drive exists.
TEST_F(FileWalkModelTest, MakeDirectoriesOfARootTouchesNothing) {
  const int before = model().total_calls();
  for (const wchar_t* root : {L"M:\\", L"C:\\", L"c:/", L"\\\\?\\M:\\", L"\\", L"/"}) {
    EXPECT_TRUE(tessel_util::MakeDirectoriesW(root, 0755)) << Utf8(root);
  }
  EXPECT_EQ(model().total_calls(), before);
}

TEST_F(FileWalkModelTest, MakeDirectoriesKeepsWhatItMadeWhenCreationFails) {
  // The second directory is refused; the first stays.
  model().BeforeNext(FileCall::kCreateDirectoryW, [] { return DWORD{0}; });
  // The hook above returns 0 and lets the first creation through, so this failure meets the
  // second: "x" is made, "x\y" is refused and "z" is not reached. Nothing made earlier is rolled
  // back.
  model().FailNext(FileCall::kCreateDirectoryW, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(tessel_util::MakeDirectoriesW(Path(L"x\\y\\z"), 0755));
  EXPECT_TRUE(IsDirectory(Path(L"x")));
  EXPECT_FALSE(IsDirectory(Path(L"x\\y")));

  // Another process makes the directory first: ERROR_ALREADY_EXISTS.
  const std::wstring raced = Path(L"raced");
  model().BeforeNext(FileCall::kCreateDirectoryW, [raced] {
    SeamMakeDirectory(raced);
    return DWORD{0};
  });
  // False here does not mean that the directory is absent. A directory found beforehand gives
  // true, but one that appears just before the creation call gives false.
  EXPECT_FALSE(tessel_util::MakeDirectoriesW(raced, 0755));
  EXPECT_TRUE(IsDirectory(raced));
}

TEST_F(FileWalkModelTest, DirectoryExistsIsFalseWhenAJunctionCannotBeRead) {
  SeamMakeDirectory(Path(L"target"));
  SeamPlantJunction(Path(L"second"), Path(L"target"));
  SeamPlantJunction(Path(L"first"), Path(L"second"));
  // Proves that the chain resolves when nothing fails, so the false results below come from the
  // injected errors.
  ASSERT_TRUE(tessel_util::DirectoryExistsW(Path(L"first")));
  for (int fail_at : {0, 1}) {
    SCOPED_TRACE(fail_at);
    // Following "first" takes two reads, one for each junction. With fail_at 0 the read of "first"
    // fails; with 1 the hook lets that read pass and the read of "second" fails.
    if (fail_at == 1) {
      model().BeforeNext(FileCall::kDeviceIoControl, [] { return DWORD{0}; });
    }
    model().FailNext(FileCall::kDeviceIoControl, ERROR_NOT_A_REPARSE_POINT);
    EXPECT_FALSE(tessel_util::DirectoryExistsW(Path(L"first")));
  }
}

// Directory reparse points of other kinds than a junction, whose data the
// model holds as NTFS stores them.
TEST_F(FileWalkModelTest, DirectoryExistsReadsEachReparseTagByItsOwnRule) {
  SeamMakeDirectory(Path(L"target"));
  SeamMakeDirectory(Path(L"links"));
  // Foreign data that would name the target if read as a junction's.
  std::vector<unsigned char> other = MountPointData(Path(L"target"));
  // The tag fills the first four bytes of reparse data, so only the kind changes and the path
  // behind it still names the target.
  std::memcpy(other.data(), &kCloudTag, sizeof(kCloudTag));
  struct Case {
    const wchar_t* name;
    std::vector<unsigned char> data;
    bool exists;
  };
  const Case cases[] = {
      {L"junction", MountPointData(Path(L"target")), true},
      {L"absolute", SymbolicLinkData(Path(L"target"), false), true},
      {L"absolute-gone", SymbolicLinkData(Path(L"gone"), false), false},
      {L"relative", SymbolicLinkData(L"target", true), true},
      {L"links\\up", SymbolicLinkData(L"..\\target", true), true},
      {L"links\\up-gone", SymbolicLinkData(L"..\\gone", true), false},
      // A tag that no filter here handles is no junction.
      {L"other", other, false},
  };
  for (const Case& c : cases) SeamPlantReparsePoint(Path(c.name), c.data);
  SeamPlantJunction(Path(L"to-absolute"), Path(L"absolute"));
  for (const Case& c : cases) {
    EXPECT_EQ(tessel_util::DirectoryExistsW(Path(c.name)), c.exists)
        << Utf8(c.name);
  }
  EXPECT_TRUE(tessel_util::DirectoryExistsW(Path(L"to-absolute")));
  // Directories are made through a link, in its target.
  EXPECT_TRUE(tessel_util::MakeDirectoriesW(Path(L"absolute\\a\\b"), 0755));
  EXPECT_TRUE(tessel_util::MakeDirectoriesW(Path(L"links\\up\\c"), 0755));
  EXPECT_TRUE(IsDirectory(Path(L"target\\a\\b")));
  EXPECT_TRUE(IsDirectory(Path(L"target\\c")));
}

// A failure in mid-listing looks to the consumer like the end of the directory: "a" and "b" are
// not reported. The search handle must still be closed, exactly once.
TEST_F(FileWalkModelTest, ListingEndsAndClosesOnAFailingFindNextFile) {
  SeamMakeFile(Path(L"a"));
  SeamMakeFile(Path(L"b"));
  model().FailNext(FileCall::kFindNextFileW, ERROR_ACCESS_DENIED);
  EXPECT_THAT(ListEntries(sandbox_.path()), IsEmpty());  // "." came first
  EXPECT_EQ(model().calls(FileCall::kFindClose), 1);
}

// These forms end the process, whereas a missing directory or the null device just lists nothing.
// EXPECT_EXIT runs the statement in a child process, so the exit does not end the test program.
TEST(FileWalkDeathTest, EnumeratingAPathThatIsNoWindowsPathIsFatal) {
  for (const wchar_t* path : {L"/usr/bin", L"\\\\server\\share", L"C:foo"}) {
    SCOPED_TRACE(Utf8(path));
    RecordingConsumer consumer;
    EXPECT_EXIT(tessel_util::ForEachDirectoryEntryW(path, &consumer),
                testing::ExitedWithCode(36),
                HasSubstr("FATAL: ForEachDirectoryEntryW(" +
                          tessel_util::ToNarrowStringOrExit(path) +
                          "): AsWindowsPath failed: "));
  }
}

// A bare name has no parent part to go up to, and that is fatal, while an empty path returns false
// and a root returns true.
TEST(FileWalkDeathTest, MakingADirectoryWithoutAParentIsFatal) {
  const std::string name = "korvat-no-such-directory";
  EXPECT_EXIT(tessel_util::MakeDirectoriesW(tessel_util::ToWideString(name), 0755),
              testing::ExitedWithCode(36),
              HasSubstr("FATAL: MakeDirectoriesW(" + name +
                        ") could not find dirname: "));
}

}  // namespace
}  // namespace korvat::test
