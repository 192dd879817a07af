// The runfiles manifest: one check of every line, and an index of the lines
// for lookups, over the mapped file.
#include "launcher/runfiles/runfiles_manifest.h"

#include <emmintrin.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "launcher/launcher_error.h"
#include "launcher/files.h"
#include "native/windows/text.h"
#include "util/utf8.h"

#ifdef _MSC_VER
#include <intrin.h>
#endif

namespace korvat::launcher {

using tessel_util::DecodeUtf8OrBytes;
using tessel_util::EncodeUtf8;
using tessel_util::IsUtf8;

namespace {

constexpr size_t kNoBlank = static_cast<size_t>(-1);
constexpr size_t kBlockSize = 16;

// A slot holds the line's offset + 1 in its low bits (a view in a 64-bit
// process is smaller than 2^47 bytes) and the top bits of the hash above,
// so that most slots of other runfiles paths are passed over without
// reading the file.
constexpr int kTagShift = 48;
constexpr uint64_t kOffsetMask = (uint64_t{1} << kTagShift) - 1;
constexpr uint64_t kTagMask = ~kOffsetMask;

// Lines whose slots are fetched ahead while the index is built: a slot is
// a cache miss, and several misses are waited for at once.
constexpr size_t kFetchAhead = 8;

constexpr uint64_t kGolden = 0x9E3779B97F4A7C15;

int LowestBit(uint32_t bits) {
#ifdef _MSC_VER
  unsigned long index;
  _BitScanForward(&index, bits);
  return static_cast<int>(index);
#else
  return __builtin_ctz(bits);
#endif
}

// One bit for each byte of `block` that equals `byte`.
uint32_t BitsOf(__m128i block, char byte) {
  return static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(byte))));
}

// Calls on_line(start, blank, end, high) for each line of `bytes` until it
// returns false: `blank` is the line's first blank or kNoBlank, `end` where
// it ends without its line end, `high` whether it holds a byte above 0x7F.
// Lines end with a line feed, which goes with a carriage return directly
// before it; the last line needs no line feed (and keeps a lone carriage
// return, as text mode does). Sixteen bytes at a time, with the line feeds,
// blanks and high bytes among them as bits.
template <typename OnLine>
bool WalkLines(const char* bytes, size_t size, OnLine on_line) {
  size_t line_start = 0;
  size_t blank = kNoBlank;
  bool high = false;
  for (size_t block = 0; block < size; block += kBlockSize) {
    __m128i chunk;
    if (block + kBlockSize <= size) {
      chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + block));
    } else {
      // The end of the file, padded with bytes that are none of them.
      char tail[kBlockSize] = {};
      std::memcpy(tail, bytes + block, size - block);
      chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail));
    }
    uint32_t feeds = BitsOf(chunk, '\n');
    // Only blanks and high bytes after the last line feed taken are left.
    uint32_t blanks = BitsOf(chunk, ' ');
    uint32_t highs = static_cast<uint32_t>(_mm_movemask_epi8(chunk));
    while (feeds != 0) {
      const int bit = LowestBit(feeds);
      const uint32_t up_to_feed = (uint32_t{2} << bit) - 1;
      if (blank == kNoBlank && (blanks & up_to_feed) != 0) {
        blank = block + LowestBit(blanks);
      }
      high = high || (highs & up_to_feed) != 0;
      const size_t feed = block + bit;
      size_t end = feed;
      if (end > line_start && bytes[end - 1] == '\r') --end;
      if (!on_line(line_start, blank, end, high)) return false;
      feeds &= ~up_to_feed;
      blanks &= ~up_to_feed;
      highs &= ~up_to_feed;
      line_start = feed + 1;
      blank = kNoBlank;
      high = false;
    }
    if (blank == kNoBlank && blanks != 0) blank = block + LowestBit(blanks);
    high = high || highs != 0;
  }
  if (line_start < size) return on_line(line_start, blank, size, high);
  return true;
}

