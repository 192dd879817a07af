// The classpath jar: the URL form of each entry, the manifest's line cuts
// and line ends, the ZIP structure read back field by field, and the file
// write with its failure text.
#include "launcher/files.h"
#include "launcher/java/classpath_jar_writer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test/harness/harness.h"

namespace korvat::test {
namespace {

using launcher::ClasspathEntryUrl;
using launcher::JarManifestTextForTesting;
using launcher::StoredZipWithManifest;
using launcher::WriteWholeFile;

// Pins the exact bytes of each stage on the way to a classpath jar: entries become URLs, URLs
// become manifest text, the text becomes a ZIP archive, and the bytes reach the disk. The early
// stages are compared with literals, while the later tests feed real manifest text into the
// archive and the file. The archive is judged by field readers and a CRC written here, so a
// mistake in the writer cannot confirm itself.
TEST(ClasspathEntryUrl, SlashesUtf8AndPercentEscapes) {
  const struct {
    std::wstring entry;
    bool is_directory;
    std::string url;
  } cases[] = {
      {L"lib/x.jar", false, "lib/x.jar"},
      {L"..\\lib\\a b.jar", false, "../lib/a%20b.jar"},
      {L"app.exe.j\\0\\x.jar", false, "app.exe.j/0/x.jar"},
      {L"..\\my lib\\a.jar", false, "../my%20lib/a.jar"},
      {L"a#b%c.jar", false, "a%23b%25c.jar"},
      {L"\u00fc.jar", false, "%C3%BC.jar"},
      {L"\u20ac\U0001F600.jar", false, "%E2%82%AC%F0%9F%98%80.jar"},
      {L"AZaz09-._~/", false, "AZaz09-._~/"},
      {L"C:+;=&?'\"", false, "C%3A%2B%3B%3D%26%3F%27%22"},
      {L"classes", true, "classes/"},
      {L"classes/", true, "classes/"},
      {L"lib\\classes\\", true, "lib/classes/"},
      {L"", false, ""},
  };
  for (const auto& c : cases) {
    // Starts out filled so that a result appended to the old text, or an output left alone for the
    // empty entry, fails the comparison.
    std::string url = "left over";
    EXPECT_TRUE(ClasspathEntryUrl(c.entry, c.is_directory, &url)) << c.url;
    EXPECT_EQ(url, c.url);
  }
}

TEST(ClasspathEntryUrl, UnpairedSurrogateIsRefused) {
  const std::wstring entries[] = {
      std::wstring(L"a") + wchar_t(0xD800) + L".jar",
      std::wstring(L"a") + wchar_t(0xDC00) + L".jar",
      std::wstring(L"a.jar") + wchar_t(0xDBFF),
      std::wstring(L"a") + wchar_t(0xDC00) + wchar_t(0xD800),
  };
  for (const std::wstring& entry : entries) {
    std::string url = "left over";
    EXPECT_FALSE(ClasspathEntryUrl(entry, false, &url)) << Utf8(entry);
    // A refusal also has to clear the output, so a caller never sees a stale or half-built URL.
    EXPECT_EQ(url, "");
  }
}

// An array rather than a pointer, so sizeof gives its length plus the closing NUL; the tests below
// subtract 1 to step over exactly this line.
constexpr char kVersionLine[] = "Manifest-Version: 1.0\r\n";

// The space after the colon belongs to the first entry, so without entries the line ends right at
// the colon.
TEST(JarManifestTextForTesting, NoEntriesGiveTheBareAttribute) {
  EXPECT_EQ(JarManifestTextForTesting({}),
            std::string(kVersionLine) + "Class-Path:\r\n");
}

TEST(JarManifestTextForTesting, TextOf71BytesIsOneLineAnd72CutsTheLastByte) {
  // "Class-Path: " is 12 bytes, so an entry of 59 makes the text 71.
  const std::string entry(58, 'a');
  EXPECT_EQ(JarManifestTextForTesting({entry + "b"}),
            kVersionLine + ("Class-Path: " + entry + "b\r\n"));
  EXPECT_EQ(JarManifestTextForTesting({entry + "bc"}),
            kVersionLine + ("Class-Path: " + entry + "b\r\n c\r\n"));
}

TEST(JarManifestTextForTesting, CutFallsWhereverTheBytesEndEvenInsideAnEntry) {
  const std::string a(50, 'a');
  const std::string b(100, 'b');
  // Line 2: "Class-Path: " (12) + 50 a + " " + 8 b = 71; then 71 of the
  // remaining 92 b, then 21 b and " c%20d".
  EXPECT_EQ(JarManifestTextForTesting({a, b, "c%20d"}),
            kVersionLine + ("Class-Path: " + a + " " + b.substr(0, 8) +
                            "\r\n " + b.substr(0, 71) + "\r\n " +
                            b.substr(0, 21) + " c%20d\r\n"));
  // A space that falls first on a line is kept after the lead space.
  EXPECT_EQ(JarManifestTextForTesting({std::string(59, 'x'), "y"}),
            kVersionLine + ("Class-Path: " + std::string(59, 'x') +
                            "\r\n  y\r\n"));
}

TEST(JarManifestTextForTesting, EveryLineEndsInCrLfAndUnfoldsToTheClassPath) {
  std::vector<std::string> urls;
  std::string class_path = "Class-Path:";
  for (int i = 0; i < 500; ++i) {
    // The run of z grows from 0 to 96 and starts over, so the line cuts fall at many different
    // places within the entries.
    urls.push_back("lib/dir" + std::to_string(i) + "/" +
                   std::string(i % 97, 'z') + ".jar");
    class_path += " " + urls.back();
  }
  const std::string text = JarManifestTextForTesting(urls);
  ASSERT_EQ(text.compare(0, sizeof(kVersionLine) - 1, kVersionLine), 0);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

  std::string unfolded;
  size_t start = sizeof(kVersionLine) - 1;
  bool first = true;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    // Has to stop the test: npos + 2 wraps around to 1, and the loop would start over near the
    // beginning of the text.
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    if (first) {
      EXPECT_LE(line.size(), 71u);
      unfolded = line;
    } else {
      ASSERT_FALSE(line.empty());
      EXPECT_EQ(line[0], ' ');
      EXPECT_LE(line.size(), 72u);
      // Drops just the one lead space. A second space is a separator that happened to fall on the
      // cut and belongs to the class path.
      unfolded += line.substr(1);
    }
    // Only the last line may be shorter than the cut.
    if (end + 2 < text.size()) {
      EXPECT_EQ(line.size(), first ? 71u : 72u);
    }
    first = false;
    start = end + 2;
  }
  EXPECT_EQ(unfolded, class_path);
}

// The casts keep a byte of 0x80 or more from being sign-extended over the upper bits. The result
// is 32 bits wide and unsigned so that Le32 can shift it by 16 without overflow.
uint32_t Le16(const std::string& bytes, size_t at) {
  return static_cast<unsigned char>(bytes[at]) |
         static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// Low half first: the bytes 50 4B 03 04 give 0x4B50 and 0x0403, together 0x04034B50.
uint32_t Le32(const std::string& bytes, size_t at) {
  return Le16(bytes, at) | Le16(bytes, at + 2) << 16;
}

// Bit by bit, independent of the writer's table.
uint32_t ReferenceCrc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) {
      // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
      // applied only for a set bit, without a branch.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
  }
  // For empty input the loop never runs and the inverted start value gives 0, which is the CRC
  // expected for the empty text.
  return ~crc;
}

