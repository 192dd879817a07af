#include "launcher/classpath_jar_writer.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "launcher/launcher_error.h"
#include "native/windows/text.h"
#include "util/scoped_handle.h"

namespace korvat::launcher {
namespace {

static_assert(sizeof(wchar_t) == 2, "wide text is UTF-16");

// --- Class-Path URLs -------------------------------------------------------

// For each ASCII character, the character that stands for it in a URL, or
// 0 when it is written as %XX. `\` stands as `/`.
struct AsciiUrlTable {
  char url[128];
};

constexpr AsciiUrlTable MakeAsciiUrlTable() {
  AsciiUrlTable table{};
  for (char c = 'A'; c <= 'Z'; ++c) table.url[static_cast<int>(c)] = c;
  for (char c = 'a'; c <= 'z'; ++c) table.url[static_cast<int>(c)] = c;
  for (char c = '0'; c <= '9'; ++c) table.url[static_cast<int>(c)] = c;
  for (char c : {'-', '.', '_', '~', '/'}) table.url[static_cast<int>(c)] = c;
  table.url[static_cast<int>('\\')] = '/';
  return table;
}

constexpr AsciiUrlTable kAsciiUrl = MakeAsciiUrlTable();
constexpr char kUpperHex[] = "0123456789ABCDEF";

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// True when the unit at `i` and the next one form a surrogate pair.
bool IsSurrogatePairAt(const std::wstring& text, size_t i) {
  return IsHighSurrogate(static_cast<uint16_t>(text[i])) && i + 1 < text.size() &&
         IsLowSurrogate(static_cast<uint16_t>(text[i + 1]));
}

// The URL size of `text`: 1 for a character that stands as itself, 3 for
// each UTF-8 byte of any other. False for an unpaired surrogate.
bool UrlSize(const std::wstring& text, size_t* size) {
  size_t total = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t unit = static_cast<uint16_t>(text[i]);
    if (unit < 0x80) {
      total += kAsciiUrl.url[unit] != 0 ? 1 : 3;
    } else if (unit < 0x800) {
      total += 6;
    } else if (IsSurrogatePairAt(text, i)) {
      total += 12;
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      return false;
    } else {
      total += 9;
    }
  }
  *size = total;
  return true;
}

char* PutEscape(uint32_t byte, char* out) {
  out[0] = '%';
  out[1] = kUpperHex[byte >> 4];
  out[2] = kUpperHex[byte & 0xF];
  return out + 3;
}

// The %XX escapes of the UTF-8 bytes of a code point above U+007F.
char* PutEscapedCodePoint(uint32_t code_point, char* out) {
  if (code_point < 0x800) {
    out = PutEscape(0xC0 | (code_point >> 6), out);
  } else if (code_point < 0x10000) {
    out = PutEscape(0xE0 | (code_point >> 12), out);
    out = PutEscape(0x80 | ((code_point >> 6) & 0x3F), out);
  } else {
    out = PutEscape(0xF0 | (code_point >> 18), out);
    out = PutEscape(0x80 | ((code_point >> 12) & 0x3F), out);
    out = PutEscape(0x80 | ((code_point >> 6) & 0x3F), out);
  }
  return PutEscape(0x80 | (code_point & 0x3F), out);
}

// --- The manifest ----------------------------------------------------------

constexpr std::string_view kManifestVersionLine = "Manifest-Version: 1.0\r\n";
constexpr std::string_view kClassPathName = "Class-Path:";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kContinuation = "\r\n ";
constexpr size_t kLineBytes = 71;

// Appends text to `out` as one logical line, cut every kLineBytes bytes
// into continuation lines.
class CutLineWriter {
 public:
  explicit CutLineWriter(std::string* out) : out_(out) {}

  void Append(std::string_view text) {
    while (!text.empty()) {
      if (column_ == kLineBytes) {
        out_->append(kContinuation.data(), kContinuation.size());
        column_ = 0;
      }
      const size_t take = std::min(text.size(), kLineBytes - column_);
      out_->append(text.data(), take);
      column_ += take;
      text.remove_prefix(take);
    }
  }

