// The launch info at the end of a launcher copy: the launcher's own reading
// and choice of launcher, run end to end on stamped copies of the real
// launcher.exe, and the parsed tables, checked in process.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "launcher/launch_info.h"
#include "launch_info_format/launch_info_block.h"
#include "test/harness/harness.h"
#include "test/harness/pe_image.h"
#include "test/harness/stderr_capture.h"
#include "util/scoped_handle.h"

namespace korvat::test {
namespace {

using namespace std::string_literals;
using launcher::LaunchInfoTable;

std::string LauncherError(const std::string& message) {
  return "LAUNCHER ERROR: " + message + "\r\n";
}

std::string ParseFailure(const std::string& reason) {
  return LauncherError(reason) + LauncherError("Failed to parse launch info.");
}

const std::string kUnknownType =
    LauncherError("Unknown binary type, cannot launch anything.");
const std::string kNoBinaryType =
    LauncherError("Cannot find key \"binary_type\" from launch data.");

std::string LengthField(int64_t length) {
  return launch_info_format::EncodeLengthField(length);
}

RunOptions StartedAs(const std::wstring& argv0, const std::wstring& cwd = L"") {
  RunOptions options;
  options.argv0 = argv0;
  options.cwd = cwd;
  return options;
}

std::string ReplacePath(std::string text, const std::string& path) {
  const std::string placeholder = "{path}";
  const size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), path);
  return text;
}