// Reads the archive the way an unzip tool does: the end record from the
// end, the central directory it points at, the local header that names.
void ExpectOneStoredManifest(const std::string& zip, const std::string& text) {
  const std::string name = "META-INF/MANIFEST.MF";
  // 30 and 46 are the fixed parts of the local and central headers, 22 that of the end record.
  // With the 20-byte name, an empty text makes 50 + 0 + 66 + 22 = 138 bytes. The exact total
  // leaves no room for extra fields or comments and keeps the fixed offsets below within the
  // string.
  const size_t local_size = 30 + name.size();
  const size_t central_size = 46 + name.size();
  ASSERT_EQ(zip.size(), local_size + text.size() + central_size + 22);

  const size_t end = zip.size() - 22;
  EXPECT_EQ(Le32(zip, end), 0x06054b50u);
  EXPECT_EQ(Le16(zip, end + 4), 0u);   // this disk
  EXPECT_EQ(Le16(zip, end + 6), 0u);   // central directory's disk
  EXPECT_EQ(Le16(zip, end + 8), 1u);   // entries here
  EXPECT_EQ(Le16(zip, end + 10), 1u);  // entries in all
  EXPECT_EQ(Le32(zip, end + 12), central_size);
  const size_t central = Le32(zip, end + 16);
  EXPECT_EQ(Le16(zip, end + 20), 0u);  // comment length
  // Fatal because the offset comes from the archive itself and is used as an index from here on; a
  // wrong one could read past the end.
  ASSERT_EQ(central, local_size + text.size());

  const uint32_t crc = ReferenceCrc32(text);
  EXPECT_EQ(Le32(zip, central), 0x02014b50u);
  // Either version is accepted, but the local header has to repeat the same one.
  const uint32_t needed = Le16(zip, central + 6);
  EXPECT_TRUE(needed == 10 || needed == 20) << needed;
  EXPECT_EQ(Le16(zip, central + 8), 0u);   // flags
  EXPECT_EQ(Le16(zip, central + 10), 0u);  // stored
  EXPECT_EQ(Le16(zip, central + 12), 0u);  // 00:00
  // A DOS date holds the years since 1980 from bit 9, the month from bit 5 and the day below: 0 +
  // (1 << 5) + 1 = 0x21.
  EXPECT_EQ(Le16(zip, central + 14), 0x21u);  // 1980-01-01
  EXPECT_EQ(Le32(zip, central + 16), crc);
  // A stored entry is not compressed, so both size fields hold the length of the text.
  EXPECT_EQ(Le32(zip, central + 20), text.size());
  EXPECT_EQ(Le32(zip, central + 24), text.size());
  EXPECT_EQ(Le16(zip, central + 28), name.size());
  EXPECT_EQ(Le16(zip, central + 30), 0u);  // extra
  EXPECT_EQ(Le16(zip, central + 32), 0u);  // comment
  EXPECT_EQ(Le16(zip, central + 34), 0u);  // disk
  EXPECT_EQ(Le32(zip, central + 42), 0u);  // local header offset
  EXPECT_EQ(zip.substr(central + 46, name.size()), name);

  EXPECT_EQ(Le32(zip, 0), 0x04034b50u);
  EXPECT_EQ(Le16(zip, 4), needed);
  EXPECT_EQ(Le16(zip, 6), 0u);  // flags: no data descriptor
  EXPECT_EQ(Le16(zip, 8), 0u);
  EXPECT_EQ(Le16(zip, 10), 0u);
  EXPECT_EQ(Le16(zip, 12), 0x21u);
  EXPECT_EQ(Le32(zip, 14), crc);
  EXPECT_EQ(Le32(zip, 18), text.size());
  EXPECT_EQ(Le32(zip, 22), text.size());
  EXPECT_EQ(Le16(zip, 26), name.size());
  EXPECT_EQ(Le16(zip, 28), 0u);
  EXPECT_EQ(zip.substr(30, name.size()), name);
  EXPECT_EQ(zip.substr(local_size, text.size()), text);
}

