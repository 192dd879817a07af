// The version a launcher image carries in its version resource, read from
// the file without loading it.
#include "tools/launcher_version.h"

#include <cstddef>
#include <cstdint>

#include "native/windows/little_endian.h"

namespace korvat::tools {
namespace {

constexpr char kKey[] = "FileVersion";
constexpr size_t kHeaderSize = 6;
constexpr uint16_t kTextType = 1;
constexpr size_t kLongestVersion = 32;

uint16_t WordAt(std::string_view bytes, size_t at) {
  return native::LoadLittleEndian<uint16_t>(bytes.data() + at);
}

// The key as UTF-16LE with its terminator.
std::string WideKey() {
  std::string key;
  for (const char c : kKey) {
    key += c;
    key += '\0';
  }
  return key;
}

// The version text of the entry whose key starts at `key_at`, or "".
std::string VersionAt(std::string_view image, size_t key_at, size_t key_size) {
  if (key_at < kHeaderSize || key_at % 2 != 0) return "";
  const size_t header = key_at - kHeaderSize;
  const size_t characters = WordAt(image, header + 2);
  if (WordAt(image, header + 4) != kTextType || characters == 0 ||
      characters > kLongestVersion) {
    return "";
  }
  size_t at = header + ((kHeaderSize + key_size + 3) & ~size_t{3});
  std::string version;
  for (; version.size() < characters && at + 2 <= image.size(); at += 2) {
    const uint16_t c = WordAt(image, at);
    if (c == 0) break;
    if ((c < '0' || c > '9') && c != '.') return "";
    version += static_cast<char>(c);
  }
  return version;
}

}  // namespace

std::string FindLauncherVersion(std::string_view image) {
  const std::string key = WideKey();
  for (size_t at = image.find(key); at != std::string_view::npos;
       at = image.find(key, at + 1)) {
    const std::string version = VersionAt(image, at, key.size());
    if (!version.empty()) return version;
  }
  return "";
}

}  // namespace korvat::tools
