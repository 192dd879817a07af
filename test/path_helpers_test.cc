/*
 * Holds the launcher's path functions to tables of inputs and exact results. Refusals by functions
 * that return false are read from captured standard error or an error string, while functions that
 * end the process run in death tests. The file operations are tested against recording
 * replacements, which show the path handed to Windows and fix the answer, and then on a real
 * scratch tree. The recorder is one global that is reset before each round, and several tests move
 * the process's current directory, on which the relative paths depend.
 */
#include "launcher/files.h"
#include "launcher/paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "native/windows/file_system.h"
#include "test/harness/current_directory.h"
#include "test/harness/harness.h"

namespace korvat::test {
namespace {

using launcher::AbsoluteWindowsPathOrExit;
using launcher::ComputeRelativePath;
using launcher::DeleteFileAtPathOrExit;
using launcher::IsExistingDirectoryOrExit;
using launcher::IsExistingFileOrExit;
using launcher::NormalizeAndLowercasePath;
using launcher::RemoveEmptyDirectoryOrExit;

std::wstring Lowercase(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::wstring WithForwardSlashes(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
  return path;
}

// The standard-error text of one launcher error as the capture reads it
// back (in text mode, so line ends are line feeds): the prefix on the
// first line only.
std::string LauncherErrorText(const std::string& message) {
  return "LAUNCHER ERROR: " + message + "\n";
}

TEST(PathHelpers, ExtractDirnameAndBasename) {
  struct Case {
    std::wstring path, dirname, basename;
  };
  const std::vector<Case> cases = {
      {L"C:\\a\\b.jar", L"C:\\a", L"b.jar"},
      {L"C:/a/b", L"C:/a", L"b"},
      {L"C:\\a\\", L"C:\\a", L""},
      {L"C:\\", L"C:", L""},
      {L"b.jar", L"b.jar", L"b.jar"},
      {L"a/b\\c", L"a/b", L"c"},
      {L"a\\b/c", L"a\\b", L"c"},
      {L"", L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(launcher::ExtractDirname(c.path)), Utf8(c.dirname)) << Utf8(c.path);
    EXPECT_EQ(Utf8(launcher::ExtractBasename(c.path)), Utf8(c.basename)) << Utf8(c.path);
  }
}

TEST(PathHelpers, StripAndEnsureExeExtension) {
  struct Case {
    std::wstring path, stripped, ensured;
  };
  const std::vector<Case> cases = {
      {L"x.exe", L"x", L"x.exe"},
      {L"x", L"x", L"x.exe"},
      {L"X.EXE", L"X.EXE", L"X.EXE.exe"},
      {L"C:\\b\\tool.exe", L"C:\\b\\tool", L"C:\\b\\tool.exe"},
      {L"x.exe.exe", L"x.exe", L"x.exe.exe"},
      {L".exe", L"", L".exe"},
      {L"exe", L"exe", L"exe.exe"},
      {L"", L"", L".exe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(launcher::StripExeExtension(c.path)), Utf8(c.stripped)) << Utf8(c.path);
    EXPECT_EQ(Utf8(launcher::EnsureExeExtension(c.path)), Utf8(c.ensured)) << Utf8(c.path);
  }
}

TEST(PathHelpers, NormalizeAndLowercasePath) {
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"C:\\Foo\\..\\Bar", L"c:\\bar"},
      {L"Lib\\X.jar", L"lib\\x.jar"},
      {L"\\\\?\\C:\\Foo/../Bar", L"\\\\?\\c:\\foo/../bar"},
      {L"D:/A//B/", L"d:\\a\\b"},
      // Only A to Z are folded.
      {L"C:\\\u00C4\u0100x", L"c:\\\u00C4\u0100x"},
      {L"NUL", L"nul"},
      {L"", L""},
  };
  for (const auto& [path, expected] : cases) {
    std::wstring result;
    EXPECT_TRUE(NormalizeAndLowercasePath(path, &result)) << Utf8(path);
    EXPECT_EQ(Utf8(result), Utf8(expected)) << Utf8(path);
  }
}

// The function prints its own error and quotes the path as it was given, with its slashes
// unturned. The comparison is exact, so a second message would fail it as well.
TEST(PathHelpers, NormalizeAndLowercasePathReportsRefusedPath) {
  const std::vector<std::pair<std::wstring, std::string>> cases = {
      {L"C:foo", "working-directory relative paths are unsupported"},
      {L"/c/x", "Unix-style paths are unsupported"},
      {L"//server/share", "network paths are unsupported"},
  };
  for (const auto& [path, reason] : cases) {
    std::wstring result;
    ::testing::internal::CaptureStderr();
    const bool ok = NormalizeAndLowercasePath(path, &result);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok) << Utf8(path);
    EXPECT_EQ(err, LauncherErrorText("Failed to normalize " + Utf8(path) + ": " + reason));
  }
}

TEST(PathHelpers, ComputeRelativePath) {
  struct Case {
    std::wstring path, base, relative;
  };
  const std::vector<Case> cases = {
      {L"c:\\a\\b\\c", L"c:\\a\\d", L"..\\b\\c"},
      {L"c:\\a\\b", L"c:\\a\\c\\d", L"..\\..\\b"},
      {L"c:\\a\\b", L"c:\\a", L"b"},
      {L"c:\\a", L"c:\\a\\b", L"..\\"},
      {L"c:\\a", L"c:\\a\\b\\c", L"..\\..\\"},
      {L"c:\\ab", L"c:\\a", L"..\\ab"},
      {L"c:\\a", L"c:\\ab", L"..\\a"},
      {L"c:\\a", L"c:\\a", L""},
      {L"c:\\a\\", L"c:\\a", L""},
      {L"c:\\x\\y.jar", L"c:\\", L"x\\y.jar"},
      {L"lib\\x.jar", L"lib", L"x.jar"},
      {L"a\\x", L"b\\y", L"..\\..\\a\\x"},
      // Letter case is Windows's: ignored in the comparison, kept in the
      // result.
      {L"C:\\x", L"c:\\y", L"..\\x"},
      {L"c:\\Lib\\Dep.jar", L"C:\\lib", L"Dep.jar"},
      {L"c:\\Lib\\Dep.jar", L"C:\\LIB\\x", L"..\\Dep.jar"},
      // Either spelling of a volume, and a root as the base.
      {L"\\\\?\\Z:\\a\\b", L"z:\\a", L"b"},
      {L"z:\\a\\b", L"\\\\?\\Z:\\a\\c", L"..\\b"},
      {L"\\\\?\\UNC\\srv\\share\\a", L"\\\\?\\unc\\SRV\\Share\\b", L"..\\a"},
      {L"y:\\lib\\a.jar", L"Y:\\", L"lib\\a.jar"},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so that a function which leaves the result untouched for equal paths,
    // where it has to be empty, is caught.
    std::wstring result = L"stale";
    EXPECT_TRUE(ComputeRelativePath(c.path, c.base, &result))
        << Utf8(c.path) << " from " << Utf8(c.base);
    EXPECT_EQ(Utf8(result), Utf8(c.relative)) << Utf8(c.path) << " from " << Utf8(c.base);
  }
}

TEST(PathHelpers, ComputeRelativePathRefusesMixedOrDifferentDrives) {
  const std::string mixed =
      "Cannot calculate relative path from an absolute and a non-absolute path.";
  const std::string drives =
      "Cannot calculate relative path from absolute path under different drives.";
  struct Case {
    std::wstring path, base;
    std::string message;
  };
  const std::vector<Case> cases = {
      {L"c:\\x", L"d:\\y", drives},
      {L"\\\\?\\D:\\y", L"\\\\?\\C:\\x", drives},
      {L"\\\\?\\C:\\y", L"\\\\?\\UNC\\C:\\x", drives},
      {L"\\\\?\\UNC\\a\\s\\y", L"\\\\?\\UNC\\b\\s\\y", drives},
      {L"lib\\x.jar", L"c:\\a", mixed},
      {L"c:\\a", L"lib", mixed},
  };
  for (const Case& c : cases) {
    std::wstring result;
    ::testing::internal::CaptureStderr();
    const bool ok = ComputeRelativePath(c.path, c.base, &result);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok) << Utf8(c.path);
    EXPECT_EQ(err, LauncherErrorText(c.message + "\npath = " + Utf8(c.path) +
                                     "\nbase = " + Utf8(c.base)));
  }
}

