/*
 * Pins down how Windows path text is classified, normalised, converted and split, mostly through
 * tables of input and expected output that each test walks in a loop. The classifying and
 * normalising tests depend on the text alone, while the conversion tests first enter a known
 * directory, because rooted and relative paths are completed from the process's current directory.
 * Refusals are checked as closely as successes: the error text must match in full, and where the
 * output string is preset it must come back unchanged. Tests that need a network share or Wine
 * skip themselves when the machine offers none.
 */
#include "util/path_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "test/harness/current_directory.h"
#include "test/harness/harness.h"
#include "util/file_windows.h"

namespace korvat::test {
namespace {

using tessel_util::AsExtendedLengthWindowsPath;
using tessel_util::AsWindowsPath;

// These three texts are compared whole with the error a conversion returns, so any rewording there
// has to be repeated here.
constexpr char kNetwork[] = "network paths are unsupported";
constexpr char kDriveRelative[] = "working-directory relative paths are unsupported";
constexpr char kUnixStyle[] = "Unix-style paths are unsupported";

// Works on its own copy, one wchar_t at a time, so the length never changes. It builds expected
// values for paths completed from the current directory, which is reported in lowercase.
std::wstring Lowercase(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// A current directory on drive C: with capitals in its last segment, as
// "D:\Work" stands in the examples.
class WorkDirectory {
 public:
  WorkDirectory() : work_(MakeWork(temp_)), cwd_(work_) {}
  const std::wstring& path() const { return work_; }

 private:
  // Static because it runs while the object is still being built: it may use only the TempDir it
  // is handed, not work_ or cwd_.
  static std::wstring MakeWork(const TempDir& temp) {
    const std::wstring work = temp / L"Work";
    MakeDirectory(work);
    return work;
  }
  // The order of these members matters. They are initialised from top to bottom, so the directory
  // exists before cwd_ enters it, and destroyed from bottom to top, so cwd_ is gone before temp_
  // is.
  TempDir temp_;
  std::wstring work_;
  ScopedCurrentDirectory cwd_;
};

TEST(PathWindows, HasNamespacePrefix) {
  const std::vector<std::pair<const wchar_t*, bool>> cases = {
      {L"\\\\?\\C:\\x", true}, {L"\\\\.\\pipe", true}, {L"\\??\\C:\\x", true},
      {L"\\\\?\\", true},      {L"\\\\?", false},      {L"\\\\", false},
      {L"", false},            {L"//?/C:/x", false},   {L"\\?\\\\x", false},
      {L"\\\\x\\", false},     {L"\\\?\?/x", false},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(tessel_util::HasNamespacePrefix(path), expected) << Utf8(path);
  }
}

TEST(PathWindows, StartsWithDriveLetter) {
  // A letter and a colon at the very start are enough, whatever follows, so the drive-relative
  // c:foo counts too.
  const std::vector<std::pair<const wchar_t*, bool>> cases = {
      {L"C:", true}, {L"z:\\x", true}, {L"c:foo", true}, {L"1:", false},
      {L":", false}, {L"C", false},    {L"", false},      {L"\\C:", false},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(tessel_util::StartsWithDriveLetter(path), expected) << Utf8(path);
  }
}

TEST(PathWindows, IsNullDevicePath) {
  // The whole text has to match: NUL in any mix of case, /dev/null only in lowercase. A null
  // pointer is a valid argument and answers false.
  const std::vector<std::pair<const wchar_t*, bool>> cases = {
      {L"/dev/null", true},    {L"NUL", true},       {L"nul", true},
      {L"NuL", true},          {L"NUL:", false},     {L"nul.txt", false},
      {L"/dev/null/x", false}, {L"/DEV/NULL", false}, {L"NU", false},
      {L"", false},            {nullptr, false},
  };
  for (const auto& [path, expected] : cases) {
    // The nullptr row also reaches this message, so the pointer is tested before Utf8 would read
    // it.
    EXPECT_EQ(tessel_util::IsNullDevicePath(path), expected)
        << (path ? Utf8(path) : "nullptr");
  }
}

TEST(PathWindows, IsAbsoluteAndIsRoot) {
  struct Case {
    const wchar_t* path;
    bool absolute;
    bool root;
  };
  // The two answers part where a path is fixed but not a root. \\?\C: is absolute through its
  // prefix, yet no root without a separator after the colon; plain C: is neither, as it depends on
  // that drive's current directory.
  const std::vector<Case> cases = {
      {L"\\", true, true},           {L"/", true, true},
      {L"C:\\", true, true},         {L"c:/", true, true},
      {L"\\\\?\\C:\\", true, true},  {L"\\??\\d:/", true, true},
      {L"\\\\.\\C:\\", true, true},  {L"C:\\foo", true, false},
      {L"\\foo", true, false},       {L"\\\\server\\share", true, false},
      {L"\\\\?\\C:\\x", true, false}, {L"\\\\?\\C:", true, false},
      {L"C:", false, false},         {L"C:foo", false, false},
      {L"foo\\bar", false, false},   {L"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tessel_util::IsAbsoluteWindowsPath(c.path), c.absolute) << Utf8(c.path);
    EXPECT_EQ(tessel_util::IsRootWindowsPath(c.path), c.root) << Utf8(c.path);
  }
}

TEST(PathWindows, NormalizeWindowsPath) {
  // Only segments that are exactly "." or ".." are resolved, so .b, ..c and ... stay. In a\..\..\b
  // the first ".." removes a, the second finds nothing left and is dropped, leaving b. A leading
  // separator without a drive is dropped too, making \a\B relative. The inputs are std::wstring so
  // that the last row can carry an embedded null: of its 7 characters only the four before the
  // null, C:\a, count.
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"C:\\a\\..\\b", L"C:\\b"},
      {L"c:\\..", L"c:\\"},
      {L"c:\\", L"c:\\"},
      {L"c:", L"c:\\"},
      {L"C:\\\\\\", L"C:\\"},
      {L"C:/a//b/./c/", L"C:\\a\\b\\c"},
      {L"\\\\?\\C:\\a\\b", L"C:\\a\\b"},
      {L"\\??\\C:\\a\\b", L"C:\\a\\b"},
      {L"\\\\?\\C:\\x/../y", L"C:\\y"},
      {L"a\\..\\..\\b", L"b"},
      {L"..\\foo", L"foo"},
      {L".", L""},
      {L"a\\..", L""},
      {L"a\\b\\", L"a\\b"},
      {L"", L""},
      {L"\\a\\B", L"a\\B"},
      {L"C:\\a\\.b\\..c\\...", L"C:\\a\\.b\\..c\\..."},
      {std::wstring(L"C:\\a\0\\b", 7), L"C:\\a"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(Utf8(tessel_util::NormalizeWindowsPath(path)), Utf8(expected))
        << Utf8(path);
  }
}

TEST(PathWindowsDeathTest, NormalizeOfUnixStylePathIsFatal) {
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run. Both the
  // exit code and the text on stderr must match; the pattern takes the line end with or without a
  // carriage return.
  EXPECT_EXIT(tessel_util::NormalizeWindowsPath(L"/usr/bin"),
              ::testing::ExitedWithCode(36),
              "^FATAL: NormalizeWindowsPath\\(/usr/bin\\): expected a Windows path\r?\n$");
}

struct Conversion {
  std::wstring path;
  std::wstring result;  // when error is empty
  // Empty means that the conversion must succeed, so an empty result beside an empty error is a
  // real expectation, as for the empty path.
  std::string error;
};

TEST(PathWindows, AsWindowsPath) {
  // Supplies the drive for rooted paths: \foo\bar becomes c:\foo\bar with a lowercase letter,
  // while C:/foo keeps the capital it was typed with.
  WorkDirectory cwd;
  // Two leading separators of either kind mean a network path unless they begin a namespace
  // prefix, which passes through verbatim, ".." and slashes included. A single leading slash is
  // refused as Unix-style, except in /dev/null, but a single backslash is accepted as rooted. NUL:
  // and nul.txt are ordinary relative paths here.
  const std::vector<Conversion> cases = {
      {L"", L"", ""},
      {L"/dev/null", L"NUL", ""},
      {L"nul", L"NUL", ""},
      {L"NuL", L"NUL", ""},
      {L"\\\\?\\C:\\x/y", L"\\\\?\\C:\\x/y", ""},
      {L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b", ""},
      {L"\\\\server\\share", L"", kNetwork},
      {L"//server/share", L"", kNetwork},
      {L"\\/x", L"", kNetwork},
      {L"\\\\", L"", kNetwork},
      {L"C:", L"", kDriveRelative},
      {L"C:foo", L"", kDriveRelative},
      {L"/", L"", kUnixStyle},
      {L"/usr/bin", L"", kUnixStyle},
      {L"/c/foo", L"", kUnixStyle},
      {L"\\", L"c:\\", ""},
      {L"\\foo\\bar", L"c:\\foo\\bar", ""},
      {L"C:/foo//bar/./baz/", L"C:\\foo\\bar\\baz", ""},
      {L"foo/bar", L"foo\\bar", ""},
      {L"NUL:", L"NUL:", ""},
      {L"nul.txt", L"nul.txt", ""},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    // A marker value: a refused conversion must leave the caller's string as it was, neither
    // cleared nor half written.
    std::wstring result = L"untouched";
    std::string error;
    const bool ok = AsWindowsPath(c.path, &result, &error);
    EXPECT_EQ(ok, c.error.empty());
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Utf8(result), Utf8(c.error.empty() ? c.result : L"untouched"));
    // The error text is optional.
    std::wstring unused;
    EXPECT_EQ(AsWindowsPath(c.path, &unused), ok);
  }
}

// A conversion keeps the kind of the path it was given, and its result
// converts to itself: a relative path whose "." and ".." segments leave a
// drive or the null device's name in front has no relative form and is
// refused, by both conversions alike.
TEST(PathWindows, ConversionKeepsThePathsKind) {
  WorkDirectory cwd;
  const std::string to_drive_or_null = "relative path names a drive/NUL";
  const std::vector<Conversion> cases = {
      {L"a\\..\\c:x", L"", to_drive_or_null},
      {L"a\\..\\c:", L"", to_drive_or_null},
      {L"x\\..\\C:\\Windows", L"", to_drive_or_null},
      {L"..\\C:\\x", L"", to_drive_or_null},
      {L"./d:/x", L"", to_drive_or_null},
      {L"nUL\\", L"", to_drive_or_null},
      {L"a\\..\\nul", L"", to_drive_or_null},
      {L".\\NUL\\.", L"", to_drive_or_null},
      // A drive or a device name further in stays a segment of the path.
      {L"a\\c:x", L"a\\c:x", ""},
      {L"a\\c:\\..\\x", L"a\\c:\\x", ""},
      {L"nul\\x", L"nul\\x", ""},
      {L"nul.txt\\", L"nul.txt", ""},
      {L"C:\\a\\..\\d:\\x", L"C:\\d:\\x", ""},
      {L"\\a\\..\\c:x", L"c:\\c:x", ""},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    std::wstring result = L"untouched";
    std::string error;
    EXPECT_EQ(AsWindowsPath(c.path, &result, &error), c.error.empty());
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Utf8(result), Utf8(c.error.empty() ? c.result : L"untouched"));
    if (c.error.empty()) {
      // Converting the result once more must change nothing, so callers may pass on a path that
      // was already converted.
      std::wstring again;
      EXPECT_TRUE(AsWindowsPath(result, &again));
      EXPECT_EQ(Utf8(again), Utf8(result));
    } else {
      std::string extended_error;
      EXPECT_FALSE(AsExtendedLengthWindowsPath(c.path, &result, &extended_error));
      EXPECT_EQ(extended_error, c.error);
    }
  }
}

TEST(PathWindows, AsExtendedLengthWindowsPath) {
  WorkDirectory cwd;
  // The current directory is joined in lowercase, so expected values need it that way. Segments
  // from the caller keep their case: Foo/Bar ends in \Foo\Bar below a lowercase work.
  const std::wstring work = Lowercase(cwd.path());
  // The parent directory without its trailing separator, as c:\t for c:\t\work; the rows add their
  // own.
  const std::wstring above = work.substr(0, work.find_last_of(L'\\'));
  const std::vector<Conversion> cases = {
      {L"", L"", ""},
      {L"/dev/null", L"NUL", ""},
      {L"nUl", L"NUL", ""},
      {L"C:\\a\\..\\b", L"\\\\?\\C:\\b", ""},
      {L"foo\\bar", L"\\\\?\\" + work + L"\\foo\\bar", ""},
      {L"Foo/Bar", L"\\\\?\\" + work + L"\\Foo\\Bar", ""},
      {L"\\x", L"\\\\?\\c:\\x", ""},
      {L"\\\\?\\C:\\x", L"\\\\?\\C:\\x", ""},
      {L"\\\\.\\C:\\x", L"\\\\.\\C:\\x", ""},
      {L"C:foo", L"", kDriveRelative},
      {L"//server/share", L"", kNetwork},
      {L"/c/x", L"", kUnixStyle},
      // Joined first, then resolved: ".." climbs from the current
      // directory, and no further than its drive.
      {L"..\\py\\python.exe", L"\\\\?\\" + above + L"\\py\\python.exe", ""},
      {L"../Work/./x", L"\\\\?\\" + above + L"\\Work\\x", ""},
      {L"a\\..\\..\\b", L"\\\\?\\" + above + L"\\b", ""},
      {L".", L"\\\\?\\" + work, ""},
      {L"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\x", L"\\\\?\\c:\\x", ""},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    // The conversion is called once with a std::wstring and once with a plain wchar_t pointer, and
    // both must agree on result, error and untouched output.
    std::wstring from_string = L"untouched";
    std::wstring from_text = L"untouched";
    std::string string_error;
    std::string text_error;
    EXPECT_EQ(AsExtendedLengthWindowsPath(c.path, &from_string, &string_error),
              c.error.empty());
    EXPECT_EQ(AsExtendedLengthWindowsPath(c.path.c_str(), &from_text, &text_error),
              c.error.empty());
    const std::wstring expected = c.error.empty() ? c.result : L"untouched";
    EXPECT_EQ(Utf8(from_string), Utf8(expected));
    EXPECT_EQ(Utf8(from_text), Utf8(expected));
    EXPECT_EQ(string_error, c.error);
    EXPECT_EQ(text_error, c.error);
  }
}

TEST(PathWindows, ExtendedLengthPathAtDriveRootHasNoDoubledSeparator) {
  // A drive root is the one directory on a drive whose path already ends in a separator, so a
  // plain join would give c:\\foo. Windows does not collapse doubled separators behind \\?\, which
  // makes the extra one matter.
  ScopedCurrentDirectory cwd(L"C:\\");
  std::wstring result;
  ASSERT_TRUE(AsExtendedLengthWindowsPath(L"foo", &result));
  EXPECT_EQ(Utf8(result), "\\\\?\\c:\\foo");
}

// With the current directory on a network share, rooted and relative paths
// land on that share in the "\\?\UNC\server\share" form, the only one
// that a share can take here; ".." stops at the share.
TEST(PathWindows, PathsOnTheShareOfTheCurrentDirectory) {
  const ShareDir share;
  if (share.path().empty()) GTEST_SKIP() << "no network share to stand on";
  MakeDirectory(share / L"Work");
  ScopedCurrentDirectory cwd(share / L"Work");
  // Dropping the first of the two leading backslashes turns \\server\share into \server\share,
  // which then follows \\?\UNC directly. The expectations treat this path as the top of the share,
  // above which ".." cannot climb.
  const std::wstring root = L"\\\\?\\UNC" + Lowercase(share.path().substr(1));
  // Standing on a share does not make a spelled-out network path acceptable: \\server\share is
  // still refused.
  const std::vector<Conversion> windows_cases = {
      {L"\\", root + L"\\", ""},
      {L"\\foo\\bar", root + L"\\foo\\bar", ""},
      {L"\\a\\..\\..\\b", root + L"\\b", ""},
      {L"foo/bar", L"foo\\bar", ""},
      {L"C:\\x", L"C:\\x", ""},
      {L"\\\\server\\share", L"", kNetwork},
  };
  for (const Conversion& c : windows_cases) {
    SCOPED_TRACE(Utf8(c.path));
    // Starts empty here, so the refused row, whose expected result is empty, again checks that
    // nothing was written.
    std::wstring result;
    std::string error;
    EXPECT_EQ(AsWindowsPath(c.path, &result, &error), c.error.empty());
    EXPECT_EQ(Utf8(result), Utf8(c.result));
    EXPECT_EQ(error, c.error);
  }
  // The work segment is lowercase because it comes from the current directory. One ".." already
  // reaches the share, so three give the same path.
  const std::vector<Conversion> extended_cases = {
      {L"foo\\bar", root + L"\\work\\foo\\bar", ""},
      {L".", root + L"\\work", ""},
      {L"..\\x", root + L"\\x", ""},
      {L"..\\..\\..\\x", root + L"\\x", ""},
      {L"\\x", root + L"\\x", ""},
      {L"C:\\a\\..\\b", L"\\\\?\\C:\\b", ""},
  };
  for (const Conversion& c : extended_cases) {
    SCOPED_TRACE(Utf8(c.path));
    std::wstring result;
    std::string error;
    EXPECT_EQ(AsExtendedLengthWindowsPath(c.path, &result, &error), c.error.empty());
    EXPECT_EQ(Utf8(result), Utf8(c.result));
    EXPECT_EQ(error, c.error);
  }
}

// Under Wine a directory outside every drive can be current, and is then
// reported as "unix\tmp": a rooted or relative path has no drive or share to
// stand on there and is refused, other paths are not.
TEST(PathWindows, RefusesPathsThatNeedARootTheCurrentDirectoryLacks) {
  // With no buffer the call returns the size needed, terminator included, so 0 means that the
  // variable is not set.
  if (GetEnvironmentVariableW(L"WINEPREFIX", nullptr, 0) == 0) {
    GTEST_SKIP() << "not under Wine";
  }
  ScopedCurrentDirectory cwd(L"\\\\?\\unix\\tmp");
  // Entering the directory is not enough: the refusals below are expected only if it is reported
  // without a drive or share.
  if (tessel_util::LowercaseCurrentDirectoryW() != L"unix\\tmp") {
    GTEST_SKIP() << "no current directory without a root here";
  }
  const std::string no_root = "the current directory is on no drive or network share";
  std::wstring result = L"untouched";
  std::string error;
  EXPECT_FALSE(AsWindowsPath(L"\\foo", &result, &error));
  EXPECT_EQ(error, no_root);
  // Cleared so that the next comparison cannot pass on the text left by the first refusal.
  error.clear();
  EXPECT_FALSE(AsExtendedLengthWindowsPath(L"foo", &result, &error));
  EXPECT_EQ(error, no_root);
  EXPECT_EQ(Utf8(result), "untouched");
  // A relative path stays relative in this conversion and needs no root, whereas the
  // extended-length form above had to join it to the current directory.
  EXPECT_TRUE(AsWindowsPath(L"foo", &result));
  EXPECT_EQ(Utf8(result), "foo");
  EXPECT_TRUE(AsExtendedLengthWindowsPath(L"C:\\x", &result));
  EXPECT_EQ(Utf8(result), "\\\\?\\C:\\x");
}

TEST(PathWindows, CurrentDriveLetter) {
  TempDir temp;
  // The rows rely on the temporary directory being on C: and on a drive Z: that has a tmp
  // directory.
  const std::vector<std::pair<std::wstring, char>> cases = {
      {temp.path(), 'c'}, {L"Z:\\", 'z'}, {L"Z:\\tmp", 'z'}};
  for (const auto& [directory, expected] : cases) {
    ScopedCurrentDirectory cwd(directory);
    EXPECT_EQ(tessel_util::CurrentDriveLetter(), expected) << Utf8(directory);
    std::wstring root;
    // A lone backslash must resolve to the same drive that CurrentDriveLetter reports, which ties
    // the two functions together.
    ASSERT_TRUE(AsWindowsPath(L"\\", &root));
    EXPECT_EQ(root, std::wstring(1, static_cast<wchar_t>(expected)) + L":\\");
  }
}

TEST(PathWindows, LowercaseCurrentDirectoryHasNoCapitals) {
  WorkDirectory cwd;
  const std::wstring lowered = tessel_util::LowercaseCurrentDirectoryW();
  EXPECT_EQ(Utf8(lowered), Utf8(Lowercase(cwd.path())));
  // Checks the ASCII letters without relying on towlower, which the expected value above went
  // through. The W of Work ensures that there was a capital to lower.
  EXPECT_EQ(lowered.find_first_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::wstring::npos);
}

TEST(PathWindows, SplitWindowsPath) {
  struct Case {
    std::wstring path, parent, last;
  };
  const std::vector<Case> cases = {
      {L"C:\\foo\\bar", L"C:\\foo", L"bar"},
      {L"C:\\foo", L"C:\\", L"foo"},
      {L"C:\\", L"C:\\", L""},
      {L"C:/", L"C:/", L""},
      {L"\\\\?\\C:\\foo", L"\\\\?\\C:\\", L"foo"},
      {L"\\foo", L"\\", L"foo"},
      {L"/", L"/", L""},
      {L"foo", L"", L"foo"},
      {L"foo\\", L"foo", L""},
      {L"C:\\foo\\", L"C:\\foo", L""},
      {L"a/b\\c", L"a/b", L"c"},
      {L"abc\\d", L"abc", L"d"},
      {L"C:", L"", L"C:"},
      {L"", L"", L""},
  };
  for (const Case& c : cases) {
    const auto [parent, last] = tessel_util::SplitWindowsPath(c.path);
    EXPECT_EQ(Utf8(parent), Utf8(c.parent)) << Utf8(c.path);
    EXPECT_EQ(Utf8(last), Utf8(c.last)) << Utf8(c.path);
  }
}

}  // namespace
}  // namespace korvat::test
