// The runfiles manifest: one check of every line, and lookups of many
// runfiles paths at once in one pass over the mapped file.
#include "launcher/runfiles/runfiles_manifest.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "launcher/launcher_error.h"
#include "launcher/files.h"
#include "native/windows/text.h"
#include "util/path_windows.h"
#include "util/utf8.h"

#ifdef _MSC_VER
#include <intrin.h>
#endif

// The line walker reads 16 bytes at a time as bit masks: with SSE2 on x86
// and x64 (every processor that runs Windows 8 or later has it), byte by
// byte on other processors (ARM64), which gives the same masks. Defining
// KORVAT_PORTABLE_LINE_WALKER takes the portable path on x86 too, as the
// fuzz build does to hold both paths to a plain line splitter.
#if (defined(__SSE2__) || defined(_M_X64) || defined(_M_IX86)) && \
    !defined(KORVAT_PORTABLE_LINE_WALKER)
#define KORVAT_SSE2_LINE_WALKER 1
#include <emmintrin.h>
#endif

namespace korvat::launcher {

using tessel_util::DecodeUtf8OrBytes;
using tessel_util::EncodeUtf8;
using tessel_util::IsUtf8;
using namespace std::string_view_literals;

namespace {

constexpr size_t kNoBlank = static_cast<size_t>(-1);
constexpr size_t kBlockSize = 16;

int LowestBit(uint32_t bits) {
#ifdef _MSC_VER
  unsigned long index;
  _BitScanForward(&index, bits);
  return static_cast<int>(index);
#else
  return __builtin_ctz(bits);
#endif
}

#ifdef KORVAT_SSE2_LINE_WALKER
using Block = __m128i;

Block LoadBlock(const char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// One bit for each byte of `block` that equals `byte`.
uint32_t BitsOf(Block block, char byte) {
  return static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(byte))));
}

// One bit for each byte of `block` above 0x7F.
uint32_t HighBits(Block block) {
  return static_cast<uint32_t>(_mm_movemask_epi8(block));
}
#else
struct Block {
  char bytes[kBlockSize];
};

Block LoadBlock(const char* bytes) {
  Block block;
  std::memcpy(block.bytes, bytes, kBlockSize);
  return block;
}

uint32_t BitsOf(const Block& block, char byte) {
  uint32_t bits = 0;
  for (size_t i = 0; i < kBlockSize; ++i) {
    bits |= uint32_t{block.bytes[i] == byte} << i;
  }
  return bits;
}

uint32_t HighBits(const Block& block) {
  uint32_t bits = 0;
  for (size_t i = 0; i < kBlockSize; ++i) {
    bits |= uint32_t{static_cast<unsigned char>(block.bytes[i]) >= 0x80} << i;
  }
  return bits;
}
#endif

// A checked line: where its runfiles path and real path lie.
struct LineParts {
  size_t key_start;
  size_t key_end;
  size_t real_start;
  // An escaped line: it starts with a blank.
  bool escaped;
};

// The parts of the line from `start` to `end` whose first blank is at
// `blank`; false when it is malformed: empty, without a blank, or escaped
// without a blank after its leading one. The runfiles path of an escaped
// line holds no blank ("\s" stands for one), so the real path starts
// after the next blank.
bool SplitLine(const char* bytes, size_t start, size_t blank, size_t end,
               LineParts* parts) {
  if (blank == kNoBlank) return false;
  parts->escaped = blank == start;
  parts->key_start = start;
  if (parts->escaped) {
    ++parts->key_start;
    const void* next =
        std::memchr(bytes + parts->key_start, ' ', end - parts->key_start);
    if (next == nullptr) return false;
    blank = static_cast<const char*>(next) - bytes;
  }
  parts->key_end = blank;
  parts->real_start = blank + 1;
  return true;
}

