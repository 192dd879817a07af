#include "launcher/runfiles_manifest.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "launcher/launcher_error.h"
#include "launcher/path_helpers.h"
#include "native/windows/text.h"
#include "util/scoped_handle.h"

namespace korvat::launcher {
namespace {

constexpr size_t kChunkSize = 1 << 16;

// Takes one line (without its line feed) into the map.
void AddManifestLine(std::unordered_map<std::wstring, std::wstring>& entries,
                     const char* line, size_t size, std::wstring* key) {
  const void* blank = std::memchr(line, ' ', size);
  if (blank == nullptr) {
    ExitWithLauncherError(L"Wrong MANIFEST format at line: ",
                          Narrow(std::string_view(line, size)));
  }
  const size_t split = static_cast<const char*>(blank) - line;
  key->clear();
  native::AppendWidenedBytes(key, std::string_view(line, split));
  auto [slot, inserted] = entries.try_emplace(std::move(*key));
  if (inserted) {
    native::AppendWidenedBytes(
        &slot->second, std::string_view(line + split + 1, size - split - 1));
  }
}

}  // namespace

void LoadManifestOrExit(std::unordered_map<std::wstring, std::wstring>& entries,
                        const std::wstring& path,
                        const std::wstring& manifest_path) {
  const std::wstring absolute = AbsoluteWindowsPathOrExit(path.c_str());
  // Binary reading with the text mode's one rule for line ends done here (a
  // carriage return directly before a line feed is dropped): one pass over
  // fixed chunks, no copy of the file kept.
  tessel_util::ScopedFile file(_wfopen(absolute.c_str(), L"rb"));
  if (!file) {
    ExitWithLauncherError(L"Couldn't open MANIFEST file: ", manifest_path);
  }
  // One bucket array sized from the file up front instead of a rehash each
  // time the map doubles; a line is rarely shorter than 32 bytes.
  if (_fseeki64(file.get(), 0, SEEK_END) == 0) {
    const int64_t size = _ftelli64(file.get());
    if (size > 0) entries.reserve(static_cast<size_t>(size / 32));
    _fseeki64(file.get(), 0, SEEK_SET);
  }
  std::unique_ptr<char[]> chunk(new char[kChunkSize]);
  std::string carry;  // a line that runs over the end of a chunk
  std::wstring key;  // reused while lines repeat a runfiles path
  auto add = [&](const char* line, size_t size) {
    if (size > 0 && line[size - 1] == '\r') --size;
    AddManifestLine(entries, line, size, &key);
  };
  size_t read;
  while ((read = std::fread(chunk.get(), 1, kChunkSize, file.get())) > 0) {
    const char* start = chunk.get();
    const char* end = start + read;
    while (start < end) {
      const char* feed =
          static_cast<const char*>(std::memchr(start, '\n', end - start));
      if (feed == nullptr) {
        carry.append(start, end);
        break;
      }
      if (carry.empty()) {
        add(start, feed - start);
      } else {
        carry.append(start, feed);
        add(carry.data(), carry.size());
        carry.clear();
      }
      start = feed + 1;
    }
  }
  if (std::ferror(file.get())) {
    ExitWithLauncherError(L"Couldn't read MANIFEST file: ", manifest_path);
  }
  // The last line needs no line end; a lone carriage return there is kept,
  // as text mode keeps it.
  if (!carry.empty()) AddManifestLine(entries, carry.data(), carry.size(), &key);
}

}  // namespace korvat::launcher