TEST(PathHelpers, AbsoluteWindowsPathOrExit) {
  TempDir temp;
  const std::wstring work = temp / L"Work";
  MakeDirectory(work);
  ScopedCurrentDirectory cwd(work);
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"C:\\a\\..\\b", L"\\\\?\\C:\\b"},
      {L"C:/a/./b/", L"\\\\?\\C:\\a\\b"},
      {L"Foo\\bar", L"\\\\?\\" + Lowercase(work) + L"\\Foo\\bar"},
      {L"\\x", L"\\\\?\\c:\\x"},
      {L"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
      {L"/dev/null", L"NUL"},
      {L"", L""},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(Utf8(AbsoluteWindowsPathOrExit(path.c_str())), Utf8(expected)) << Utf8(path);
  }
}

// Absolute against the current directory in its own case, so that entries
// made relative to another directory keep their letters; a prefixed drive
// path reads like the plain one.
TEST(PathHelpers, AbsoluteNormalPath) {
  TempDir temp;
  const std::wstring work = temp / L"Work";
  MakeDirectory(work);
  ScopedCurrentDirectory cwd(work);
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"Bin\\App.exe", work + L"\\Bin\\App.exe"},
      {L"./Bin/App.exe.runfiles/ws/Lib/a.jar", work + L"\\Bin\\App.exe.runfiles\\ws\\Lib\\a.jar"},
      {L"..\\Up", temp.path() + L"\\Up"},
      {L"C:\\A\\..\\B", L"C:\\B"},
      {L"\\\\?\\Z:\\Dir/Sub\\.\\x", L"Z:\\Dir\\Sub\\x"},
      {L"\\??\\Y:\\", L"Y:\\"},
      {L"\\\\?\\UNC\\srv\\Share\\x", L"\\\\?\\UNC\\srv\\Share\\x"},
      // Not a drive behind the prefix: kept, never read as relative.
      {L"\\\\?\\Volume{1234}\\x", L"\\\\?\\Volume{1234}\\x"},
  };
  for (const auto& [path, expected] : cases) {
    std::wstring result;
    std::string error;
    EXPECT_TRUE(launcher::AbsoluteNormalPath(path, &result, &error)) << Utf8(path) << error;
    EXPECT_EQ(Utf8(result), Utf8(expected)) << Utf8(path);
  }
  std::wstring result;
  std::string error;
  // With the prefix taken off only Z: is left, a drive without a root, which is refused for the
  // same reason as C:foo. The reason comes back in error.
  EXPECT_FALSE(launcher::AbsoluteNormalPath(L"\\\\?\\Z:", &result, &error));
  EXPECT_EQ(error, "working-directory relative paths are unsupported");
}