[[noreturn]] void ExitMalformed(std::string_view line) {
  std::wstring text;
  DecodeUtf8OrBytes(line, /*utf8=*/true, &text);
  ExitWithLauncherError("Wrong MANIFEST format at line: ", text);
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

// An escaped line's text as it stands for: "\n" a line feed, "\b" a
// backslash and, in a runfiles path (`key`), "\s" a blank, read left to
// right; a backslash before any other character stays. Other lines' text
// is returned as it is.
std::string_view Unescaped(std::string_view text, bool escaped, bool key,
                           std::string* scratch) {
  if (!escaped) return text;
  // Each escape's letter and the character it stands for; "\s" only in a
  // runfiles path.
  static constexpr char kEscapes[] = "n\nb\\s ";
  const size_t escapes = key ? 6 : 4;
  const char* const data = text.data();
  const size_t size = text.size();
  scratch->clear();
  for (size_t i = 0; i < size; ++i) {
    char c = data[i];
    for (size_t e = 0; c == '\\' && i + 1 < size && e < escapes; e += 2) {
      if (data[i + 1] == kEscapes[e]) {
        c = kEscapes[e + 1];
        ++i;
        break;
      }
    }
    scratch->push_back(c);
  }
  return *scratch;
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

constexpr uint64_t kGolden = 0x9E3779B97F4A7C15;

// `hash` with `word` mixed in: multiplied, so that each bit reaches the
// bits above it, and folded, so that the high bits reach the low ones.
uint64_t Mixed(uint64_t hash, uint64_t word) {
  hash = (hash ^ word) * kGolden;
  return hash ^ hash >> 32;
}

// A hash of every byte of a runfiles path and its length, eight bytes at a
// time. Paths that differ in any byte spread, however much of them they
// share: the paths of one repository share their fronts and their endings,
// and a batch of them hashed by a few words alone made its probes as long
// as the batch.
uint64_t Hash(std::string_view bytes) {
  const char* const data = bytes.data();
  const size_t size = bytes.size();
  uint64_t hash = size;
  size_t i = 0;
  for (uint64_t word; i + sizeof(word) <= size; i += sizeof(word)) {
    std::memcpy(&word, data + i, sizeof(word));
    hash = Mixed(hash, word);
  }
  uint64_t last = 0;
  for (; i < size; ++i) last = last << 8 | static_cast<unsigned char>(data[i]);
  return Mixed(hash, last);
}

// Where the first line that lists a runfiles path keeps its real path.
struct Listed {
  size_t real_start;
  size_t real_end;
  bool found;
  bool escaped;
  bool utf8;
};

// The runfiles paths that one pass looks for: every path asked and each
// path it lies below (its text up to a "/"), each once, with the first
// line that lists it.
class Needles {
 public:
  // Room for `count` needles, which Add takes from `text` (kept as it is).
  // At most an eighth of the slots are taken, so that most lines of a
  // pass, which look for none of them, meet a free slot at once.
  Needles(const std::string& text, size_t count)
      : text_(text), owned_needles_(new Needle[count]) {
    size_t capacity = 64;
    while (capacity < count * 8) capacity *= 2;
    owned_slots_.reset(new uint32_t[capacity]());
    // Read through plain pointers: the owners' accessors are calls of
    // their own in a size-optimised build.
    needles_ = owned_needles_.get();
    slots_ = owned_slots_.get();
    mask_ = capacity - 1;
  }

  void Add(size_t offset, size_t length) {
    const std::string_view bytes(text_.data() + offset, length);
    const uint64_t hash = Hash(bytes);
    uint32_t& slot = slots_[Probe(bytes, hash)];
    if (slot != 0) return;
    needles_[count_] = Needle{offset, length, hash, {}};
    slot = static_cast<uint32_t>(++count_);
  }

  // The needle of `bytes`, or null when they are not looked for.
  Listed* Find(std::string_view bytes) const {
    const uint32_t slot = slots_[Probe(bytes, Hash(bytes))];
    return slot == 0 ? nullptr : &needles_[slot - 1].listed;
  }

  // Takes the line at `start`, with `parts`, for its runfiles path when it
  // is looked for and no earlier line listed it.
  void Match(const char* bytes, size_t start, const LineParts& parts,
             size_t end, bool high) {
    std::string_view key(bytes + parts.key_start, parts.key_end - parts.key_start);
    const bool utf8 = ReadsAsUtf8(std::string_view(bytes + start, end - start), high);
    if (parts.escaped || high) {
      key = KeyBytes(Unescaped(key, parts.escaped, /*key=*/true, &unescaped_), utf8,
                     &encoded_);
    }
    const uint64_t hash = Hash(key);
    if (slots_[hash >> kSlotShift & mask_] == 0) return;
    const uint32_t slot = slots_[Probe(key, hash)];
    if (slot == 0 || needles_[slot - 1].listed.found) return;
    needles_[slot - 1].listed =
        Listed{parts.real_start, end, true, parts.escaped, utf8};
  }

 private:
  struct Needle {
    size_t offset;
    size_t length;
    uint64_t hash;
    Listed listed;
  };

  static constexpr int kSlotShift = 40;

  // The slot of `bytes`, or the free one where they would go.
  size_t Probe(std::string_view bytes, uint64_t hash) const {
    const char* const text = text_.data();
    size_t i = hash >> kSlotShift & mask_;
    for (; slots_[i] != 0; i = (i + 1) & mask_) {
      const Needle& needle = needles_[slots_[i] - 1];
      if (needle.hash == hash && needle.length == bytes.size() &&
          std::memcmp(text + needle.offset, bytes.data(), needle.length) == 0) {
        break;
      }
    }
    return i;
  }

  const std::string& text_;
  std::unique_ptr<Needle[]> owned_needles_;
  std::unique_ptr<uint32_t[]> owned_slots_;
  Needle* needles_;
  uint32_t* slots_;
  size_t count_ = 0;
  size_t mask_;
  // A pass's scratch for the runfiles paths of escaped and non-ASCII lines.
  std::string unescaped_;
  std::string encoded_;
};

// What a walk shows each line to, besides the needles: the raw bytes of
// its runfiles path and real path.
using VisitLine = void (*)(void* context, std::string_view runfiles_path,
                           std::string_view real_path);

// Checks each line of `bytes`, shows it to `needles` and `visit` when they
// are given, and counts them; the first malformed line ends the process.
// Lines end with a line feed, which goes with a carriage return directly
// before it; the last line needs no line feed (and keeps a lone carriage
// return, as text mode does). Each line is read sixteen bytes at a time,
// with its line feed, blanks and high bytes among them as bits, up to its
// line feed. One walk for every use, with what each line is shown to
// inline: with a call per line a pass took twice as long.
size_t WalkLinesOrExit(const char* bytes, size_t size, Needles* needles,
                       void* context, VisitLine visit) {
  size_t count = 0;
  for (size_t start = 0; start < size; ++count) {
    size_t blank = kNoBlank;
    bool high = false;
    size_t feed = start;
    while (true) {
      if (feed >= size) {
        feed = size;
        break;
      }
      Block chunk;
      if (feed + kBlockSize <= size) {
        chunk = LoadBlock(bytes + feed);
      } else {
        // The end of the file, padded with bytes that are none of them.
        char tail[kBlockSize] = {};
        std::memcpy(tail, bytes + feed, size - feed);
        chunk = LoadBlock(tail);
      }
      const uint32_t feeds = BitsOf(chunk, '\n');
      // The bytes before the first line feed.
      const uint32_t line = feeds == 0 ? 0xFFFF : (feeds & (0 - feeds)) - 1;
      const uint32_t blanks = BitsOf(chunk, ' ') & line;
      if (blank == kNoBlank && blanks != 0) blank = feed + LowestBit(blanks);
      high = high || (HighBits(chunk) & line) != 0;
      if (feeds != 0) {
        feed += LowestBit(feeds);
        break;
      }
      feed += kBlockSize;
    }
    size_t end = feed;
    if (feed < size && end > start && bytes[end - 1] == '\r') --end;
    // Zeroed: GCC without its expensive optimisations no longer sees that a
    // malformed line, which leaves the parts unset, never reads them.
    LineParts parts{};
    if (!SplitLine(bytes, start, blank, end, &parts)) {
      ExitMalformed(std::string_view(bytes + start, end - start));
    }
    if (needles != nullptr) needles->Match(bytes, start, parts, end, high);
    if (visit != nullptr) {
      visit(context,
            std::string_view(bytes + parts.key_start, parts.key_end - parts.key_start),
            std::string_view(bytes + parts.real_start, end - parts.real_start));
    }
    start = feed + 1;
  }
  return count;
}

// `*path` without its last segment: the folder it lies in.
void DropLastSegment(std::wstring* path) {
  const size_t slash = path->rfind(L'/');
  path->resize(slash == std::wstring::npos ? 0 : slash);
}

// Turns `*path`, a link, into the runfiles path that its relative real
// path `target` names: `target` from the link's folder, its "." and ".."
// segments applied, with forward slashes. False when it leads above the
// runfiles root.
bool FollowLink(const std::wstring& target, std::wstring* path) {
  DropLastSegment(path);
  const wchar_t* const text = target.data();
  const size_t size = target.size();
  for (size_t end = 0, start = 0; start <= size; start = ++end) {
    while (end < size && text[end] != L'/' && text[end] != L'\\') ++end;
    const size_t length = end - start;
    const bool dot = length != 0 && text[start] == L'.';
    if (dot && length == 2 && text[start + 1] == L'.') {
      if (path->empty()) return false;
      DropLastSegment(path);
    } else if (length != 0 && !(dot && length == 1)) {
      if (!path->empty()) *path += L'/';
      path->append(text + start, length);
    }
  }
  return true;
}

// The real path of a listed line, read as the line reads.
std::wstring RealPath(const char* bytes, const Listed& listed) {
  std::string scratch;
  const std::string_view real_path = Unescaped(
      std::string_view(bytes + listed.real_start, listed.real_end - listed.real_start),
      listed.escaped, /*key=*/false, &scratch);
  std::wstring text;
  DecodeUtf8OrBytes(real_path, listed.utf8, &text);
  return text;
}

struct CheckedView {
  const char* bytes;  // null for an empty file
  size_t size;
};

// Maps the whole file at `path`; messages name it as `manifest_path`. The
// view keeps the file mapped until it is unmapped.
CheckedView MapFileOrExit(const std::wstring& path,
                          const std::wstring& manifest_path) {
  FileView view;
  const MapStatus status = MapWholeFileOrExit(path, &view);
  // One call for both failures: their texts differ in one word of the same
  // length (size:).
  if (status != MapStatus::kMapped) {
    ExitWithLauncherError(status == MapStatus::kCannotOpen
                              ? "Couldn't open MANIFEST file: "
                              : "Couldn't read MANIFEST file: ",
                          manifest_path);
  }
  return CheckedView{view.bytes, view.size};
}

// The file mapped for one use, and let go again when it ends: on Windows a
// mapped file can be neither rewritten nor replaced, and the launcher
// waits for the target's whole run. What a lookup gives is copied out.
class MappedManifest {
 public:
  MappedManifest(const std::wstring& path, const std::wstring& manifest_path)
      : view_(MapFileOrExit(path, manifest_path)) {}
  ~MappedManifest() { UnmapFile(FileView{view_.bytes, view_.size}); }
  MappedManifest(const MappedManifest&) = delete;
  MappedManifest& operator=(const MappedManifest&) = delete;

  const CheckedView& view() const { return view_; }

 private:
  const CheckedView view_;
};

// Ends the process for the lookup of `asked`: the link shown as
// "LINK -> TARGET" goes where `refusal` says.
// FindEachOrExit over the mapped `view`, of the lookups at the end of
// `links` links from the paths of `answers` (the lookups themselves at
// first), index for index: a lookup's answer goes there. A lookup at the
// end of a link holds the link, shown, as its real path. The links that a
// pass meets are followed together: one more pass for each step of the
// longest chain, whatever the number of chains.
void FindEachIn(const CheckedView& view, ManifestLookup* lookups, size_t count,
                ManifestLookup* answers, int links) {
  // Every path asked and each one it lies below: a "/" of the UTF-8 form
  // is a "/" of the wide one.
  size_t needle_count = 0;
  for (size_t i = 0; i < count; ++i) {
    if (lookups[i].found) continue;
    ++needle_count;
    for (const wchar_t c : lookups[i].runfiles_path) needle_count += c == L'/';
  }
  if (needle_count == 0) return;
  // The next step of each link met, at its lookup's index; the others
  // count as found, and the next pass passes them over.
  std::vector<ManifestLookup> next(count);
  bool linked = false;
  // The needles go before the next pass, which has needles of its own.
  {
    std::string text;
    std::string key;
    Needles needles(text, needle_count);
    for (size_t i = 0; i < count; ++i) {
      // No line reads as an unpaired surrogate.
      if (lookups[i].found || !EncodeUtf8(lookups[i].runfiles_path, &key)) continue;
      const size_t offset = text.size();
      const size_t size = key.size();
      text += key;
      needles.Add(offset, size);
      for (size_t j = 0; j < size; ++j) {
        if (text[offset + j] == '/') needles.Add(offset, j);
      }
    }

    WalkLinesOrExit(view.bytes, view.size, &needles, nullptr, nullptr);

    for (size_t i = 0; i < count; ++i) {
      next[i].found = true;
      ManifestLookup& lookup = lookups[i];
      const std::wstring& path = lookup.runfiles_path;
      if (lookup.found) continue;
      // The path itself, else the longest listed path it lies below: up to
      // each "/" from the right, in both forms. No line reads as an unpaired
      // surrogate.
      const wchar_t* const wide = path.data();
      const size_t wide_size = path.size();
      size_t wide_length = wide_size;
      bool listed_found = false;
      const Listed* listed = nullptr;
      if (EncodeUtf8(path, &key)) {
        const char* const utf8 = key.data();
        size_t listed_length = key.size();
        listed = needles.Find(std::string_view(utf8, listed_length));
        while (!listed->found && listed_length > 0) {
          --listed_length;
          while (listed_length > 0 && utf8[listed_length] != '/') --listed_length;
          if (utf8[listed_length] != '/') break;
          --wide_length;
          while (wide[wide_length] != L'/') --wide_length;
          listed = needles.Find(std::string_view(utf8, listed_length));
        }
        listed_found = listed->found;
      }
      // A refusal names the path asked and the link: at the end of one,
      // the link followed here, which the step holds as its real path.
      const std::wstring& first = answers[i].runfiles_path;
      std::wstring& shown = next[i].real_path;
      const std::wstring* link = &lookup.real_path;
      std::string_view refusal = " leads to no path in MANIFEST file"sv;
      if (!listed_found) {
        if (links == 0) continue;
      } else {
        std::wstring real_path = RealPath(view.bytes, *listed);
        std::wstring_view rest(wide + wide_length, wide_size - wide_length);
        if (real_path.empty() || tessel_util::IsAbsoluteWindowsPath(real_path)) {
          real_path.append(rest.data(), rest.size());
          answers[i].real_path = std::move(real_path);
          answers[i].found = true;
          continue;
        }
        // A link, read as a symbolic link is: from its own folder.
        std::wstring& following = next[i].runfiles_path;
        native::AssignText(&following, {wide, wide_length});  // size:
        shown = following;
        shown += L" -> ";
        shown += real_path;
        link = &shown;
        refusal = " makes more than 32 links in a row"sv;
        if (links < ManifestEntries::kMaxLinks) {
          refusal = " leads above the runfiles root"sv;
          if (FollowLink(real_path, &following)) {
            // A link to the root itself: a path below it is the rest alone,
            // and the root has no real path of its own.
            if (following.empty() && !rest.empty()) rest.remove_prefix(1);
            following.append(rest.data(), rest.size());
            refusal = " leads to the runfiles root, which has no real path"sv;
            if (!following.empty()) {
              next[i].found = false;
              linked = true;
              continue;
            }
          }
        }
      }
      ExitWithLauncherError("Rlocation failed on ", first, ": the link ", *link,
                            Narrow(refusal));
    }
  }
  if (linked) FindEachIn(view, next.data(), count, answers, links + 1);
}

}  // namespace

void ManifestEntries::VisitLines(void* context, LineVisitor visit) const {
  const MappedManifest manifest(path_, manifest_path_);
  WalkLinesOrExit(manifest.view().bytes, manifest.view().size, nullptr, context, visit);
}

void ManifestEntries::FindEachOrExit(ManifestLookup* lookups,
                                     size_t count) const {
  if (line_count_ == 0) return;
  const MappedManifest manifest(path_, manifest_path_);
  FindEachIn(manifest.view(), lookups, count, lookups, 0);
}

bool ManifestEntries::FindOrExit(std::wstring_view runfiles_path,
                                 std::wstring* real_path) const {
  ManifestLookup lookup{std::wstring(runfiles_path), false, {}};
  FindEachOrExit(&lookup, 1);
  if (lookup.found) *real_path = std::move(lookup.real_path);
  return lookup.found;
}

void LoadManifestOrExit(ManifestEntries& entries, const std::wstring& path,
                        const std::wstring& manifest_path) {
  const MappedManifest manifest(path, manifest_path);
  const size_t line_count = WalkLinesOrExit(manifest.view().bytes, manifest.view().size,
                                            nullptr, nullptr, nullptr);
  entries.path_ = path;
  entries.manifest_path_ = manifest_path;
  entries.line_count_ = line_count;
}

}  // namespace korvat::launcher