bool HasHighBytes(std::string_view bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// Build tools write the manifest in UTF-8; older manifests were read one
// character per byte. A line is read as UTF-8 when the whole of it is
// UTF-8, else byte by byte as before.
bool ReadsAsUtf8(std::string_view line, bool high) {
  return !high || IsUtf8(line);
}

// The whole line of its two parts.
std::string_view WholeLine(std::string_view runfiles_path,
                           std::string_view real_path) {
  return std::string_view(
      runfiles_path.data(),
      real_path.data() + real_path.size() - runfiles_path.data());
}

// The UTF-8 bytes of a line's runfiles path as the line reads: its own
// bytes in a UTF-8 line, else each byte's character encoded (in
// `*scratch`). Lookups compare and hash this form.
std::string_view KeyBytes(std::string_view runfiles_path, bool utf8,
                          std::string* scratch) {
  if (utf8 || !HasHighBytes(runfiles_path)) return runfiles_path;
  scratch->clear();
  for (const char c : runfiles_path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      scratch->push_back(c);
    } else {
      scratch->push_back(static_cast<char>(0xC0 | (byte >> 6)));
      scratch->push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return *scratch;
}

// Eight bytes at a time, then a final mix (MurmurHash3's) so that the low
// bits, which pick the slot, depend on every byte.
uint64_t HashBytes(std::string_view bytes) {
  uint64_t hash = bytes.size() * kGolden;
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= bytes.size(); i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof(word));
    hash = (hash ^ word) * kGolden;
    hash ^= hash >> 32;
  }
  uint64_t tail = 0;
  for (int shift = 0; i < bytes.size(); ++i, shift += 8) {
    tail |= uint64_t{static_cast<unsigned char>(bytes[i])} << shift;
  }
  hash = (hash ^ tail) * kGolden;
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCD;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53;
  hash ^= hash >> 33;
  return hash;
}

// Counts the lines; the first empty line or line without a blank ends the
// process.
size_t CountLinesOrExit(const char* bytes, size_t size) {
  size_t count = 0;
  size_t bad_start = 0;
  size_t bad_end = 0;
  const bool well_formed =
      WalkLines(bytes, size, [&](size_t start, size_t blank, size_t end, bool) {
        if (blank == kNoBlank) {
          bad_start = start;
          bad_end = end;
          return false;
        }
        ++count;
        return true;
      });
  if (!well_formed) {
    const std::string_view line(bytes + bad_start, bad_end - bad_start);
    std::wstring text;
    DecodeUtf8OrBytes(line, /*utf8=*/true, &text);
    ExitWithLauncherError("Wrong MANIFEST format at line: ", text);
  }
  return count;
}

[[noreturn]] void ExitUnreadable(const std::wstring& manifest_path) {
  ExitWithLauncherError("Couldn't read MANIFEST file: ", manifest_path);
}

struct CheckedView {
  const char* bytes;  // null for an empty file
  size_t size;
  size_t line_count;
};

// Maps the whole file at `path` and checks every line; messages name it as
// `manifest_path`. The view keeps the file mapped until it is unmapped.
CheckedView MapAndCheckOrExit(const std::wstring& path,
                              const std::wstring& manifest_path) {
  FileView view;
  switch (MapWholeFileOrExit(path, &view)) {
    case MapStatus::kMapped:
      break;
    case MapStatus::kCannotOpen:
      ExitWithLauncherError("Couldn't open MANIFEST file: ", manifest_path);
    case MapStatus::kCannotRead:
      ExitUnreadable(manifest_path);
  }
  return CheckedView{view.bytes, view.size,
                     view.bytes == nullptr ? 0 : CountLinesOrExit(view.bytes, view.size)};
}

}  // namespace

void ManifestEntries::MapOrExit() const {
  const CheckedView view = MapAndCheckOrExit(path_, manifest_path_);
  bytes_ = view.bytes;
  size_ = view.size;
  mapped_line_count_ = view.line_count;
}

void ManifestEntries::VisitLines(void* context, LineVisitor visit) const {
  if (bytes_ == nullptr) MapOrExit();
  WalkLines(bytes_, size_, [&](size_t start, size_t blank, size_t end, bool) {
    visit(context, std::string_view(bytes_ + start, blank - start),
          std::string_view(bytes_ + blank + 1, end - blank - 1));
    return true;
  });
}

void ManifestEntries::LineAt(size_t start, std::string_view* runfiles_path,
                             std::string_view* real_path) const {
  // As WalkLines splits it; the check found a blank in every line.
  const std::string_view rest(bytes_ + start, size_ - start);
  size_t end = rest.find('\n');
  if (end == std::string_view::npos) {
    end = rest.size();
  } else if (end > 0 && rest[end - 1] == '\r') {
    --end;
  }
  const size_t blank = rest.find(' ');
  *runfiles_path = std::string_view(rest.data(), blank);
  *real_path = std::string_view(rest.data() + blank + 1, end - blank - 1);
}