// Anchored at both ends, because a death test otherwise accepts a match anywhere in the output.
// The message goes in unescaped, so a backslash or a bracket in it would be read as part of the
// pattern.
std::string ExactLauncherErrorPattern(const std::string& message) {
  return "^LAUNCHER ERROR: " + message + "\r?\n$";
}

TEST(PathHelpersDeathTest, AbsoluteWindowsPathOrExitEndsOnRefusedPath) {
  const std::vector<std::pair<std::wstring, std::string>> cases = {
      {L"/c/tmp/x", "Unix-style paths are unsupported"},
      {L"C:foo", "working-directory relative paths are unsupported"},
      {L"//server/share", "network paths are unsupported"},
  };
  for (const auto& [path, reason] : cases) {
    EXPECT_EXIT(AbsoluteWindowsPathOrExit(path.c_str()), ::testing::ExitedWithCode(1),
                ExactLauncherErrorPattern("Couldn't convert " + Utf8(path) +
                                          " to absolute Windows path: " + reason));
  }
}

// A path that cannot be converted ends the process even in the two existence tests; they do not
// answer false for it.
TEST(PathHelpersDeathTest, FileOperationsEndOnUnixStylePath) {
  const std::string pattern = ExactLauncherErrorPattern(
      "Couldn't convert /c/x to absolute Windows path: Unix-style paths are unsupported");
  EXPECT_EXIT(IsExistingFileOrExit(L"/c/x"), ::testing::ExitedWithCode(1), pattern);
  EXPECT_EXIT(IsExistingDirectoryOrExit(L"/c/x"), ::testing::ExitedWithCode(1), pattern);
  EXPECT_EXIT(DeleteFileAtPathOrExit(L"/c/x"), ::testing::ExitedWithCode(1), pattern);
  EXPECT_EXIT(RemoveEmptyDirectoryOrExit(L"/c/x"), ::testing::ExitedWithCode(1), pattern);
}