 private:
  std::string* out_;
  size_t column_ = 0;
};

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

constexpr std::string_view kManifestName = "META-INF/MANIFEST.MF";
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndOfCentralSignature = 0x06054b50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndOfCentralSize = 22;
constexpr uint16_t kVersionNeeded = 10;  // 1.0: stored data, no extras
constexpr uint16_t kVersionMadeBy = 20;  // 2.0, MS-DOS attributes
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kDosTime = 0;                         // 00:00:00
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;   // 1980-01-01

void AppendLe16(uint16_t value, std::string* out) {
  const char bytes[2] = {static_cast<char>(value & 0xFF),
                         static_cast<char>(value >> 8)};
  out->append(bytes, 2);
}

void AppendLe32(uint32_t value, std::string* out) {
  const char bytes[4] = {
      static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
      static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
  out->append(bytes, 4);
}

// The fields that the local and the central header share, from "version
// needed" through "extra field length".
void AppendCommonFields(uint32_t crc, uint32_t size, std::string* out) {
  AppendLe16(kVersionNeeded, out);
  AppendLe16(0, out);  // general-purpose flags
  AppendLe16(kMethodStored, out);
  AppendLe16(kDosTime, out);
  AppendLe16(kDosDate, out);
  AppendLe32(crc, out);
  AppendLe32(size, out);  // compressed
  AppendLe32(size, out);  // uncompressed
  AppendLe16(static_cast<uint16_t>(kManifestName.size()), out);
  AppendLe16(0, out);  // extra field length
}

// --- Files -----------------------------------------------------------------

using FileHandle = tessel_util::ScopedHandle;

// One write asks for at most this much, well inside a DWORD.
constexpr size_t kWriteChunk = size_t{1} << 30;

// DescribeLastError's text without the line break the system ends it in,
// since it stands inside a launcher error's one line.
std::wstring LastErrorText() {
  std::string text = DescribeLastError();
  while (!text.empty() &&
         (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return native::WidenBytes(text);
}

}  // namespace

bool ClasspathEntryUrl(const std::wstring& entry, bool is_directory,
                       std::string* url) {
  url->clear();
  // The exact size first, so that the characters are written into place.
  size_t size = 0;
  if (!UrlSize(entry, &size)) return false;
  url->resize(size);
  char* out = &(*url)[0];
  for (size_t i = 0; i < entry.size(); ++i) {
    uint32_t unit = static_cast<uint16_t>(entry[i]);
    if (unit < 0x80) {
      const char c = kAsciiUrl.url[unit];
      if (c != 0) {
        *out++ = c;
      } else {
        out = PutEscape(unit, out);
      }
      continue;
    }
    if (IsSurrogatePairAt(entry, i)) {
      const uint32_t low = static_cast<uint16_t>(entry[++i]);
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    out = PutEscapedCodePoint(unit, out);
  }
  if (is_directory && (url->empty() || url->back() != '/')) url->push_back('/');
  return true;
}

std::string JarManifestText(const std::vector<std::string>& entry_urls) {
  size_t class_path_size = kClassPathName.size();
  for (const std::string& url : entry_urls) class_path_size += 1 + url.size();
  const size_t continuations = (class_path_size - 1) / kLineBytes;

  std::string text;
  text.reserve(kManifestVersionLine.size() + class_path_size +
               continuations * kContinuation.size() + kLineEnd.size());
  text.append(kManifestVersionLine.data(), kManifestVersionLine.size());
  CutLineWriter class_path(&text);
  class_path.Append(kClassPathName);
  for (const std::string& url : entry_urls) {
    class_path.Append(" ");
    class_path.Append(url);
  }
  text.append(kLineEnd.data(), kLineEnd.size());
  return text;
}

std::string StoredZipWithManifest(const std::string& manifest_text) {
  const size_t name_size = kManifestName.size();
  const size_t central_offset = kLocalHeaderSize + name_size + manifest_text.size();
  const size_t central_size = kCentralHeaderSize + name_size;
  const size_t total = central_offset + central_size + kEndOfCentralSize;
  if (total > 0xFFFFFFFFu) return std::string();
  const uint32_t size = static_cast<uint32_t>(manifest_text.size());
  const uint32_t crc = Crc32(manifest_text);

  std::string zip;
  zip.reserve(total);
  AppendLe32(kLocalHeaderSignature, &zip);
  AppendCommonFields(crc, size, &zip);
  zip.append(kManifestName.data(), name_size);
  zip.append(manifest_text);

  AppendLe32(kCentralHeaderSignature, &zip);
  AppendLe16(kVersionMadeBy, &zip);
  AppendCommonFields(crc, size, &zip);
  AppendLe16(0, &zip);  // file comment length
  AppendLe16(0, &zip);  // disk number start
  AppendLe16(0, &zip);  // internal attributes
  AppendLe32(0, &zip);  // external attributes
  AppendLe32(0, &zip);  // offset of the local header
  zip.append(kManifestName.data(), name_size);

  AppendLe32(kEndOfCentralSignature, &zip);
  AppendLe16(0, &zip);  // this disk
  AppendLe16(0, &zip);  // disk with the central directory
  AppendLe16(1, &zip);  // entries on this disk
  AppendLe16(1, &zip);  // entries in all
  AppendLe32(static_cast<uint32_t>(central_size), &zip);
  AppendLe32(static_cast<uint32_t>(central_offset), &zip);
  AppendLe16(0, &zip);  // comment length
  return zip;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes,
                    std::wstring* error) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    *error = LastErrorText();
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk =
        static_cast<DWORD>(std::min(bytes.size() - done, kWriteChunk));
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr)) {
      *error = LastErrorText();
      return false;
    }
    done += written;
    if (written != chunk) {
      *error = L"wrote only " + native::WideDecimalText(done) + L" of " +
               native::WideDecimalText(bytes.size()) + L" bytes";
      return false;
    }
  }
  if (!CloseHandle(file.release())) {
    *error = LastErrorText();
    return false;
  }
  return true;
}

}  // namespace korvat::launcher