bool ManifestEntries::KeyAtIs(size_t start, std::string_view key) const {
  std::string_view runfiles_path;
  std::string_view real_path;
  LineAt(start, &runfiles_path, &real_path);
  if (!HasHighBytes(runfiles_path)) return runfiles_path == key;
  std::string scratch;
  return KeyBytes(runfiles_path, IsUtf8(WholeLine(runfiles_path, real_path)),
                  &scratch) == key;
}

size_t ManifestEntries::Probe(const uint64_t* slots, std::string_view key,
                              uint64_t hash) const {
  size_t i = hash & index_mask_;
  while (slots[i] != 0) {
    if ((slots[i] & kTagMask) == (hash & kTagMask) &&
        KeyAtIs((slots[i] & kOffsetMask) - 1, key)) {
      return i;
    }
    i = (i + 1) & index_mask_;
  }
  return i;
}

void ManifestEntries::BuildIndex() const {
  if (bytes_ == nullptr) MapOrExit();
  // At most three quarters full, so that a probe meets a free slot soon.
  size_t capacity = 4;
  while (capacity / 4 * 3 < mapped_line_count_) capacity *= 2;
  // One block of zeroed pages, committed as they are touched and left to
  // the process's exit.
  void* block = VirtualAlloc(nullptr, capacity * sizeof(uint64_t),
                             MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  // Out of memory ends the launcher as a failed allocation does anywhere.
  if (block == nullptr) std::abort();
  uint64_t* slots = static_cast<uint64_t*>(block);
  index_mask_ = capacity - 1;

  struct Pending {
    size_t start;
    size_t length;
    uint64_t hash;
    bool utf8;
  };
  // Lines in file order, so that the first line of a runfiles path takes
  // its slot and later ones find it taken.
  Pending pending[kFetchAhead];
  size_t count = 0;
  // A line's key is compared in the form its hash was made of.
  std::string key_scratch;
  auto insert = [&](const Pending& line) {
    const uint64_t hash = line.hash;
    uint64_t& slot = slots[Probe(
        slots,
        KeyBytes(std::string_view(bytes_ + line.start, line.length), line.utf8,
                 &key_scratch),
        hash)];
    if (slot == 0) slot = (line.start + 1) | (hash & kTagMask);
  };
  WalkLines(bytes_, size_, [&](size_t start, size_t blank, size_t end, bool high) {
    Pending& line = pending[count % kFetchAhead];
    if (count >= kFetchAhead) insert(line);
    const std::string_view runfiles_path(bytes_ + start, blank - start);
    const bool utf8 =
        ReadsAsUtf8(std::string_view(bytes_ + start, end - start), high);
    line = Pending{start, runfiles_path.size(),
                   HashBytes(KeyBytes(runfiles_path, utf8, &key_scratch)), utf8};
    _mm_prefetch(reinterpret_cast<const char*>(&slots[line.hash & index_mask_]),
                 _MM_HINT_T0);
    ++count;
    return true;
  });
  for (size_t i = count > kFetchAhead ? count - kFetchAhead : 0; i < count;
       ++i) {
    insert(pending[i % kFetchAhead]);
  }
  index_ = slots;
}

bool ManifestEntries::FindOrExit(std::wstring_view runfiles_path,
                           std::wstring* real_path) const {
  if (line_count_ == 0) return false;
  // No line reads as an unpaired surrogate.
  std::string key;
  if (!EncodeUtf8(runfiles_path, &key)) return false;
  if (index_ == nullptr) BuildIndex();
  const uint64_t slot = index_[Probe(index_, key, HashBytes(key))];
  if (slot == 0) return false;
  const size_t start = (slot & kOffsetMask) - 1;
  std::string_view found;
  std::string_view found_real_path;
  LineAt(start, &found, &found_real_path);
  DecodeUtf8OrBytes(found_real_path, IsUtf8(WholeLine(found, found_real_path)),
                 real_path);
  return true;
}

void LoadManifestOrExit(ManifestEntries& entries, const std::wstring& path,
                        const std::wstring& manifest_path) {
  const CheckedView view = MapAndCheckOrExit(path, manifest_path);
  // Let go of the file: on Windows a mapped file can be neither rewritten
  // nor replaced, and the launcher waits for the target's whole run.
  UnmapFile(FileView{view.bytes, view.size});
  entries.path_ = path;
  entries.manifest_path_ = manifest_path;
  entries.line_count_ = view.line_count;
}

}  // namespace korvat::launcher