// What the file operations hand to the Windows calls: each call is recorded
// and answered with a fixed result.
struct RecordedCalls {
  std::vector<std::wstring> paths;
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  BOOL success = FALSE;
};
// Global because the replacements are plain function pointers and have no object to write to.
RecordedCalls recorded;

DWORD WINAPI RecordGetFileAttributes(LPCWSTR path) {
  recorded.paths.push_back(path);
  return recorded.attributes;
}
BOOL WINAPI RecordRemoveDirectory(LPCWSTR path) {
  recorded.paths.push_back(path);
  return recorded.success;
}
BOOL WINAPI RecordDeleteFile(LPCWSTR path) {
  recorded.paths.push_back(path);
  return recorded.success;
}

class RecordingFileSystem {
 public:
  // Starts from the system's table, so that calls other than these three still work, and keeps the
  // table it displaced for the destructor. The recorder is cleared last, which drops what an
  // earlier test left.
  RecordingFileSystem() : calls_(native::SystemFileSystem()) {
    calls_.GetFileAttributesW = RecordGetFileAttributes;
    calls_.RemoveDirectoryW = RecordRemoveDirectory;
    calls_.DeleteFileW = RecordDeleteFile;
    previous_ = &native::ReplaceFileSystemForTesting(calls_);
    recorded = RecordedCalls();
  }
  // Puts the earlier table back even when an assertion leaves the test early; otherwise later
  // tests would get recorded answers instead of those of the disk.
  ~RecordingFileSystem() { native::ReplaceFileSystemForTesting(*previous_); }

 private:
  native::FileSystemCalls calls_;
  const native::FileSystemCalls* previous_;
};

