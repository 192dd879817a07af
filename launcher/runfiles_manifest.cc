#include "launcher/runfiles_manifest.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "launcher/launcher_error.h"
#include "launcher/path_helpers.h"
#include "native/windows/text.h"
#include "util/scoped_handle.h"

namespace korvat::launcher {
namespace {

using tessel_util::ScopedHandle;

constexpr size_t kNone = static_cast<size_t>(-1);

// A slot holds the line's offset + 1 in its low bits (a view in a 64-bit
// process is smaller than 2^47 bytes) and the top bits of the hash above.
constexpr int kTagShift = 48;
constexpr uint64_t kOffsetMask = (uint64_t{1} << kTagShift) - 1;
constexpr uint64_t kTagMask = ~kOffsetMask;

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;
constexpr uint64_t kGolden = 0x9E3779B97F4A7C15;

uint64_t LoadWord(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}

// Nonzero when a byte of `word` is 0.
uint64_t ZeroByteBits(uint64_t word) { return (word - kOnes) & ~word & kHighBits; }

// The first position at or after `pos` that holds `a` or `b`, or `size`.
// Eight bytes at a time: the runtime's memchr under Wine reads one.
size_t FindEither(const char* bytes, size_t pos, size_t size, char a, char b) {
  const uint64_t all_a = kOnes * static_cast<unsigned char>(a);
  const uint64_t all_b = kOnes * static_cast<unsigned char>(b);
  while (pos + sizeof(uint64_t) <= size) {
    const uint64_t word = LoadWord(bytes + pos);
    if ((ZeroByteBits(word ^ all_a) | ZeroByteBits(word ^ all_b)) != 0) break;
    pos += sizeof(uint64_t);
  }
  while (pos < size && bytes[pos] != a && bytes[pos] != b) ++pos;
  return pos;
}

struct LineBounds {
  size_t blank;  // the first blank, or kNone
  size_t end;    // without the line feed and a carriage return before it
  size_t next;   // the start of the next line, or `size`
};

// The line starting at `start`. Only a line that ends in a line feed loses
// a carriage return before it: text mode keeps a lone one at the very end.
LineBounds MeasureLine(const char* bytes, size_t size, size_t start) {
  LineBounds line;
  size_t feed = FindEither(bytes, start, size, ' ', '\n');
  line.blank = kNone;
  if (feed < size && bytes[feed] == ' ') {
    line.blank = feed;
    feed = FindEither(bytes, feed + 1, size, '\n', '\n');
  }
  line.end = feed;
  line.next = size;
  if (feed < size) {
    line.next = feed + 1;
    if (line.end > start && bytes[line.end - 1] == '\r') --line.end;
  }
  return line;
}

// Counts the lines; the first empty line or line without a blank ends the
// process.
size_t CountLinesOrExit(const char* bytes, size_t size) {
  size_t count = 0;
  for (size_t start = 0; start < size; ++count) {
    const LineBounds line = MeasureLine(bytes, size, start);
    if (line.blank == kNone) {
      ExitWithLauncherError(
          L"Wrong MANIFEST format at line: ",
          Narrow(std::string_view(bytes + start, line.end - start)));
    }
    start = line.next;
  }
  return count;
}

// Eight bytes at a time, then a final mix (MurmurHash3's) so that the low
// bits, which pick the slot, depend on every byte.
uint64_t HashBytes(std::string_view bytes) {
  uint64_t hash = bytes.size() * kGolden;
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= bytes.size(); i += sizeof(uint64_t)) {
    hash = (hash ^ LoadWord(bytes.data() + i)) * kGolden;
    hash ^= hash >> 32;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
  hash = (hash ^ tail) * kGolden;
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCD;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53;
  hash ^= hash >> 33;
  return hash;
}

[[noreturn]] void ExitUnreadable(const std::wstring& manifest_path) {
  ExitWithLauncherError(L"Couldn't read MANIFEST file: ", manifest_path);
}

}  // namespace

ManifestEntries::Line ManifestEntries::LineAt(size_t start) const {
  const LineBounds bounds = MeasureLine(bytes_, size_, start);
  return Line{std::string_view(bytes_ + start, bounds.blank - start),
              std::string_view(bytes_ + bounds.blank + 1,
                               bounds.end - bounds.blank - 1),
              bounds.next};
}

size_t ManifestEntries::Probe(const uint64_t* slots,
                              std::string_view runfiles_path,
                              uint64_t hash) const {
  size_t i = hash & index_mask_;
  while (slots[i] != 0) {
    if ((slots[i] & kTagMask) == (hash & kTagMask)) {
      const size_t start = (slots[i] & kOffsetMask) - 1;
      const size_t blank = FindEither(bytes_, start, size_, ' ', ' ');
      if (std::string_view(bytes_ + start, blank - start) == runfiles_path) {
        return i;
      }
    }
    i = (i + 1) & index_mask_;
  }
  return i;
}

void ManifestEntries::BuildIndex() const {
  // At most half full, so that a probe meets a free slot soon.
  size_t capacity = 2;
  while (capacity < 2 * line_count_) capacity *= 2;
  // One block of zeroed pages, committed as they are touched and left to
  // the process's exit.
  void* block = VirtualAlloc(nullptr, capacity * sizeof(uint64_t),
                             MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  // Out of memory ends the launcher as a failed allocation does anywhere.
  if (block == nullptr) std::abort();
  uint64_t* slots = static_cast<uint64_t*>(block);
  index_mask_ = capacity - 1;
  for (size_t start = 0; start < size_;) {
    const Line line = LineAt(start);
    const uint64_t hash = HashBytes(line.runfiles_path);
    uint64_t& slot = slots[Probe(slots, line.runfiles_path, hash)];
    // Taken slots belong to an earlier line of this runfiles path: the
    // first line wins.
    if (slot == 0) slot = (start + 1) | (hash & kTagMask);
    start = line.next;
  }
  index_ = slots;
}

bool ManifestEntries::Find(std::wstring_view runfiles_path,
                           std::wstring* real_path) const {
  if (line_count_ == 0) return false;
  std::string key(runfiles_path.size(), '\0');
  for (size_t i = 0; i < runfiles_path.size(); ++i) {
    // The file's bytes were widened one to one, so a character above 255
    // matches none of them.
    if (static_cast<uint32_t>(runfiles_path[i]) > 0xFF) return false;
    key[i] = static_cast<char>(runfiles_path[i]);
  }
  if (index_ == nullptr) BuildIndex();
  const uint64_t slot = index_[Probe(index_, key, HashBytes(key))];
  if (slot == 0) return false;
  real_path->clear();
  native::AppendWidenedBytes(real_path,
                             LineAt((slot & kOffsetMask) - 1).real_path);
  return true;
}

void LoadManifestOrExit(ManifestEntries& entries,
                        const std::wstring& manifest_path) {
  const std::wstring path = AbsoluteWindowsPathOrExit(manifest_path.c_str());
  // The runtime's fopen shares the file for reading and writing alike.
  const ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    ExitWithLauncherError(L"Couldn't open MANIFEST file: ", manifest_path);
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) ExitUnreadable(manifest_path);
  // An empty file holds no lines, and cannot be mapped.
  if (size.QuadPart == 0) return;
  const ScopedHandle mapping(
      CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) ExitUnreadable(manifest_path);
  // The view keeps the file mapped after both handles are closed.
  const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
  if (view == nullptr) ExitUnreadable(manifest_path);
  const char* bytes = static_cast<const char*>(view);
  const size_t length = static_cast<size_t>(size.QuadPart);
  entries.line_count_ = CountLinesOrExit(bytes, length);
  entries.bytes_ = bytes;
  entries.size_ = length;
}

}  // namespace korvat::launcher