// A block stamped onto a copy of the launcher, and all the launcher writes
// to standard error for it. The values given to "binary_type" name no
// launcher kind, so a block that parses ends in the unknown-type message
// before anything else is looked at.
struct BlockCase {
  const char* name;
  std::string block;
  std::string err;
  friend void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class LaunchInfoBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(LaunchInfoBlockTest, LauncherReportsExactly) {
  TempDir dir;
  const std::wstring tool = dir / L"tool.exe";
  StampLauncherWithBlock(tool, GetParam().block);
  const RunResult run = RunProgram(tool, {});
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_EQ(run.err, GetParam().err);
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, LaunchInfoBlockTest,
    ::testing::Values(
        BlockCase{"EntriesEndingInNul",
                  "binary_type=Foo\0workspace_name=main\0"s, kUnknownType},
        BlockCase{"NoFinalNul", "binary_type=Foo\0workspace_name=main"s,
                  kUnknownType},
        BlockCase{"NulsBeforeAndBetween",
                  "\0\0\0binary_type=Foo\0\0workspace_name=main\0"s,
                  kUnknownType},
        BlockCase{"TrailingNulRun", "binary_type=Foo\0\0\0\0"s, kUnknownType},
        BlockCase{"NulsOnly", "\0\0\0"s, kNoBinaryType},
        BlockCase{"NoBinaryType", "workspace_name=main\0"s, kNoBinaryType},
        BlockCase{"KeyInOtherCase", "Binary_Type=Foo\0"s, kNoBinaryType},
        BlockCase{"KeyWithLeadingBlank", " binary_type=Foo\0"s, kNoBinaryType},
        BlockCase{"KeyWithTrailingCrLf", "binary_type\r\n=Foo\0"s,
                  kNoBinaryType},
        BlockCase{"TypeInLowerCase", "binary_type=python\0"s, kUnknownType},
        BlockCase{"TypeWithLeadingBlank", "binary_type= Python\0"s,
                  kUnknownType},
        BlockCase{"TypeWithTrailingCrLf", "binary_type=Python\r\n\0"s,
                  kUnknownType},
        BlockCase{"TypeEmpty", "binary_type=\0"s, kUnknownType},
        BlockCase{"EmptyKey", "=x\0"s,
                  ParseFailure("Key is empty string in line: =x")},
        BlockCase{"EqualSignOnly", "=\0"s,
                  ParseFailure("Key is empty string in line: =")},
        BlockCase{"NoEqualSign", "novalue\0"s,
                  ParseFailure("Cannot find equal symbol in line: novalue")},
        BlockCase{"DuplicateKey", "a=1\0binary_type=Foo\0a=1\0"s,
                  ParseFailure("Duplicated launch info key: a")},
        // The entry or key is shown as it stands: as its text when it is
        // UTF-8, whether or not the block says its values are, else each
        // byte as the character of the same value.
        BlockCase{
            "NoEqualSignNonAscii", "caf\xE9\0"s,
            ParseFailure("Cannot find equal symbol in line: caf\xC3\xA9")},
        BlockCase{
            "NoEqualSignUtf8", "caf\xC3\xA9\0"s,
            ParseFailure("Cannot find equal symbol in line: caf\xC3\xA9")},
        BlockCase{"DuplicateUtf8Key",
                  "\xD0\xBA\xD0\xBB=1\0binary_type=Foo\0\xD0\xBA\xD0\xBB=2\0"s,
                  ParseFailure("Duplicated launch info key: \xD0\xBA\xD0\xBB")},
        BlockCase{"DuplicateUtf8KeyInUtf8Block",
                  "launch_info_encoding=utf-8\0\xC3\xA9=1\0\xC3\xA9=2\0"s,
                  ParseFailure("Duplicated launch info key: \xC3\xA9")},
        BlockCase{"DuplicateKeyNotUtf8", "k\xE9=1\0k\xE9=2\0"s,
                  ParseFailure("Duplicated launch info key: k\xC3\xA9")},
        BlockCase{"NotUtf8ValueOfUtf8Key",
                  "\xC3\xA9=caf\xE9\0launch_info_encoding=utf-8\0"s,
                  ParseFailure("Invalid UTF-8 in the value of launch info key: "
                               "\xC3\xA9")},
        // The first malformed entry is reported, whatever follows it.
        BlockCase{"FirstMalformedEntryWins",
                  "binary_type=Foo\0novalue\0=x\0binary_type=Bar\0"s,
                  ParseFailure("Cannot find equal symbol in line: novalue")},
        BlockCase{"NoBlock", "",
                  ParseFailure("No data appended, cannot launch anything!")},
        // A block that says its values are UTF-8 is held to it, wherever
        // the entry stands; an encoding the launcher does not know is
        // refused rather than guessed at.
        BlockCase{"NotUtf8",
                  "binary_type=Foo\0p=caf\xE9\0launch_info_encoding=utf-8\0"s,
                  ParseFailure(
                      "Invalid UTF-8 in the value of launch info key: p")},
        BlockCase{"UnknownEncoding",
                  "launch_info_encoding=UTF-8\0binary_type=Foo\0"s,
                  ParseFailure("Unknown launch info encoding: UTF-8")},
        BlockCase{"EmptyEncoding", "binary_type=Foo\0launch_info_encoding=\0"s,
                  ParseFailure("Unknown launch info encoding: ")},
        // Values in an unknown encoding are not read as UTF-8 either.
        BlockCase{"UnknownEncodingOfValuesThatAreNotUtf8",
                  "launch_info_encoding=cp1252\0binary_type=Foo\0p=caf\xE9\0"s,
                  ParseFailure("Unknown launch info encoding: cp1252")}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader on a file of the given bytes: exactly what it prints, or,
// printing nothing, the table it fills. "{path}" stands for the file's
// path. (The launcher reads its own image, which no other file can stand
// in for, so these run in process; what the launcher adds to a failure is
// "Failed to parse launch info.", as the block cases above show.)
struct FileCase {
  const char* name;
  std::string contents;
  std::string err;  // empty: read into `table`
  LaunchInfoTable table;
  friend void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class LaunchInfoFileTest : public ::testing::TestWithParam<FileCase> {};

// Runs the reader on `path` and returns what it printed.
std::string ReadReport(const std::wstring& path, LaunchInfoTable* table,
                       bool* read) {
  StderrCapture capture;
  *read = launcher::ReadLaunchInfoBlock(path, *table);
  return capture.Finish();
}

TEST_P(LaunchInfoFileTest, ReaderReportsExactly) {
  TempDir dir;
  const std::wstring data = dir / L"data.exe";
  WriteFileBytes(data, GetParam().contents);
  LaunchInfoTable table;
  bool read = false;
  EXPECT_EQ(ReadReport(data, &table, &read),
            ReplacePath(GetParam().err, Utf8(data)));
  EXPECT_EQ(read, GetParam().err.empty());
  if (read) {
    EXPECT_EQ(table, GetParam().table);
  }
}

const std::string kUnreadable = "Cannot read the launch info of {path}: ";
const LaunchInfoTable kFoo = {{"binary_type", L"Foo"}};

INSTANTIATE_TEST_SUITE_P(
    Files, LaunchInfoFileTest,
    ::testing::Values(
        FileCase{"Empty", "",
                 LauncherError(kUnreadable +
                               "the file is shorter than the 8-byte length "
                               "field (0 bytes)"), {}},
        FileCase{"ShorterThanLengthField", "1234567",
                 LauncherError(kUnreadable +
                               "the file is shorter than the 8-byte length "
                               "field (7 bytes)"), {}},
        FileCase{"LengthFieldOnlyZero", LengthField(0),
                 LauncherError("No data appended, cannot launch anything!"), {}},
        FileCase{"LengthFieldOnlyOne", LengthField(1),
                 LauncherError(kUnreadable +
                               "the length field gives a block of 1 bytes, "
                               "but only 0 precede it"), {}},
        FileCase{"LengthNegative", "abcd" + LengthField(-1),
                 LauncherError(kUnreadable +
                               "the length field is negative (-1)"), {}},
        FileCase{"LengthMostNegative", "abcd" + LengthField(INT64_MIN),
                 LauncherError(kUnreadable + "the length field is negative (" +
                               std::to_string(INT64_MIN) + ")"), {}},
        FileCase{"LengthOneTooLarge", "binary_type=Foo" + LengthField(16),
                 LauncherError(kUnreadable +
                               "the length field gives a block of 16 bytes, "
                               "but only 15 precede it"), {}},
        FileCase{"LengthLargest", "binary_type=Foo" + LengthField(INT64_MAX),
                 LauncherError(kUnreadable + "the length field gives a block of " +
                               std::to_string(INT64_MAX) +
                               " bytes, but only 15 precede it"), {}},
        FileCase{"BlockFillsFile", "binary_type=Foo" + LengthField(15), "", kFoo},
        // The bytes before the block are never parsed.
        FileCase{"ImageBeforeBlockNotParsed",
                 "novalue\0=x\0"s + "binary_type=Foo\0" + LengthField(16), "",
                 kFoo},
        FileCase{"LengthCountsBlockOnly",
                 "binary_type=Foo\0"s + "workspace_name=main" + LengthField(19),
                 "", {{"workspace_name", L"main"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchInfoFile, MissingFileIsReportedWithItsPath) {
  TempDir dir;
  LaunchInfoTable table;
  bool read = true;
  EXPECT_EQ(ReadReport(dir / L"missing.exe", &table, &read),
            LauncherError("Cannot open " + Utf8(dir / L"missing.exe") +
                          " to read its launch info: " + std::strerror(ENOENT)));
  EXPECT_FALSE(read);
}

// The launch info comes from the running image, whatever argv[0] names:
// tool.exe holds no "binary_type", the other files name an unknown type, so
// the message tells which file was read.
TEST(LaunchInfoFile, OwnFileIsTheRunningImageWhateverArgv0Says) {
  TempDir dir;
  const std::wstring tool = dir / L"tool.exe";
  StampLauncher(tool, {{"workspace_name", "main"}});
  StampLauncher(dir / L"tool.EXE.exe", {{"binary_type", "Foo"}});
  StampLauncher(dir / L"other.exe", {{"binary_type", "Foo"}});
  struct {
    std::wstring argv0;
    std::wstring cwd;
  } cases[] = {
      {dir / L"tool.exe", L""}, {dir / L"tool", L""},
      {dir / L"other", L""},    {dir / L"tool.EXE", L""},
      {dir / L"missing", L""},  {L"tool", dir.path()},
      {L"other", dir.path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.argv0));
    const RunResult run = RunProgram(tool, StartedAs(c.argv0, c.cwd));
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_EQ(run.err, kNoBinaryType);
  }
}

// A path outside ASCII reaches standard error as UTF-8, characters beyond
// the basic plane included: the launcher's own path when its trailer cannot
// be read, and the reader's path when it cannot be opened.
TEST(LaunchInfoFile, NonAsciiPathIsWrittenAsUtf8) {
  TempDir dir;
  const std::wstring folder = dir / L"r\u00e9pertoire \u03a9";
  MakeDirectory(folder);
  const std::string image = ReadFileBytes(LauncherExe());
  WriteFileBytes(folder + L"\\tool.exe", image + LengthField(INT64_MAX));
  const std::string folder_text =
      Utf8(dir.path()) + "\\r\xC3\xA9pertoire \xCE\xA9\\";

  const RunResult run = RunProgram(folder + L"\\tool.exe", {});
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_EQ(run.err,
            ParseFailure("Cannot read the launch info of " + folder_text +
                         "tool.exe: the length field gives a block of " +
                         std::to_string(INT64_MAX) + " bytes, but only " +
                         std::to_string(image.size()) + " precede it"));

  LaunchInfoTable table;
  bool read = true;
  EXPECT_EQ(ReadReport(folder + L"\\\U0001F600.exe", &table, &read),
            LauncherError("Cannot open " + folder_text +
                          "\xF0\x9F\x98\x80.exe to read its launch info: " +
                          std::strerror(ENOENT)));
}

// The table that a block in memory yields.
struct ParseCase {
  const char* name;
  std::string block;
  LaunchInfoTable table;
  friend void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class LaunchInfoParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LaunchInfoParseTest, YieldsTable) {
  LaunchInfoTable table;
  StderrCapture capture;
  EXPECT_TRUE(launcher::ParseLaunchInfoEntries(table, GetParam().block.data(),
                                               GetParam().block.size()));
  EXPECT_EQ(capture.Finish(), "");
  EXPECT_EQ(table, GetParam().table);
}

const LaunchInfoTable kTwoKeys = {{"binary_type", L"Python"},
                                  {"workspace_name", L"main"}};

INSTANTIATE_TEST_SUITE_P(
    Blocks, LaunchInfoParseTest,
    ::testing::Values(
        ParseCase{"TwoEntries", "binary_type=Python\0workspace_name=main\0"s,
                  kTwoKeys},
        ParseCase{"NoFinalNul", "binary_type=Python\0workspace_name=main"s,
                  kTwoKeys},
        ParseCase{"NulsBeforeAndBetween",
                  "\0\0\0binary_type=Python\0\0workspace_name=main\0"s,
                  kTwoKeys},
        ParseCase{"TrailingNulRun",
                  "binary_type=Python\0workspace_name=main\0\0\0"s, kTwoKeys},
        ParseCase{"NulsOnly", "\0\0"s, {}},
        ParseCase{"Nothing", "", {}},
        ParseCase{"EmptyValue", "jvm_flags=\0"s, {{"jvm_flags", L""}}},
        ParseCase{"EqualSignInValue", "a=b=c\0"s, {{"a", L"b=c"}}},
        ParseCase{"LeadingBlankMakesAnotherKey", " a=b\0a=c\0"s,
                  {{" a", L"b"}, {"a", L"c"}}},
        ParseCase{"KeysAreCaseSensitive", "Binary_Type=Python\0"s,
                  {{"Binary_Type", L"Python"}}},
        ParseCase{"BlanksAndLineEndsKept", "k = v \r\n\0"s,
                  {{"k ", L" v \r\n"}}},
        ParseCase{"BytesWidenedToSameValue", "p=caf\xE9\x01\xFF\0"s,
                  {{"p", L"caf\u00e9\u0001\u00ff"}}},
        // The encoding entry may come after the values it describes.
        ParseCase{"Utf8WhenTheBlockSaysSo",
                  "p=C:\\\xE5\xBC\xA0\xE4\xB8\x89\\py\xC3\xA9 \xF0\x9F\x98\x80\0"
                  "e=\0launch_info_encoding=utf-8\0"s,
                  {{"p", L"C:\\\u5f20\u4e09\\py\u00e9 \U0001F600"},
                   {"e", L""},
                   {"launch_info_encoding", L"utf-8"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A malformed block: the parser's message (without the line end) and the
// entries stored before the malformed one.
struct RejectCase {
  const char* name;
  std::string block;
  LaunchInfoTable table;
  std::string message;
  friend void PrintTo(const RejectCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class LaunchInfoRejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(LaunchInfoRejectTest, ReportsAndKeepsEarlierEntries) {
  LaunchInfoTable table;
  StderrCapture capture;
  EXPECT_FALSE(launcher::ParseLaunchInfoEntries(table, GetParam().block.data(),
                                                GetParam().block.size()));
  EXPECT_EQ(capture.Finish(), LauncherError(GetParam().message));
  EXPECT_EQ(table, GetParam().table);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, LaunchInfoRejectTest,
    ::testing::Values(
        RejectCase{"EmptyKey", "=x\0"s, {}, "Key is empty string in line: =x"},
        RejectCase{"NoEqualSign", "novalue\0"s, {},
                   "Cannot find equal symbol in line: novalue"},
        RejectCase{"EntriesBeforeMalformedOneStay",
                   "a=1\0b=2\0novalue\0c=3\0"s, {{"a", L"1"}, {"b", L"2"}},
                   "Cannot find equal symbol in line: novalue"},
        RejectCase{"DuplicateKeepsFirstValue", "a=1\0a=2\0"s, {{"a", L"1"}},
                   "Duplicated launch info key: a"},
        RejectCase{"DuplicateWithSameValue", "a=\0a=\0"s, {{"a", L""}},
                   "Duplicated launch info key: a"},
        // What a block's values hold is checked for entries that no run
        // asks for too: the entries before the first value that is not
        // UTF-8 stay, decoded; an unknown encoding leaves none.
        RejectCase{"EntriesBeforeValueThatIsNotUtf8Stay",
                   "a=\xC3\xA9\0p=caf\xE9\0b=2\0launch_info_encoding=utf-8\0"s,
                   {{"a", L"\u00e9"}},
                   "Invalid UTF-8 in the value of launch info key: p"},
        RejectCase{"MalformedEntryAfterValueThatIsNotUtf8",
                   "launch_info_encoding=utf-8\0a=1\0p=\xE9\0novalue\0"s,
                   {{"launch_info_encoding", L"utf-8"}, {"a", L"1"}},
                   "Cannot find equal symbol in line: novalue"},
        RejectCase{"UnknownEncodingLeavesNoEntries",
                   "a=1\0launch_info_encoding=cp1252\0"s, {},
                   "Unknown launch info encoding: cp1252"}),
    [](const auto& info) { return std::string(info.param.name); });

// A block as long as a build tool may stamp is read, and its keys looked
// up (as a kind reads thousands of numbered keys), in time linear in
// its entries (each checked against every earlier one, 200,000 of them
// took minutes; a lookup that walked the block, as long again), each key
// looked up is found, and the first key met again is still the one reported, however
// far apart the two are and whatever lies between.
TEST(LaunchInfoParse, ManyEntriesReadAndFoundInLinearTimeWithTheFirstDuplicateReported) {
  constexpr int kEntries = 200000;
  std::string block;
  for (int i = 0; i < kEntries; ++i) {
    block += "key" + std::to_string(i) + "=v" + std::to_string(i) + '\0';
  }
  LaunchInfoTable table;
  const ULONGLONG start = GetTickCount64();
  EXPECT_TRUE(launcher::ParseLaunchInfoEntries(table, block.data(), block.size()));
  EXPECT_EQ(table.size(), static_cast<size_t>(kEntries));
  // One key in 16, spread over the block: 12,500 walks of it would take
  // far longer than the limit.
  int found = 0;
  for (int i = 0; i < kEntries; i += 16) {
    const auto entry = table.find("key" + std::to_string(i));
    found += entry != table.end() && entry->second == L"v" + std::to_wstring(i);
  }
  EXPECT_LT(GetTickCount64() - start, 5000u);
  EXPECT_EQ(found, kEntries / 16);
  EXPECT_EQ(table.find("key"), table.end());
  EXPECT_EQ(table.find("key" + std::to_string(kEntries)), table.end());

  // key7 again after all of them, then key3 again: key7 is met first.
  block += "key7=again"s + '\0' + "key3=again" + '\0';
  LaunchInfoTable again;
  StderrCapture capture;
  EXPECT_FALSE(launcher::ParseLaunchInfoEntries(again, block.data(), block.size()));
  EXPECT_EQ(capture.Finish(), LauncherError("Duplicated launch info key: key7"));
  EXPECT_EQ(again.size(), static_cast<size_t>(kEntries));
  EXPECT_EQ(again.find("key7")->second, L"v7");
}

// What counts as UTF-8 is the same for the launcher (the system's decoder)
// and for the stamping tool, which refuses to write and to show what the
// launcher would refuse: the edges of each sequence length, overlong forms,
// surrogates and what lies beyond U+10FFFF.
TEST(LaunchInfoParse, LauncherAndToolAgreeOnUtf8) {
  const struct {
    std::string bytes;
    std::wstring text;  // empty: refused
  } cases[] = {
      {"\x7F", L"\x7F"},
      {"\xC2\x80", L"\x80"},
      {"\xDF\xBF", L"\x7FF"},
      {"\xE0\xA0\x80", L"\x800"},
      {"\xED\x9F\xBF", L"\xD7FF"},
      {"\xEE\x80\x80", L"\xE000"},
      {"\xEF\xBF\xBF", L"\xFFFF"},
      {"\xF0\x90\x80\x80", L"\U00010000"},
      {"\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
      {"\x80", L""},
      {"\xBF", L""},
      {"\xC3", L""},
      {"\xC3(", L""},
      {"\xC0\x80", L""},
      {"\xC1\xBF", L""},
      {"\xE0\x9F\xBF", L""},
      {"\xE2\x82", L""},
      {"\xED\xA0\x80", L""},
      {"\xED\xBF\xBF", L""},
      {"\xF0\x8F\xBF\xBF", L""},
      {"\xF4\x90\x80\x80", L""},
      {"\xF5\x80\x80\x80", L""},
      {"\xFE", L""},
      {"\xFF", L""},
  };
  for (const auto& c : cases) {
    const std::string block =
        "p=a" + c.bytes + "z\0launch_info_encoding=utf-8"s;
    SCOPED_TRACE(block);
    LaunchInfoTable table;
    StderrCapture capture;
    const bool read =
        launcher::ParseLaunchInfoEntries(table, block.data(), block.size());
    const std::string err = capture.Finish();
    EXPECT_EQ(launch_info_format::IsUtf8(c.bytes), !c.text.empty());
    if (c.text.empty()) {
      EXPECT_FALSE(read);
      EXPECT_EQ(err, LauncherError(
                         "Invalid UTF-8 in the value of launch info key: p"));
    } else {
      EXPECT_TRUE(read);
      EXPECT_EQ(err, "");
      ASSERT_NE(table.find("p"), table.end());
      EXPECT_EQ(table.find("p")->second, L"a" + c.text + L"z");
    }
  }
}

// Only the given size is parsed, whatever follows in memory.
TEST(LaunchInfoParse, StopsAtGivenSize) {
  const std::string bytes = "k=v\0novalue"s;
  LaunchInfoTable table;
  EXPECT_TRUE(launcher::ParseLaunchInfoEntries(table, bytes.data(), 3));
  EXPECT_EQ(table, (LaunchInfoTable{{"k", L"v"}}));
}

TEST(LaunchInfoRead, ReadsStampedLauncher) {
  TempDir dir;
  const std::wstring tool = dir / L"tool.exe";
  StampLauncherWithBlock(tool, "\0binary_type=Python\0\0workspace_name=main"s);
  LaunchInfoTable table;
  EXPECT_TRUE(launcher::ReadLaunchInfoBlock(tool, table));
  EXPECT_EQ(table, kTwoKeys);
}

// A copy on a network share, whose path has no "\\?\" form of the kind the
// launcher makes, is read by its path as given.
TEST(LaunchInfoRead, ReadsStampedLauncherOnANetworkShare) {
  const ShareDir share;
  if (share.path().empty()) GTEST_SKIP() << "no network share to stand on";
  const std::wstring tool = share / L"tool.exe";
  StampLauncherWithBlock(tool, "\0binary_type=Python\0\0workspace_name=main"s);
  LaunchInfoTable table;
  EXPECT_TRUE(launcher::ReadLaunchInfoBlock(tool, table));
  EXPECT_EQ(table, kTwoKeys);
}

// The file is opened with the default sharing: a build that still holds it
// open does not keep the launcher from reading it.
TEST(LaunchInfoRead, ReadsFileThatIsOpenForWriting) {
  TempDir dir;
  const std::wstring path = dir / L"data.exe";
  WriteFileBytes(path, "image" + "k=v"s + LengthField(3));
  std::FILE* writer = _wfopen(path.c_str(), L"ab");
  ASSERT_NE(writer, nullptr);
  LaunchInfoTable table;
  EXPECT_TRUE(launcher::ReadLaunchInfoBlock(path, table));
  std::fclose(writer);
  EXPECT_EQ(table, (LaunchInfoTable{{"k", L"v"}}));
}

// What ReadTrailingBlock makes of a file of `bytes`.
std::string TrailerOutcome(const std::string& bytes) {
  TempDir dir;
  const std::wstring path = dir / L"image.exe";
  WriteFileBytes(path, bytes);
  launch_info_format::ScopedFile file(_wfopen(path.c_str(), L"rb"));
  if (!file) return "cannot open";
  std::string block;
  std::string error;
  switch (launch_info_format::ReadTrailingBlock(file.get(), &block, &error)) {
    case launch_info_format::TrailingBlockStatus::kRead:
      return "block " + block;
    case launch_info_format::TrailingBlockStatus::kNoData:
      return "no data";
    case launch_info_format::TrailingBlockStatus::kUnreadable:
      return "unreadable: " + error;
  }
  return "?";
}

const std::string kTrailer = "k=v\0"s + LengthField(4);
const std::string kTable(16, 'C');  // stands for the certificates
const std::string kTrailerRead = "block k=v\0"s;

// A 512-byte image whose security entry names the table that follows the
// trailer, as signing a stamped copy leaves it.
PeLayout SignedLayout() {
  PeLayout layout;
  layout.table_offset = 512 + static_cast<uint32_t>(kTrailer.size());
  layout.table_size = static_cast<uint32_t>(kTable.size());
  return layout;
}

std::string Signed(const PeLayout& layout) {
  return PeImage(layout) + kTrailer + kTable;
}

template <typename Change>
std::string SignedWith(Change change) {
  PeLayout layout = SignedLayout();
  change(layout);
  return Signed(layout);
}

TEST(LaunchInfoSigned, ReadsTheTrailerBeforeACertificateTableThatEndsTheFile) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {PeImage(PeLayout()) + kTrailer, kTrailerRead},
      {Signed(SignedLayout()), kTrailerRead},
      {SignedWith([](PeLayout& l) { l.magic = kPe32; }), kTrailerRead},
      // A table that the file goes on after is not where signing puts it:
      // the trailer at the end counts.
      {Signed(SignedLayout()) + "x=y\0"s + LengthField(4), "block x=y\0"s},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TrailerOutcome(cases[i].first), cases[i].second);
  }
}

// A signer starts the table at a multiple of 8 bytes, after up to 7 zeros:
// a trailer whose block starts where the sections end is read before them,
// whatever its length.
TEST(LaunchInfoSigned, ReadsTheTrailerBeforeTheSignersZeros) {
  for (uint32_t zeros = 0; zeros < 8; ++zeros) {
    SCOPED_TRACE(zeros);
    PeLayout layout = SignedLayout();
    layout.section_count = 1;
    layout.sections_end = 512;
    layout.table_offset += zeros;
    EXPECT_EQ(TrailerOutcome(PeImage(layout) + kTrailer +
                             std::string(zeros, '\0') + kTable),
              kTrailerRead);
  }
}

// A copy that was never stamped ends where its image ends, and says so
// whatever its last bytes are: a last section may end in relocations or
// any other data, which is no length field.
TEST(LaunchInfoImageEnd, AFileThatEndsWithItsImageHasNoLaunchInfo) {
  PeLayout one_section;
  one_section.section_count = 1;
  one_section.sections_end = 512;
  const auto ending_in = [](std::string image, const std::string& last) {
    return image.replace(image.size() - last.size(), last.size(), last);
  };
  PeLayout signed_layout = one_section;
  signed_layout.table_offset = 512;
  signed_layout.table_size = static_cast<uint32_t>(kTable.size());
  // Its image ends 4 bytes short of a multiple of 8: the signer's zeros
  // follow it.
  PeLayout signed_unaligned = signed_layout;
  signed_unaligned.sections_end = 508;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"LastBytesNonZero", ending_in(PeImage(one_section), "\xAB\xCD\xEF\x01\x02\x03\x04\x05")},
      {"LastBytesALength", ending_in(PeImage(one_section), "k=v\0"s + LengthField(4))},
      {"CutShort", PeImage(one_section).substr(0, 500)},
      {"SignedNothingAppended",
       ending_in(PeImage(signed_layout), LengthField(4)) + kTable},
      {"SignedAfterTheSignersZeros",
       ending_in(PeImage(signed_unaligned), LengthField(4)) + kTable},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(TrailerOutcome(bytes), "no data");
  }
  // Bytes past the image were appended: the last 8 of them are read as the
  // length field as ever, even a single byte.
  EXPECT_EQ(TrailerOutcome(PeImage(one_section) + kTrailer), kTrailerRead);
  EXPECT_EQ(TrailerOutcome(PeImage(one_section) + "\x01"),
            "unreadable: the length field gives a block of " +
                std::to_string(uint64_t{1} << 56) +
                " bytes, but only 505 precede it");
}

// The launchers themselves, unstamped with their last 8 bytes (padding of
// their last section's raw data) made to look like a length field: the
// launcher and "read" both say no data was appended.
TEST(LaunchInfoImageEnd, UnstampedLauncherWhateverItsLastBytesReportsNoData) {
  for (const std::wstring& base : {LauncherExe(), LauncherwExe()}) {
    for (const std::string& last : {"\xAB\xCD\xEF\x01\x02\x03\x04\x05"s, LengthField(16)}) {
      SCOPED_TRACE(Utf8(base));
      TempDir dir;
      const std::wstring copy = dir / L"copy.exe";
      std::string bytes = ReadFileBytes(base);
      bytes.replace(bytes.size() - 8, 8, last);
      WriteFileBytes(copy, bytes);
      const RunResult run = RunProgram(copy, {});
      EXPECT_EQ(run.exit_code, 1u);
      EXPECT_EQ(run.err,
                ParseFailure("No data appended, cannot launch anything!"));
      RunOptions read;
      read.args = {L"read", copy};
      EXPECT_EQ(RunProgram(LaunchInfoExe(), read).err, run.err);
    }
  }
}

// Headers that do not locate a table inside the file leave the trailer at
// the end of the file, exactly as for a file that is no image at all.
TEST(LaunchInfoSigned, MalformedHeadersReadLikeAFileThatIsNoImage) {
  const uint32_t file_size = 512 + static_cast<uint32_t>(kTrailer.size() + kTable.size());
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"TableBeyondTheFile", SignedWith([](PeLayout& l) { l.table_size += 1; })},
      {"TableOffsetBeyondTheFile",
       SignedWith([](PeLayout& l) { l.table_offset = 0xFFFFFFF8; })},
      {"TableInTheHeaders", SignedWith([&](PeLayout& l) {
         l.table_offset = 0x10;
         l.table_size = file_size - 0x10;
       })},
      {"EmptyTableEntry", SignedWith([&](PeLayout& l) {
         l.table_offset = file_size;
         l.table_size = 0;
       })},
      {"NoSecurityDirectory", SignedWith([](PeLayout& l) {
         l.directory_count = 4;
         l.optional_size = 240;
       })},
      {"OptionalHeaderEndsBeforeTheEntry",
       SignedWith([](PeLayout& l) { l.optional_size = 151; })},
      {"UnknownMagic", SignedWith([](PeLayout& l) { l.magic = 0x107; })},
      {"NoPeSignature",
       SignedWith([](PeLayout& l) { l.signature = std::string("PX\0\0", 4); })},
      {"PeHeaderBeyondTheFile",
       SignedWith([](PeLayout& l) { l.pe_offset = 0xFFFFFFF0; })},
      {"PeHeaderAtTheEnd",
       SignedWith([&](PeLayout& l) { l.pe_offset = file_size - 4; })},
      {"SectionHeadersBeyondTheFile",
       SignedWith([](PeLayout& l) { l.section_count = 0xFFFF; })},
      {"HeadersCutShort",
       PeImage(SignedLayout()).substr(0, 0x80 + 24 + 100) + kTrailer + kTable},
      {"ShorterThanTheDosHeader", "MZ" + kTrailer + kTable},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    std::string no_image = bytes;
    no_image[0] = 'X';
    const std::string outcome = TrailerOutcome(bytes);
    EXPECT_EQ(outcome, TrailerOutcome(no_image));
    EXPECT_NE(outcome, kTrailerRead);
  }
}

}  // namespace
}  // namespace korvat::test
