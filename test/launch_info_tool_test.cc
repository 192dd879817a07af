// The stamping tool launch_info.exe: what "write" appends, what it refuses
// without touching its output, what "read" shows, and that the launcher's
// own reader reads back what the tool wrote.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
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

std::wstring ToolExe() { return ProgramDirectory() + L"\\launch_info.exe"; }

RunResult RunTool(const std::vector<std::wstring>& args,
                  const std::wstring& cwd = L"") {
  RunOptions options;
  options.args = args;
  options.cwd = cwd;
  return RunProgram(ToolExe(), options);
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

const std::string kImage = "MZ\x90\0image\0\xFF\r\n tail"s;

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
  const std::string& block = GetParam().block;
  EXPECT_EQ(ReadFileBytes(dir / L"out.exe"),
            kImage + block + launch_info_format::EncodeLengthField(block.size()));
  EXPECT_FALSE(Exists(dir / L"out.exe.partial"));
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
        LayoutCase{"NoEntries", {}, ""}),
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
  EXPECT_FALSE(Exists(dir / L"out.exe.partial"));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, LaunchInfoToolRefusalTest,
    ::testing::Values(
        RefusalCase{"EmptyKey", {L"a=1", L"=x"},
                    "launch_info: empty key in entry \"=x\"\r\n"},
        RefusalCase{"DuplicateKey", {L"a=1", L"b=2", L"a=1"},
                    "launch_info: duplicate key \"a\"\r\n"},
        RefusalCase{"NoEqualSign", {L"a=1", L"novalue"},
                    "launch_info: argument \"novalue\" is not KEY=VALUE\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchInfoTool, MissingBaseLeavesOutputAlone) {
  TempDir dir;
  WriteFileBytes(dir / L"out.exe", "older copy");
  const RunResult run =
      RunTool({L"write", dir / L"missing.exe", dir / L"out.exe", L"a=1"});
  EXPECT_NE(run.exit_code, 0u);
  EXPECT_EQ(run.err, "launch_info: cannot open " + Utf8(dir / L"missing.exe") +
                         "\r\n");
  EXPECT_EQ(ReadFileBytes(dir / L"out.exe"), "older copy");
  EXPECT_FALSE(Exists(dir / L"out.exe.partial"));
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
  EXPECT_FALSE(Exists(dir / L"out.exe.partial"));
}

TEST(LaunchInfoTool, RestampsExistingOutput) {
  TempDir dir;
  WriteFileBytes(dir / L"base.exe", kImage);
  WriteFileBytes(dir / L"out.exe", "older copy");
  const RunResult run =
      RunTool({L"write", dir / L"base.exe", dir / L"out.exe", L"a=1"});
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(ReadFileBytes(dir / L"out.exe"),
            kImage + "a=1\0"s + launch_info_format::EncodeLengthField(4));
}

TEST(LaunchInfoTool, UsageForUnknownCommand) {
  for (const auto& args : std::vector<std::vector<std::wstring>>{
           {}, {L"stamp", L"a", L"b"}, {L"write", L"base.exe"}, {L"read"}}) {
    const RunResult run = RunTool(args);
    EXPECT_EQ(run.exit_code, 2u);
    EXPECT_EQ(run.err,
              "usage: launch_info write BASE OUT KEY=VALUE...\r\n"
              "       launch_info read FILE\r\n");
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
        MalformedCase{"DuplicateKey", WithBlock("a=1\0a=2\0"s)}),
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
    EXPECT_FALSE(Exists(dir / L"out.exe.partial"));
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
