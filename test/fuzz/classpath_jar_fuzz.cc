// Fuzz target: the classpath jar's writer. Each entry's URL decodes back to
// the entry's UTF-8 (backslashes as slashes, a directory with a final
// slash) and escapes exactly the bytes a URL path must; an entry with an
// unpaired surrogate has no URL. The manifest's lines are at most 72 bytes
// (the JAR manifest format's line limit, in Oracle's documentation of the
// jar format) and unfold to the Class-Path text, which splits into the URLs
// again. The archive passes a ZIP reader of this target's own: the end record, the
// central and the local header agree on sizes, offsets, the name and the
// CRC-32 of the stored manifest.
//
// Input: entries, one a line (LF), a line that begins with ">" a directory
// (see UnitsOfBytes).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/java/classpath_jar_writer.h"
#include "test/fuzz/fuzz_support.h"
#include "test/fuzz/win32/stand_in.h"

namespace korvat::fuzz {
namespace {

bool HasUnpairedSurrogate(const std::wstring& units) {
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t unit = static_cast<uint32_t>(units[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() &&
        static_cast<uint32_t>(units[i + 1]) >= 0xDC00 &&
        static_cast<uint32_t>(units[i + 1]) <= 0xDFFF) {
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

// The unreserved characters of a URL (RFC 3986) and the path's "/".
bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower-case hex is not the form written
}

void CheckUrl(const std::wstring& entry, bool is_directory, const std::string& url) {
  std::string decoded;
  for (size_t i = 0; i < url.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (c != '%') {
      FUZZ_EXPECT(Unreserved(c), Shown(url));
      decoded += url[i];
      continue;
    }
    FUZZ_EXPECT(i + 2 < url.size() && HexValue(url[i + 1]) >= 0 && HexValue(url[i + 2]) >= 0,
                Shown(url));
    const unsigned char byte = static_cast<unsigned char>(HexValue(url[i + 1]) * 16 + HexValue(url[i + 2]));
    FUZZ_EXPECT(!Unreserved(byte), Shown(url) << " escapes a byte that stands as itself");
    decoded += static_cast<char>(byte);
    i += 2;
  }
  std::string expected = Utf8OfUnits(entry);
  for (char& c : expected) {
    if (c == '\\') c = '/';
  }
  if (is_directory && (expected.empty() || expected.back() != '/')) expected += '/';
  FUZZ_EXPECT(decoded == expected, Shown(entry) << " -> " << Shown(url));
}

void CheckManifest(const std::string& text, const std::vector<std::string>& urls) {
  FUZZ_EXPECT(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0, Shown(text));
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  FUZZ_EXPECT(lines.size() >= 2 && lines[0] == "Manifest-Version: 1.0", Shown(text));
  std::string unfolded;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    FUZZ_EXPECT(line.size() <= 72, Shown(line) << " is " << line.size() << " bytes");
    FUZZ_EXPECT(line.find_first_of("\r\n") == std::string::npos, Shown(line));
    FUZZ_EXPECT(i == 1 || (!line.empty() && line[0] == ' '), Shown(line));
    unfolded += i == 1 ? line : line.substr(1);
  }
  std::string expected = "Class-Path:";
  for (const std::string& url : urls) expected += " " + url;
  FUZZ_EXPECT(unfolded == expected, Shown(unfolded) << " instead of " << Shown(expected));
  // Read back as the JVM splits the attribute: at spaces.
  const std::vector<std::string_view> pieces =
      SplitAt(std::string_view(unfolded).substr(std::string("Class-Path:").size()), ' ');
  FUZZ_EXPECT(pieces.size() == urls.size() + 1, Shown(unfolded));
  for (size_t i = 0; i < urls.size(); ++i) FUZZ_EXPECT(pieces[i + 1] == urls[i], Shown(unfolded));
}

// --- An independent ZIP reader ----------------------------------------------

uint32_t Field(const std::string& zip, size_t at, size_t bytes) {
  FUZZ_EXPECT(at + bytes <= zip.size(), "a field at " << at << " past the end");
  uint32_t value = 0;
  for (size_t i = bytes; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(zip[at + i]);
  return value;
}

// CRC-32 of the ZIP format (PKWARE's APPNOTE.TXT: reflected, polynomial
// 0xEDB88320), bit by bit.
uint32_t BitwiseCrc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Reads the archive as its one entry, META-INF/MANIFEST.MF, stored, and
// returns the entry's bytes.
std::string ReadOnlyEntry(const std::string& zip) {
  const std::string name = "META-INF/MANIFEST.MF";
  // The end of central directory record, with no comment, ends the file.
  FUZZ_EXPECT(zip.size() >= 22, zip.size());
  const size_t end = zip.size() - 22;
  FUZZ_EXPECT(Field(zip, end, 4) == 0x06054b50, "no end record");
  FUZZ_EXPECT(Field(zip, end + 4, 2) == 0 && Field(zip, end + 6, 2) == 0, "disk numbers");
  FUZZ_EXPECT(Field(zip, end + 8, 2) == 1 && Field(zip, end + 10, 2) == 1, "entry counts");
  FUZZ_EXPECT(Field(zip, end + 20, 2) == 0, "comment");
  const uint32_t central_size = Field(zip, end + 12, 4);
  const uint32_t central = Field(zip, end + 16, 4);
  FUZZ_EXPECT(size_t{central} + central_size == end, "the central directory ends at the end record");

  FUZZ_EXPECT(Field(zip, central, 4) == 0x02014b50, "no central header");
  const uint32_t name_size = Field(zip, central + 28, 2);
  FUZZ_EXPECT(central_size == 46 + name_size + Field(zip, central + 30, 2) + Field(zip, central + 32, 2),
              "central directory size");
  FUZZ_EXPECT(zip.compare(central + 46, name_size, name) == 0 && name_size == name.size(), "name");
  FUZZ_EXPECT(Field(zip, central + 8, 2) == 0 && Field(zip, central + 10, 2) == 0, "flags, method");
  const uint32_t crc = Field(zip, central + 16, 4);
  const uint32_t stored = Field(zip, central + 20, 4);
  FUZZ_EXPECT(Field(zip, central + 24, 4) == stored, "stored: the sizes are equal");
  FUZZ_EXPECT(Field(zip, central + 34, 2) == 0, "disk");
  const uint32_t local = Field(zip, central + 42, 4);
  const uint32_t date = Field(zip, central + 14, 2);
  FUZZ_EXPECT(((date >> 5) & 0xF) >= 1 && ((date >> 5) & 0xF) <= 12 && (date & 0x1F) >= 1,
              "a DOS date");

  // The local header repeats what the central one says.
  FUZZ_EXPECT(Field(zip, local, 4) == 0x04034b50, "no local header");
  FUZZ_EXPECT(Field(zip, local + 4, 2) == Field(zip, central + 6, 2), "version needed");
  for (const size_t field : {6, 8, 10, 12, 14, 18, 22, 26}) {
    const size_t bytes = field == 14 || field == 18 || field == 22 ? 4 : 2;
    FUZZ_EXPECT(Field(zip, local + field, bytes) == Field(zip, central + field + 2, bytes),
                "local field " << field);
  }
  FUZZ_EXPECT(zip.compare(local + 30, name_size, name) == 0, "local name");
  const size_t data = local + 30 + name_size + Field(zip, local + 28, 2);
  FUZZ_EXPECT(data + stored == central, "the data reaches the central directory");
  const std::string entry = zip.substr(data, stored);
  FUZZ_EXPECT(BitwiseCrc32(entry) == crc, "CRC-32");
  return entry;
}

}  // namespace
}  // namespace korvat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvat::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> urls;
  for (std::string_view line : SplitAt(input, '\n')) {
    const bool is_directory = !line.empty() && line[0] == '>';
    if (is_directory) line.remove_prefix(1);
    const std::wstring entry = UnitsOfBytes(line);
    std::string url = "untouched";
    const bool made = korvat::launcher::ClasspathEntryUrl(entry, is_directory, &url);
    FUZZ_EXPECT(made == !HasUnpairedSurrogate(entry), Shown(entry));
    if (!made) {
      FUZZ_EXPECT(url.empty(), Shown(url));
      continue;
    }
    CheckUrl(entry, is_directory, url);
    urls.push_back(url);
  }
  const std::string manifest = korvat::launcher::JarManifestTextForTesting(urls);
  CheckManifest(manifest, urls);
  const std::string zip = korvat::launcher::StoredZipWithManifest(manifest);
  FUZZ_EXPECT(ReadOnlyEntry(zip) == manifest, "the stored manifest");
  return 0;
}
