// The bytes of a classpath jar: Class-Path URLs, the manifest text cut into
// lines, and a stored ZIP around it.
#include "launcher/java/classpath_jar_writer.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "launcher/launcher_error.h"
#include "native/windows/little_endian.h"
#include "native/windows/text.h"
#include "util/utf8.h"

namespace korvat::launcher {
namespace {

// --- Class-Path URLs -------------------------------------------------------

constexpr char kUpperHex[] = "0123456789ABCDEF";

// Whether a URL keeps `byte` as it is: A-Z a-z 0-9 - . _ ~ /.
bool StandsAsItself(unsigned char byte) {
  const unsigned char lower = byte | 0x20;
  return (lower >= 'a' && lower <= 'z') || (byte >= '0' && byte <= '9') ||
         std::memchr("-._~/", byte, 5) != nullptr;
}

// --- The manifest ----------------------------------------------------------

constexpr size_t kLineBytes = 71;

// --- The archive -----------------------------------------------------------

// The table is made at each call, not kept in the image: its 2,048 steps
// are nothing beside the manifest's bytes, and every copy of the launcher
// is 1 KiB smaller.
void FillCrc32Table(uint32_t* table) {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t value = n;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
    }
    table[n] = value;
  }
}

uint32_t Crc32(std::string_view bytes) {
  uint32_t table[256];
  FillCrc32Table(table);
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

constexpr char kManifestName[] = "META-INF/MANIFEST.MF";
constexpr uint16_t kNameSize = sizeof(kManifestName) - 1;
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndOfCentralSignature = 0x06054b50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndOfCentralSize = 22;
constexpr uint16_t kVersionNeeded = 10;  // 1.0: stored data, no extras
constexpr uint16_t kVersionMadeBy = 20;  // 2.0, MS-DOS attributes
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01

void Put16(char* at, uint16_t value) { native::StoreLittleEndian(at, value); }
void Put32(char* at, uint32_t value) { native::StoreLittleEndian(at, value); }

// The fields that the local and the central header share, from "version
// needed" through "extra field length", at `at` in zeroed bytes: the flags,
// the method (stored), the time (00:00:00) and the extra field length stay
// 0.
void PutCommonFields(char* at, uint32_t crc, uint32_t size) {
  Put16(at, kVersionNeeded);
  Put16(at + 8, kDosDate);
  Put32(at + 10, crc);
  Put32(at + 14, size);  // compressed
  Put32(at + 18, size);  // uncompressed
  Put16(at + 22, kNameSize);
}

}  // namespace

bool ClasspathEntryUrl(const std::wstring& entry, bool is_directory,
                       std::string* url) {
  url->clear();
  std::string utf8;
  if (!tessel_util::EncodeUtf8(entry, &utf8)) return false;
  // Written in place into room for an escape of every byte and a closing
  // '/', then cut.
  url->resize(3 * utf8.size() + 1);
  char* const start = &(*url)[0];
  char* out = start;
  for (const char c : utf8) {
    const unsigned char byte = c == '\\' ? '/' : static_cast<unsigned char>(c);
    if (StandsAsItself(byte)) {
      *out++ = static_cast<char>(byte);
    } else {
      out[0] = '%';
      out[1] = kUpperHex[byte >> 4];
      out[2] = kUpperHex[byte & 0xF];
      out += 3;
    }
  }
  if (is_directory && (out == start || out[-1] != '/')) *out++ = '/';
  url->resize(out - start);
  return true;
}

void JarManifestTextOfClassPath(std::string_view class_path,
                                std::string* text) {
  std::string line = "Class-Path:";
  line += class_path;
  native::AssignText(text, "Manifest-Version: 1.0\r\n");
  for (size_t start = 0; start < line.size(); start += kLineBytes) {
    if (start != 0) *text += "\r\n ";
    text->append(line.data() + start, std::min(kLineBytes, line.size() - start));
  }
  *text += "\r\n";
}

std::string JarManifestTextForTesting(const std::vector<std::string>& entry_urls) {
  std::string class_path;
  for (const std::string& url : entry_urls) {
    class_path += ' ';
    class_path += url;
  }
  std::string text;
  JarManifestTextOfClassPath(class_path, &text);
  return text;
}

std::string StoredZipWithManifest(const std::string& manifest_text) {
  const size_t central_offset =
      kLocalHeaderSize + kNameSize + manifest_text.size();
  const size_t central_size = kCentralHeaderSize + kNameSize;
  const size_t total = central_offset + central_size + kEndOfCentralSize;
  std::string zip;
  if (total > 0xFFFFFFFFu) return zip;
  const uint32_t size = static_cast<uint32_t>(manifest_text.size());
  const uint32_t crc = Crc32(manifest_text);

  // Every field left out below is 0, as the zeroed bytes have it.
  zip.resize(total);
  char* const local = &zip[0];
  Put32(local, kLocalHeaderSignature);
  PutCommonFields(local + 4, crc, size);
  std::memcpy(local + kLocalHeaderSize, kManifestName, kNameSize);
  std::memcpy(local + kLocalHeaderSize + kNameSize, manifest_text.data(), size);

  // Its local header is at offset 0.
  char* const central = local + central_offset;
  Put32(central, kCentralHeaderSignature);
  Put16(central + 4, kVersionMadeBy);
  PutCommonFields(central + 6, crc, size);
  std::memcpy(central + kCentralHeaderSize, kManifestName, kNameSize);

  // One disk, numbered 0, and no comment.
  char* const end = central + central_size;
  Put32(end, kEndOfCentralSignature);
  Put16(end + 8, 1);   // entries on this disk
  Put16(end + 10, 1);  // entries in all
  Put32(end + 12, static_cast<uint32_t>(central_size));
  Put32(end + 16, static_cast<uint32_t>(central_offset));
  return zip;
}

}  // namespace korvat::launcher
