// The stamping tool launch_info.exe: what "write" appends, what it refuses
// without touching its output, what "read" shows, that the launcher's own
// reader reads back what the tool wrote, and that writers of one output at
// once leave one of their copies whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launch_info.h"
#include "launch_info_format/launch_info_block.h"
#include "test/harness/harness.h"
#include "test/harness/pe_image.h"
#include "test/harness/stderr_capture.h"
#include "tools/launch_info_writer.h"

namespace korvat::test {
namespace {

using namespace std::string_literals;
using launcher::LaunchInfoTable;

RunResult RunTool(const std::vector<std::wstring>& args,
                  const std::wstring& cwd = L"") {
  RunOptions options;
  options.args = args;
  options.cwd = cwd;
  return RunProgram(LaunchInfoExe(), options);
}

// The names in `dir`, so that a test sees any temporary copy left behind.
std::set<std::wstring> FilesIn(const TempDir& dir) { return NamesIn(dir.path()); }

using Names = std::set<std::wstring>;

// A base that is a whole PE image: the raw data of its one section ends
// the file, at 512 bytes.
std::string WholeImage() {
  PeLayout layout;
  layout.section_count = 1;
  layout.sections_end = 512;
  return PeImage(layout);
}

const std::string kImage = WholeImage();

// What "write" makes of `image` (of a size that is a multiple of 8) and
// `block`: the block, NULs up to a multiple of 8 bytes (so that signing
// needs no zeros before its table) and their length.
std::string Stamped(std::string block, const std::string& image = kImage) {
  block.resize((block.size() + 7) / 8 * 8, '\0');
  return image + block + launch_info_format::EncodeLengthField(block.size());
}

// The arguments after BASE and OUT, and the block they append.
struct LayoutCase {
  const char* name;
  std::vector<std::wstring> entries;
  std::string block;
  friend void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class LaunchInfoToolLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LaunchInfoToolLayoutTest, AppendsBlockAndLength) {
  TempDir dir;
  WriteFileBytes(dir / L"base.exe", kImage);
  WriteFileBytes(dir / L"cp=a.jar", "");  // what a wildcard would match
  std::vector<std::wstring> args = {L"write", L"base.exe", L"out.exe"};
  args.insert(args.end(), GetParam().entries.begin(), GetParam().entries.end());
  const RunResult run = RunTool(args, dir.path());
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFileBytes(dir / L"out.exe"), Stamped(GetParam().block));
  EXPECT_EQ(FilesIn(dir), (Names{L"base.exe", L"cp=a.jar", L"out.exe"}));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, LaunchInfoToolLayoutTest,
    ::testing::Values(
        LayoutCase{"TwoEntries",
                   {L"binary_type=Python", L"workspace_name=main"},
                   "binary_type=Python\0workspace_name=main\0"s},
        LayoutCase{"ValuesAsGiven",
                   {L"a=b=c", L"empty=", L" lead= x ", L"crlf=x\r\n"},
                   "a=b=c\0empty=\0 lead= x \0crlf=x\r\n\0"s},
        // Taken as typed: no wildcard expansion, no quote removal inside.
        LayoutCase{"WildcardNotExpanded",
                   {L"cp=*.jar", L"flags=\"-Dx=y\""},
                   "cp=*.jar\0flags=\"-Dx=y\"\0"s},
        LayoutCase{"NoEntries", {}, ""},
        // Text beyond ASCII arrives as UTF-8, and the block says so.
        LayoutCase{"NonAsciiAsUtf8WithEncodingEntry",
                   {L"p=C:\\Users\\\u5f20\u4e09\\py\u00e9.exe",
                    L"\u00e9=\U0001F600", L"a=1"},
                   "p=C:\\Users\\\xE5\xBC\xA0\xE4\xB8\x89\\py\xC3\xA9.exe\0"
                   "\xC3\xA9=\xF0\x9F\x98\x80\0a=1\0"
                   "launch_info_encoding=utf-8\0"s},
        LayoutCase{"EncodingEntryGivenIsKept",
                   {L"launch_info_encoding=utf-8", L"p=\u00e9"},
                   "launch_info_encoding=utf-8\0p=\xC3\xA9\0"s},
        // A key beyond ASCII alone needs no decoding: keys are never decoded.
        LayoutCase{"NonAsciiKeyOnly", {L"\u00e9=1"}, "\xC3\xA9=1\0"s}),
    [](const auto& info) { return std::string(info.param.name); });

// Refused: one line on standard error, a failure status, and OUT left as it
// was (here: an older stamped copy).
struct RefusalCase {
  const char* name;
  std::vector<std::wstring> entries;
  std::string err;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class LaunchInfoToolRefusalTest
    : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LaunchInfoToolRefusalTest, LeavesOutputAlone) {
  TempDir dir;
  WriteFileBytes(dir / L"base.exe", kImage);
  WriteFileBytes(dir / L"out.exe", "older copy");
  std::vector<std::wstring> args = {L"write", dir / L"base.exe",
                                    dir / L"out.exe"};
  args.insert(args.end(), GetParam().entries.begin(), GetParam().entries.end());
  const RunResult run = RunTool(args);
  EXPECT_NE(run.exit_code, 0u);
  EXPECT_EQ(run.err, GetParam().err);
  EXPECT_EQ(ReadFileBytes(dir / L"out.exe"), "older copy");
  EXPECT_EQ(FilesIn(dir), (Names{L"base.exe", L"out.exe"}));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, LaunchInfoToolRefusalTest,
    ::testing::Values(
        RefusalCase{"EmptyKey", {L"a=1", L"=x"},
                    "launch_info: empty key in entry \"=x\"\r\n"},
        RefusalCase{"DuplicateKey", {L"a=1", L"b=2", L"a=1"},
                    "launch_info: duplicate key \"a\"\r\n"},
        RefusalCase{"NoEqualSign", {L"a=1", L"novalue"},
                    "launch_info: argument \"novalue\" is not KEY=VALUE\r\n"},
        RefusalCase{"OtherEncoding",
                    {L"launch_info_encoding=latin-1", L"p=\u00e9"},
                    "launch_info: launch_info_encoding \"latin-1\" is not one "
                    "the launcher reads; the only one is \"utf-8\"\r\n"},
        RefusalCase{"EncodingTwice",
                    {L"launch_info_encoding=utf-8",
                     L"launch_info_encoding=utf-8"},
                    "launch_info: duplicate key \"launch_info_encoding\"\r\n"},
        // A lone surrogate has no UTF-8 form.
        RefusalCase{"UnpairedSurrogate", {L"a=1", L"p=x\xD800"},
                    "launch_info: argument 5 is not valid UTF-16\r\n"},
        // A parameter file stands in place of the entries, not among them,
        // also when its path holds a "=", and "@" names one.
        RefusalCase{"ParameterFileAmongEntries", {L"a=1", L"@params.txt"},
                    "launch_info: argument \"@params.txt\" names a parameter "
                    "file, which stands alone in place of the entries (a key "
                    "that begins with \"@\" is written in a parameter file)\r\n"},
        RefusalCase{"ParameterFileWithEqualSignAmongEntries",
                    {L"@d=1/params.txt", L"a=1"},
                    "launch_info: argument \"@d=1/params.txt\" names a "
                    "parameter file, which stands alone in place of the "
                    "entries (a key that begins with \"@\" is written in a "
                    "parameter file)\r\n"},
        RefusalCase{"AtSignAlone", {L"@"},
                    "launch_info: argument \"@\" names no parameter file: "
                    "expected @FILE\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder as the base: the message gives the system's reason.
TEST(LaunchInfoTool, BaseThatIsAFolderIsRefusedWithTheReason) {
  TempDir dir;
  MakeDirectory(dir / L"adir");
  const RunResult run = RunTool({L"write", L"adir", L"out.exe", L"a=1"}, dir.path());
  EXPECT_EQ(run.exit_code, 1u);
  const bool named = run.err.rfind("launch_info: cannot open adir: ", 0) == 0 ||
                     run.err.rfind("launch_info: cannot read adir: ", 0) == 0;
  EXPECT_TRUE(named) << run.err;
  EXPECT_GT(run.err.size(), std::string("launch_info: cannot read adir: \r\n").size())
      << run.err;
  EXPECT_EQ(FilesIn(dir), (Names{L"adir"}));
}

TEST(LaunchInfoTool, MissingBaseLeavesOutputAlone) {
  TempDir dir;
  WriteFileBytes(dir / L"out.exe", "older copy");
  const RunResult run =
      RunTool({L"write", dir / L"missing.exe", dir / L"out.exe", L"a=1"});
  EXPECT_NE(run.exit_code, 0u);
  EXPECT_EQ(run.err, "launch_info: cannot open " + Utf8(dir / L"missing.exe") +
                         ": No such file or directory\r\n");
  EXPECT_EQ(ReadFileBytes(dir / L"out.exe"), "older copy");
  EXPECT_EQ(FilesIn(dir), (Names{L"out.exe"}));
}

// The copy cannot take OUT's place (a directory is there): the tool says so
// in one line and takes its partial copy away.
TEST(LaunchInfoTool, RemovesPartialCopyWhenItCannotReplaceOutput) {
  TempDir dir;
  WriteFileBytes(dir / L"base.exe", kImage);
  MakeDirectory(dir / L"out.exe");
  WriteFileBytes(dir / L"out.exe\\inside", "kept");
  const RunResult run =
      RunTool({L"write", dir / L"base.exe", dir / L"out.exe", L"a=1"});
  EXPECT_NE(run.exit_code, 0u);
  EXPECT_EQ(run.err.rfind("launch_info: cannot rename ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_EQ(ReadFileBytes(dir / L"out.exe\\inside"), "kept");
  EXPECT_EQ(FilesIn(dir), (Names{L"base.exe", L"out.exe"}));
}

// A build tool that has not made the output's folder is told which output
// could not be made and why, not the name of a temporary copy.
TEST(LaunchInfoTool, MissingOutputFolderIsNamedWithTheReason) {
  TempDir dir;
  WriteFileBytes(dir / L"base.exe", kImage);
  const std::wstring out = dir / L"nodir\\sub\\out.exe";
  const RunResult run = RunTool({L"write", dir / L"base.exe", out, L"a=1"});
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_EQ(run.err, "launch_info: cannot create " + Utf8(out) +
                         ": No such file or directory\r\n");
  EXPECT_EQ(FilesIn(dir), (Names{L"base.exe"}));
}

// A base whose headers or sections do not lie within it would make a copy
// that cannot start ("Bad EXE format"): refused in one line, OUT left alone.
TEST(LaunchInfoTool, RefusesABaseThatIsNotAWholeImage) {
  PeLayout beyond;  // its section's raw data ends past the file
  beyond.section_count = 1;
  beyond.sections_end = 513;
  PeLayout headers_beyond;  // its section headers leave the file
  headers_beyond.section_count = 20;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"FirstBytesOfALauncher", ReadFileBytes(LauncherExe()).substr(0, 30000)},
      {"TextFile", "binary_type=Python\r\n"},
      {"Empty", ""},
      {"DosHeaderOnly", kImage.substr(0, 64)},
      {"SectionBeyondTheFile", PeImage(beyond)},
      {"SectionHeadersBeyondTheFile", PeImage(headers_beyond)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / L"base.exe", c.bytes);
    WriteFileBytes(dir / L"out.exe", "older copy");
    const RunResult run =
        RunTool({L"write", dir / L"base.exe", dir / L"out.exe", L"a=1"});
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_EQ(run.err, "launch_info: " + Utf8(dir / L"base.exe") +
                           " is not a whole PE image (its headers and "
                           "sections do not all lie within the file): stamp "
                           "a copy of launcher.exe or launcherw.exe\r\n");
    EXPECT_EQ(ReadFileBytes(dir / L"out.exe"), "older copy");
    EXPECT_EQ(FilesIn(dir), (Names{L"base.exe", L"out.exe"}));
  }
}

// "@FILE" in place of the entries: one KEY=VALUE a line, UTF-8, LF or
// CR LF, taken as it stands otherwise.
TEST(LaunchInfoTool, TakesTheEntriesFromAParameterFile) {
  const struct {
    const char* name;
    std::string file;
    std::string block;
  } cases[] = {
      {"LineFeeds", "binary_type=Python\nworkspace_name=main\n",
       "binary_type=Python\0workspace_name=main\0"s},
      {"CrLfAndNoLastLineEnd", "a=1\r\nb=2\r\nc=3", "a=1\0b=2\0c=3\0"s},
      {"ValuesAsTheyStand", "a=b=c\nempty=\n lead= x \"q\" @x \n@at=1\n",
       "a=b=c\0empty=\0 lead= x \"q\" @x \0@at=1\0"s},
      {"Utf8WithEncodingEntry", "p=C:\\\xE5\xBC\xA0\xE4\xB8\x89.exe\n",
       "p=C:\\\xE5\xBC\xA0\xE4\xB8\x89.exe\0launch_info_encoding=utf-8\0"s},
      // As Windows editors and PowerShell write UTF-8.
      {"ByteOrderMark", "\xEF\xBB\xBF" "a=1\r\n", "a=1\0"s},
      {"Empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / L"base.exe", kImage);
    WriteFileBytes(dir / L"params.txt", c.file);
    const RunResult run =
        RunTool({L"write", L"base.exe", L"out.exe", L"@params.txt"}, dir.path());
    EXPECT_EQ(run.exit_code, 0u) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFileBytes(dir / L"out.exe"), Stamped(c.block));
  }
}

// A parameter file is held to the command line's checks, each refusal
// naming the file and the line; OUT stays as it was.
TEST(LaunchInfoTool, RefusesAParameterFileLineByLine) {
  const struct {
    const char* name;
    std::string file;
    std::string err;  // after "launch_info: "
  } cases[] = {
      {"NoEqualSign", "a=1\r\nnovalue\r\n",
       "params.txt:2: line \"novalue\" is not KEY=VALUE"},
      {"EmptyLine", "a=1\n\nb=2\n", "params.txt:2: line \"\" is not KEY=VALUE"},
      {"EmptyKey", "a=1\nb=2\n=x\n", "params.txt:3: empty key in entry \"=x\""},
      {"DuplicateKey", "a=1\nb=2\na=3\n", "params.txt:3: duplicate key \"a\""},
      {"NulByte", "a=1\nb=x\0y\n"s,
       "params.txt:2: NUL byte in the entry for key \"b\""},
      {"NotUtf8", "a=1\nb=caf\xE9\n", "params.txt:2: the line is not UTF-8"},
      {"OtherEncoding", "p=\xC3\xA9\nlaunch_info_encoding=latin-1\n",
       "params.txt:2: launch_info_encoding \"latin-1\" is not one the "
       "launcher reads; the only one is \"utf-8\""},
      // Lines that end in a lone CR would run together as one entry.
      {"LoneCarriageReturns", "binary_type=Python\rworkspace_name=main\r",
       "params.txt:1: the line holds a carriage return (CR) that no line "
       "feed follows: lines end in LF or CR LF"},
      {"LoneCarriageReturnInALine", "a=1\r\nb=x\ry\r\n",
       "params.txt:2: the line holds a carriage return (CR) that no line "
       "feed follows: lines end in LF or CR LF"},
      {"Missing", "", "cannot open params.txt: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / L"base.exe", kImage);
    WriteFileBytes(dir / L"out.exe", "older copy");
    Names names = {L"base.exe", L"out.exe"};
    if (std::string(c.name) != "Missing") {
      WriteFileBytes(dir / L"params.txt", c.file);
      names.insert(L"params.txt");
    }
    const RunResult run =
        RunTool({L"write", L"base.exe", L"out.exe", L"@params.txt"}, dir.path());
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_EQ(run.err, "launch_info: " + c.err + "\r\n");
    EXPECT_EQ(ReadFileBytes(dir / L"out.exe"), "older copy");
    EXPECT_EQ(FilesIn(dir), names);
  }
}

// Far more entries than a Windows command line holds (32,767 characters)
// pass through a parameter file, into the copy and back out of "read".
TEST(LaunchInfoTool, StampsFiftyThousandEntriesFromAParameterFile) {
  TempDir dir;
  std::string file;
  std::string block;
  std::string shown = "launcher version: " KORVAT_VERSION "\r\n";
  for (int i = 0; i < 50000; ++i) {
    const std::string entry =
        "key" + std::to_string(i) + "=C:\\lib\\" + std::to_string(i * 7) + ".jar";
    file += entry + "\r\n";
    block += entry + '\0';
    shown += entry + "\r\n";
  }
  WriteFileBytes(dir / L"params.txt", file);
  const std::wstring out = dir / L"out.exe";
  const RunResult run =
      RunTool({L"write", LauncherExe(), out, L"@" + (dir / L"params.txt")});
  ASSERT_EQ(run.exit_code, 0u) << run.err;
  const std::string base = ReadFileBytes(LauncherExe());
  const std::string copy = ReadFileBytes(out);
  ASSERT_EQ(copy.substr(0, base.size()), base);
  EXPECT_EQ(copy.substr(base.size(), block.size()), block);
  EXPECT_EQ(copy.size() % 8, 0u);
  const RunResult read = RunTool({L"read", out});
  EXPECT_EQ(read.exit_code, 0u) << read.err;
  EXPECT_TRUE(read.out == shown) << read.out.substr(0, 200);
}

TEST(LaunchInfoTool, RestampsExistingOutput) {
  TempDir dir;
  WriteFileBytes(dir / L"base.exe", kImage);
  WriteFileBytes(dir / L"out.exe", "older copy");
  const RunResult run =
      RunTool({L"write", dir / L"base.exe", dir / L"out.exe", L"a=1"});
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(ReadFileBytes(dir / L"out.exe"), Stamped("a=1\0"s));
}

// Files under names beyond ASCII and beyond one code page are found by
// their wide names.
TEST(LaunchInfoTool, WritesAndReadsFilesUnderNonAsciiNames) {
  TempDir dir;
  const std::wstring folder = dir / L"\u03a9mega \u5f20\u4e09";
  MakeDirectory(folder);
  WriteFileBytes(folder + L"\\base.exe", kImage);
  const std::wstring out = folder + L"\\\U0001F600.exe";
  const RunResult write =
      RunTool({L"write", folder + L"\\base.exe", out, L"a=1"});
  EXPECT_EQ(write.exit_code, 0u) << write.err;
  EXPECT_EQ(ReadFileBytes(out), Stamped("a=1\0"s));
  const RunResult read = RunTool({L"read", out});
  EXPECT_EQ(read.exit_code, 0u) << read.err;
  EXPECT_EQ(read.out, "a=1\r\n");
  const RunResult missing =
      RunTool({L"write", folder + L"\\none.exe", out, L"a=1"});
  EXPECT_EQ(missing.err, "launch_info: cannot open " +
                             Utf8(folder + L"\\none.exe") +
                             ": No such file or directory\r\n");
}

// Writers of one output started at once (as parallel build actions may):
// each writes a temporary copy of its own, so the output is always one
// writer's copy whole, every writer succeeds, and no temporary copy stays
// behind. The bases are large and differ in every byte, and four writers
// race in each round, so that interleaved writes are all but sure to show.
TEST(LaunchInfoTool, ConcurrentWritersLeaveOneWholeCopy) {
  TempDir dir;
  constexpr size_t kBaseSize = 16 << 20;
  constexpr int kWriters = 4;
  std::vector<std::string> copies;
  Names names = {L"out.exe"};
  // Writer i stamps base i, a PE image whose bytes past its headers are all
  // 'a' + i, with k=v...v (i + 1 v's).
  const auto base_name = [](int i) {
    return std::wstring(1, static_cast<wchar_t>(L'a' + i)) + L".exe";
  };
  PeLayout layout;
  layout.section_count = 1;
  layout.sections_end = kBaseSize;
  layout.image_size = kBaseSize;
  const std::string headers = PeImage(layout).substr(0, 512);
  for (int i = 0; i < kWriters; ++i) {
    const std::string base =
        headers + std::string(kBaseSize - 512, static_cast<char>('a' + i));
    WriteFileBytes(dir / base_name(i), base);
    names.insert(base_name(i));
    copies.push_back(Stamped("k=" + std::string(i + 1, 'v') + '\0', base));
  }
  const std::wstring out = dir / L"out.exe";
  for (int round = 0; round < 6; ++round) {
    std::vector<RunResult> runs(kWriters);
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
      writers.emplace_back([&, i] {
        runs[i] = RunTool({L"write", dir / base_name(i), out,
                           L"k=" + std::wstring(i + 1, L'v')});
      });
    }
    for (std::thread& writer : writers) writer.join();
    for (const RunResult& run : runs) ASSERT_EQ(run.exit_code, 0u) << run.err;
    const std::string result = ReadFileBytes(out);
    ASSERT_NE(std::find(copies.begin(), copies.end(), result), copies.end())
        << "round " << round << ": a mix of " << result.size() << " bytes";
    ASSERT_EQ(FilesIn(dir), names);
  }
}

TEST(LaunchInfoTool, UsageForUnknownCommand) {
  for (const auto& args : std::vector<std::vector<std::wstring>>{
           {}, {L"stamp", L"a", L"b"}, {L"write", L"base.exe"}, {L"read"},
           {L"--version", L"x"}}) {
    const RunResult run = RunTool(args);
    EXPECT_EQ(run.exit_code, 2u);
    EXPECT_EQ(run.err,
              "usage: launch_info write BASE OUT KEY=VALUE...\r\n"
              "       launch_info write BASE OUT @FILE\r\n"
              "       launch_info read FILE\r\n"
              "       launch_info --version\r\n");
  }
}

// One version, from the VERSION file: the tool's own, and the one that
// each launcher's version resource holds (the console launcher's and its GUI
// twin's), as Windows reads it and as "read" shows it for a stamped copy.
TEST(LaunchInfoTool, ShowsTheVersionOfToolAndLauncher) {
  const RunResult version = RunTool({L"--version"});
  EXPECT_EQ(version.exit_code, 0u);
  EXPECT_EQ(version.out, "launch_info " KORVAT_VERSION "\r\n");

  for (const std::wstring& base : {LauncherExe(), LauncherwExe()}) {
    SCOPED_TRACE(Utf8(base));
    TempDir dir;
    const std::wstring out = dir / L"tool.exe";
    ASSERT_EQ(
        RunTool({L"write", base, out, L"binary_type=Python"}).exit_code, 0u);
    const RunResult read = RunTool({L"read", out});
    EXPECT_EQ(read.exit_code, 0u) << read.err;
    EXPECT_EQ(read.out,
              "launcher version: " KORVAT_VERSION "\r\nbinary_type=Python\r\n");

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(out.c_str(), &ignored);
    ASSERT_NE(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(out.c_str(), 0, size, info.data()));
    wchar_t* text = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(),
                               L"\\StringFileInfo\\040904B0\\FileVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(Utf8(text), KORVAT_VERSION);
    VS_FIXEDFILEINFO* fixed = nullptr;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\",
                               reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                  std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                  std::to_string(HIWORD(fixed->dwFileVersionLS)),
              KORVAT_VERSION);
  }
}

// Refusals of entries that cannot come from the command line.
TEST(LaunchInfoToolEncode, RefusesKeysAndValuesThatBreakTheFormat) {
  const tools::LaunchInfoEntries refused[] = {
      {{"a", "1"}, {"", "x"}},
      {{"a=b", "c"}},
      {{"a\0b"s, "c"}},
      {{"a", "b\0c"s}},
      {{"a", "1"}, {"a", "2"}},
  };
  for (const auto& entries : refused) {
    std::string block = "untouched";
    std::string error;
    EXPECT_FALSE(tools::EncodeLaunchInfo(entries, &block, &error));
    EXPECT_EQ(block, "untouched");
    EXPECT_NE(error, "");
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(LaunchInfoTool, ReadShowsEntriesInBlockOrder) {
  TempDir dir;
  const std::string block = "\0z=1\0\0a=x\r\n\0m=tab\there\x01\x7f\0e=\0"s;
  WriteFileBytes(dir / L"tool.exe",
                 kImage + block + launch_info_format::EncodeLengthField(block.size()));
  const RunResult run = RunTool({L"read", dir / L"tool.exe"});
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "z=1\r\n"
            "a=x\\r\\n\r\n"
            "m=tab\\there\\x01\\x7f\r\n"
            "e=\r\n");
}

// Values are shown as the launcher reads them, in UTF-8: without the
// encoding entry each byte is the character of its value, with it the bytes
// are UTF-8 already. Keys are never decoded: in a UTF-8 block their bytes
// that are not UTF-8 are shown as escapes.
TEST(LaunchInfoTool, ReadShowsValuesAsTheLauncherReadsThem) {
  const struct {
    std::string block;
    std::string out;
  } cases[] = {
      {"p=caf\xE9\0"s, "p=caf\xC3\xA9\r\n"},
      {"p=caf\xC3\xA9\0"s, "p=caf\xC3\x83\xC2\xA9\r\n"},
      {"p=caf\xC3\xA9 \xF0\x9F\x98\x80\0k\xE9=\x01\0"
       "launch_info_encoding=utf-8\0"s,
       "p=caf\xC3\xA9 \xF0\x9F\x98\x80\r\nk\\xe9=\\x01\r\n"
       "launch_info_encoding=utf-8\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / L"tool.exe", kImage + c.block +
                       launch_info_format::EncodeLengthField(c.block.size()));
    const RunResult run = RunTool({L"read", dir / L"tool.exe"});
    EXPECT_EQ(run.exit_code, 0u) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

// For a launcher file that does not parse, "read" reports exactly what the
// launcher reports when its image is that file: the reader's own line, then
// the launcher's summary. (The files are no images, so the reader runs in
// process; the image case below compares with a running launcher.)
struct MalformedCase {
  const char* name;
  std::string contents;  // empty name: no file at all
  friend void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class LaunchInfoToolMalformedTest
    : public ::testing::TestWithParam<MalformedCase> {};

const char kSummary[] = "LAUNCHER ERROR: Failed to parse launch info.\r\n";

TEST_P(LaunchInfoToolMalformedTest, ReadFailsLikeTheLauncher) {
  TempDir dir;
  if (std::string(GetParam().name) != "Missing") {
    WriteFileBytes(dir / L"bad.exe", GetParam().contents);
  }
  LaunchInfoTable table;
  StderrCapture capture;
  const bool read = launcher::ReadLaunchInfoBlock(dir / L"bad.exe", table);
  const std::string reason = capture.Finish();
  ASSERT_FALSE(read);
  ASSERT_NE(reason, "");

  const RunResult run = RunTool({L"read", dir / L"bad.exe"});
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_EQ(run.err, reason + kSummary);
  EXPECT_EQ(run.out, "");
}

TEST(LaunchInfoTool, ReadFailsLikeTheLauncherOnALauncherImage) {
  TempDir dir;
  const std::wstring bad = dir / L"bad.exe";
  WriteFileBytes(bad, ReadFileBytes(LauncherExe()) +
                          launch_info_format::EncodeLengthField(-2));
  const RunResult launched = RunProgram(bad, {});
  ASSERT_EQ(launched.exit_code, 1u);
  ASSERT_NE(launched.err.find("the length field is negative (-2)"),
            std::string::npos)
      << launched.err;
  const RunResult run = RunTool({L"read", bad});
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_EQ(run.err, launched.err);
}

std::string WithBlock(const std::string& block) {
  return kImage + block + launch_info_format::EncodeLengthField(block.size());
}

INSTANTIATE_TEST_SUITE_P(
    Files, LaunchInfoToolMalformedTest,
    ::testing::Values(
        MalformedCase{"Missing", ""},
        MalformedCase{"Short", "abc"},
        MalformedCase{"NoData", WithBlock("")},
        MalformedCase{"NegativeLength",
                      "abcd" + launch_info_format::EncodeLengthField(-2)},
        MalformedCase{"LengthTooLarge",
                      "abcd" + launch_info_format::EncodeLengthField(5)},
        MalformedCase{"EmptyKey", WithBlock("a=1\0=x\0"s)},
        MalformedCase{"NoEqualSign", WithBlock("a=1\0novalue"s)},
        MalformedCase{"DuplicateKey", WithBlock("a=1\0a=2\0"s)},
        MalformedCase{"DuplicateUtf8Key",
                      WithBlock("\xC3\xA9=1\0\xC3\xA9=2\0"s)},
        MalformedCase{"UnknownEncoding",
                      WithBlock("a=1\0launch_info_encoding=latin-1\0"s)},
        MalformedCase{"NotUtf8",
                      WithBlock("a=caf\xE9\0launch_info_encoding=utf-8\0"s)}),
    [](const auto& info) { return std::string(info.param.name); });

// An image signed after stamping: the security entry names the table that
// ends the file.
std::string SignedImage(const std::string& trailer) {
  PeLayout layout;
  layout.table_offset = static_cast<uint32_t>(layout.image_size + trailer.size());
  layout.table_size = 16;
  return PeImage(layout) + trailer + std::string(16, 'C');
}

// Stamping a signed image would leave its signature broken and its
// certificate table stale in the copy; the tool refuses in one line and
// leaves OUT alone, also for launch info appended after the table.
TEST(LaunchInfoTool, RefusesASignedBase) {
  TempDir dir;
  const std::string trailer = "a=1\0"s + launch_info_format::EncodeLengthField(4);
  for (const std::string& image :
       {SignedImage(trailer), SignedImage(trailer) + trailer}) {
    WriteFileBytes(dir / L"signed.exe", image);
    WriteFileBytes(dir / L"out.exe", "older copy");
    const RunResult run =
        RunTool({L"write", dir / L"signed.exe", dir / L"out.exe", L"b=2"});
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_EQ(run.err, "launch_info: " + Utf8(dir / L"signed.exe") +
                           " is signed; stamping would break its signature: "
                           "stamp first, then sign\r\n");
    EXPECT_EQ(ReadFileBytes(dir / L"out.exe"), "older copy");
    EXPECT_EQ(FilesIn(dir), (Names{L"out.exe", L"signed.exe"}));
  }
}

TEST(LaunchInfoTool, ReadShowsTheEntriesOfASignedCopy) {
  TempDir dir;
  const std::string block = "binary_type=Python\0workspace_name=main\0"s;
  WriteFileBytes(dir / L"signed.exe",
                 SignedImage(block + launch_info_format::EncodeLengthField(block.size())));
  const RunResult run = RunTool({L"read", dir / L"signed.exe"});
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(run.out, "binary_type=Python\r\nworkspace_name=main\r\n");
}

// A stamped launcher image ends at a multiple of 8 bytes, where signing
// starts its certificate table, so no alignment bytes come between the
// length field and the table; the padding NULs read as nothing.
TEST(LaunchInfoTool, PadsAStampedImageToAMultipleOf8Bytes) {
  TempDir dir;
  const size_t base_size = ReadFileBytes(LauncherExe()).size();
  for (size_t length = 0; length < 8; ++length) {
    const std::string value(length, 'v');
    std::string block;
    std::string error;
    ASSERT_TRUE(tools::EncodeLaunchInfo({{"k", value}}, &block, &error));
    ASSERT_TRUE(tools::WriteStampedLauncher(LauncherExe(), dir / L"out.exe",
                                            block, &error))
        << error;
    const size_t size = ReadFileBytes(dir / L"out.exe").size();
    EXPECT_EQ(size % 8, 0u) << length;
    EXPECT_LT(size, base_size + block.size() + 8 + 8) << length;
    LaunchInfoTable table;
    EXPECT_TRUE(launcher::ReadLaunchInfoBlock(dir / L"out.exe", table));
    EXPECT_EQ(table, (LaunchInfoTable{{"k", std::wstring(length, L'v')}}));
  }
}

// What the tool writes, the launcher's reader reads back; and the stamped
// copy of the real launcher runs as a launcher.
TEST(LaunchInfoTool, RoundTripThroughLauncherReader) {
  TempDir dir;
  const std::wstring out = dir / L"tool.exe";
  const RunResult run = RunTool(
      {L"write", LauncherExe(), out, L"binary_type=Foo",
       L"classpath=a.jar;b=c.jar",
       L"jvm_flags=", L" lead=x ", L"crlf=line\r\n", L"ctl=\x01\x7f"});
  ASSERT_EQ(run.exit_code, 0u) << run.err;

  LaunchInfoTable table;
  EXPECT_TRUE(launcher::ReadLaunchInfoBlock(out, table));
  EXPECT_EQ(table, (LaunchInfoTable{{"binary_type", L"Foo"},
                                    {"classpath", L"a.jar;b=c.jar"},
                                    {"jvm_flags", L""},
                                    {" lead", L"x "},
                                    {"crlf", L"line\r\n"},
                                    {"ctl", L"\x01\x7f"}}));

  const RunResult launched = RunProgram(out, {});
  EXPECT_EQ(launched.exit_code, 1u);
  EXPECT_EQ(launched.err,
            "LAUNCHER ERROR: Unknown binary type, cannot launch anything.\r\n");
}

}  // namespace
}  // namespace korvat::test