TEST(StoredZipWithManifest, OneStoredEntryWithRightCrcSizesAndOffsets) {
  // The class path alone comes to 11 + 10000 * 61 = 610011 bytes, so sizes and offsets need more
  // than the low 16 bits of their fields.
  std::vector<std::string> urls(10000, std::string(60, 'u'));
  const std::string texts[] = {
      "",
      JarManifestTextForTesting({}),
      JarManifestTextForTesting({"a%20b.jar", "classes/"}),
      JarManifestTextForTesting(urls),
  };
  for (const std::string& text : texts) {
    // A failed ASSERT leaves only the helper, and the loop goes on to the next text; the size in
    // the trace tells which one failed.
    SCOPED_TRACE(text.size());
    ExpectOneStoredManifest(StoredZipWithManifest(text), text);
  }
}

// Offset 14 is the CRC field of the local header. The fixed value would also expose an error that
// the writer and ReferenceCrc32 had in common.
TEST(StoredZipWithManifest, CrcIsTheStandardCrc32) {
  // The check value of CRC-32 (reflected 0xEDB88320).
  EXPECT_EQ(Le32(StoredZipWithManifest("123456789"), 14), 0xCBF43926u);
}

TEST(WriteWholeFile, WritesAllBytesAndTruncatesALongerFile) {
  const TempDir dir;
  const std::wstring path = dir / L"cp.jar";
  // Much longer than the archive, so any old bytes left behind it would show up when the file is
  // read back.
  WriteFileBytes(path, std::string(100000, 'x'));
  const std::string bytes = StoredZipWithManifest(JarManifestTextForTesting({"a.jar"}));
  std::wstring error = L"untouched";
  ASSERT_TRUE(WriteWholeFile(path, bytes, &error));
  EXPECT_EQ(ReadFileBytes(path), bytes);
  EXPECT_EQ(error, L"untouched");
  ASSERT_TRUE(WriteWholeFile(path, "", &error));
  EXPECT_EQ(ReadFileBytes(path), "");
}

TEST(WriteWholeFile, FailureGivesTheSystemReasonWithoutLineBreak) {
  const TempDir dir;
  // Error 3 comes from a parent directory that does not exist, error 5 from trying to open a
  // directory as a file for writing.
  const struct {
    std::wstring path;
    std::wstring prefix;
  } cases[] = {
      {dir / L"missing\\cp.jar", L"(error: 3): "},
      {dir.path(), L"(error: 5): "},
  };
  for (const auto& c : cases) {
    std::wstring error;
    EXPECT_FALSE(WriteWholeFile(c.path, "bytes", &error));
    const std::string text = Utf8(error);
    EXPECT_EQ(error.rfind(c.prefix, 0), 0u) << text;
    // The wording depends on the system's language, so the test asks only that some text follows
    // the number.
    EXPECT_GT(error.size(), c.prefix.size()) << text;
    EXPECT_EQ(error.find_first_of(L"\r\n"), std::wstring::npos) << text;
  }
}

}  // namespace
}  // namespace korvat::test