// The four operations must leave four equal entries: each makes a single call, with no look at the
// path beforehand, and the empty path is still handed on.
TEST(PathHelpers, FileOperationsMakeOneCallWithTheConvertedPath) {
  RecordingFileSystem file_system;
  const std::vector<std::pair<std::wstring, std::wstring>> paths = {
      {L"C:/a/./b/../c", L"\\\\?\\C:\\a\\c"},
      {L"nul", L"NUL"},
      {L"", L""},
  };
  // The results of removing and deleting follow success alone, whatever the attributes say: in the
  // second row even DeleteFile on a directory counts as done. A file is anything that exists
  // without the directory attribute, so the reparse point in the last row is one.
  struct Answer {
    DWORD attributes;
    BOOL success;
    bool is_directory, is_file, removed, deleted;
  };
  const std::vector<Answer> answers = {
      {INVALID_FILE_ATTRIBUTES, FALSE, false, false, false, false},
      {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, TRUE, true, false, true, true},
      {FILE_ATTRIBUTE_NORMAL, TRUE, false, true, true, true},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, FALSE, false, true, false,
       false},
  };
  for (const auto& [path, converted] : paths) {
    for (const Answer& answer : answers) {
      SCOPED_TRACE(Utf8(path) + " answered " + std::to_string(answer.attributes));
      recorded = RecordedCalls();
      recorded.attributes = answer.attributes;
      recorded.success = answer.success;
      EXPECT_EQ(IsExistingDirectoryOrExit(path.c_str()), answer.is_directory);
      EXPECT_EQ(IsExistingFileOrExit(path.c_str()), answer.is_file);
      EXPECT_EQ(RemoveEmptyDirectoryOrExit(path.c_str()), answer.removed);
      EXPECT_EQ(DeleteFileAtPathOrExit(path.c_str()), answer.deleted);
      EXPECT_EQ(recorded.paths,
                std::vector<std::wstring>(4, converted));
    }
  }
}

// A scratch tree on disk: a file, an empty directory and a directory with
// an entry in it.
class PathHelpersOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(temp_ / L"f.txt", "x");
    MakeDirectory(temp_ / L"d");
    MakeDirectory(temp_ / L"d\\e");
  }
  std::wstring At(const std::wstring& relative) const { return temp_ / relative; }
  const std::wstring& Root() const { return temp_.path(); }

 private:
  TempDir temp_;
};

TEST_F(PathHelpersOnDisk, ExistenceTests) {
  struct Case {
    std::wstring path;
    bool is_directory, is_file;
  };
  const std::vector<Case> cases = {
      {At(L"f.txt"), false, true},
      {At(L"d"), true, false},
      {At(L"d\\e"), true, false},
      {WithForwardSlashes(At(L"f.txt")), false, true},
      {WithForwardSlashes(At(L"d/e")), true, false},
      {At(L"d\\e\\..\\..\\f.txt"), false, true},
      {At(L".\\d\\.\\e\\."), true, false},
      {At(L"f.txt\\"), false, true},
      {At(L"missing"), false, false},
      {At(L"missing\\..\\d"), true, false},
      {L"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsExistingDirectoryOrExit(c.path.c_str()), c.is_directory) << Utf8(c.path);
    EXPECT_EQ(IsExistingFileOrExit(c.path.c_str()), c.is_file) << Utf8(c.path);
  }
  // Relative paths are taken against the current directory.
  ScopedCurrentDirectory cwd(Root());
  EXPECT_TRUE(IsExistingFileOrExit(L"f.txt"));
  EXPECT_TRUE(IsExistingFileOrExit(L"d/../f.txt"));
  EXPECT_TRUE(IsExistingDirectoryOrExit(L".\\d\\e"));
  EXPECT_FALSE(IsExistingFileOrExit(L"d"));
}

// From a current directory on a network share, relative and rooted paths
// are tested where they lie on that share.
TEST(PathHelpersOnAShare, ExistenceTestsFromTheShare) {
  const ShareDir share;
  if (share.path().empty()) GTEST_SKIP() << "no network share to stand on";
  MakeDirectory(share / L"d\\e");
  WriteFileBytes(share / L"f.txt", "x");
  ScopedCurrentDirectory cwd(share / L"d");
  EXPECT_TRUE(IsExistingFileOrExit(L"..\\f.txt"));
  // A rooted path taken from a share starts at the share itself, not at a drive, so \f.txt is the
  // file beside d.
  EXPECT_TRUE(IsExistingFileOrExit(L"\\f.txt"));
  EXPECT_TRUE(IsExistingFileOrExit(L"e/../../f.txt"));
  EXPECT_TRUE(IsExistingDirectoryOrExit(L"e"));
  EXPECT_TRUE(IsExistingDirectoryOrExit(L"\\d\\e"));
  EXPECT_FALSE(IsExistingFileOrExit(L"f.txt"));
}

TEST_F(PathHelpersOnDisk, DeleteFileAtPathOrExit) {
  EXPECT_FALSE(DeleteFileAtPathOrExit(At(L"d").c_str()));
  EXPECT_TRUE(IsExistingDirectoryOrExit(At(L"d").c_str()));

  EXPECT_FALSE(DeleteFileAtPathOrExit(At(L"missing").c_str()));
  // The last error of the Windows call must still be there for the caller, so nothing that runs
  // after that call may change it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  EXPECT_TRUE(DeleteFileAtPathOrExit(WithForwardSlashes(At(L"d\\..\\f.txt")).c_str()));
  EXPECT_FALSE(IsExistingFileOrExit(At(L"f.txt").c_str()));
}

// The order matters: d is refused while e is in it, then e goes, then d, and a second removal of d
// fails because it is gone.
TEST_F(PathHelpersOnDisk, RemoveEmptyDirectoryOrExit) {
  EXPECT_FALSE(RemoveEmptyDirectoryOrExit(At(L"d").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(IsExistingDirectoryOrExit(At(L"d").c_str()));

  EXPECT_FALSE(RemoveEmptyDirectoryOrExit(At(L"f.txt").c_str()));
  EXPECT_TRUE(IsExistingFileOrExit(At(L"f.txt").c_str()));

  EXPECT_TRUE(RemoveEmptyDirectoryOrExit(At(L"d/./e").c_str()));
  EXPECT_FALSE(IsExistingDirectoryOrExit(At(L"d\\e").c_str()));
  EXPECT_TRUE(RemoveEmptyDirectoryOrExit(At(L"d").c_str()));
  EXPECT_FALSE(RemoveEmptyDirectoryOrExit(At(L"d").c_str()));
}

TEST_F(PathHelpersOnDisk, PathsLongerThanMaxPath) {
  // Made with the "\\?\" form, which is the only way past MAX_PATH.
  std::vector<std::wstring> levels;
  std::wstring directory = Root();
  // Each level adds 62 characters: a backslash, 60 letters and one digit. From a root of 40
  // characters, five levels give 350. A single name has 61 characters, well below the 255 that
  // NTFS allows, so only the whole path is too long.
  while (directory.size() <= 300) {
    directory += L"\\" + std::wstring(60, L'n') + std::to_wstring(levels.size());
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + directory).c_str(), nullptr))
        << GetLastError();
    levels.push_back(directory);
  }
  const std::wstring file = directory + L"\\long.txt";
  ASSERT_GT(file.size(), static_cast<size_t>(MAX_PATH));
  {
    HANDLE handle = CreateFileW((L"\\\\?\\" + file).c_str(), GENERIC_WRITE, 0,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // The file was opened without sharing, so while this handle is open the deletion below would
    // fail.
    CloseHandle(handle);
  }

  // No prefix is given here: the function has to add it, and for the next line it has to turn the
  // slashes too, since Windows does not do so behind \\?\.
  EXPECT_TRUE(IsExistingFileOrExit(file.c_str()));
  EXPECT_TRUE(IsExistingFileOrExit(WithForwardSlashes(file).c_str()));
  EXPECT_FALSE(IsExistingDirectoryOrExit(file.c_str()));
  EXPECT_TRUE(IsExistingDirectoryOrExit((directory + L"\\.\\..\\" +
                                   launcher::ExtractBasename(directory)).c_str()));
  EXPECT_TRUE(DeleteFileAtPathOrExit(file.c_str()));
  EXPECT_FALSE(IsExistingFileOrExit(file.c_str()));
  // Deepest first, since only an empty directory can be removed.
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    EXPECT_TRUE(RemoveEmptyDirectoryOrExit(level->c_str())) << Utf8(*level);
  }
  EXPECT_FALSE(IsExistingDirectoryOrExit(levels.front().c_str()));
}

}  // namespace
}  // namespace korvat::test
