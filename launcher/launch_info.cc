// Reading this copy's launch info from its own file into the table, byte by
// byte or as UTF-8 when the block says so.
#include "launcher/launch_info.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "launch_info_format/launch_info_block.h"
#include "launcher/files.h"
#include "launcher/launcher_error.h"
#include "native/windows/text.h"
#include "util/scoped_handle.h"
#include "util/utf8.h"

namespace korvat::launcher {
namespace {

using launch_info_format::TrailingBlockStatus;

// Prints the message of a block's problem as a launcher error: the entry
// or key it names is shown as a manifest line in a message is, its UTF-8
// as text, other bytes each as their character. Returns whether there was
// none.
bool ReportBlockProblem(const std::string& problem) {
  if (problem.empty()) return true;
  std::wstring shown;
  tessel_util::DecodeUtf8OrBytes(problem, /*utf8=*/true, &shown);
  PrintLauncherErrorMessage(shown);
  return false;
}

}  // namespace

// Counts the entries of a block into the table's index, refusing a key met
// again: a block is read in time linear in its entries (a build tool may
// stamp a million).
class LaunchInfoTable::Sink final : public launch_info_format::LaunchInfoSink {
 public:
  explicit Sink(LaunchInfoTable& table) : table_(table) {}

  bool Store(std::string_view key, std::string_view value) override {
    if (key == launch_info_format::kEncodingKey) encoding_ = value;
    uint32_t* const slot = table_.SlotOf(key);
    if (*slot != 0) return false;
    table_.starts_[stored_] =
        static_cast<uint32_t>(key.data() - table_.bytes_.data());
    *slot = static_cast<uint32_t>(++stored_);
    // The first value that is not UTF-8, in case the block says that its
    // values are (it may say so last). ASCII is UTF-8.
    if (invalid_key_.empty()) {
      for (const char c : value) {
        if ((c & 0x80) == 0) continue;
        if (!tessel_util::IsUtf8(value)) {
          invalid_key_ = key;
          valid_ = stored_ - 1;
        }
        break;
      }
    }
    return true;
  }

  size_t stored() const { return stored_; }
  // The key of the first value that is not UTF-8, or empty (a stored key
  // never is), and the number of the entries before it.
  std::string_view invalid_key() const { return invalid_key_; }
  size_t valid() const { return valid_; }
  // The value of the encoding entry, or null when the block has none (a
  // value's bytes lie in the block, even when it is empty).
  const std::string_view* encoding() const {
    return encoding_.data() != nullptr ? &encoding_ : nullptr;
  }

 private:
  LaunchInfoTable& table_;
  size_t stored_ = 0;
  std::string_view invalid_key_;
  size_t valid_ = 0;
  std::string_view encoding_;
};

uint32_t* LaunchInfoTable::SlotOf(std::string_view key) const {
  // FNV-1a over every byte.
  uint32_t hash = 2166136261u;
  for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  uint32_t* const slots = slots_.get();
  size_t i = hash;
  while (slots[i &= mask_] != 0) {
    // A stored key ends at its "=", which no key holds.
    const size_t start = starts_[slots[i] - 1];
    const char* const stored = bytes_.data() + start;
    if (bytes_.size() - start > key.size() &&
        std::memcmp(stored, key.data(), key.size()) == 0 &&
        stored[key.size()] == '=') {
      break;
    }
    ++i;
  }
  return slots + i;
}

void LaunchInfoTable::ResetIndex(size_t count) {
  mask_ = 15;
  while (mask_ < count * 2) mask_ = mask_ * 2 + 1;
  slots_.reset(new uint32_t[mask_ + 1]());
}

void LaunchInfoTable::IndexKept() {
  ResetIndex(size_);
  for (size_t n = 0; n < size_; ++n) {
    const char* const key = bytes_.data() + starts_[n];
    *SlotOf(std::string_view(key, std::strchr(key, '=') - key)) =
        static_cast<uint32_t>(n + 1);
  }
}

LaunchInfoTable::LaunchInfoTable(
    std::initializer_list<std::pair<std::string_view, std::wstring_view>>
        entries) {
  for (const auto& [key, value] : entries) Insert(key, std::wstring(value));
}

LaunchInfoTable::LaunchInfoTable(const LaunchInfoTable& other)
    : bytes_(other.bytes_),
      utf8_(other.utf8_),
      starts_(new uint32_t[other.size_]),
      entries_(new value_type[other.size_]),
      size_(other.size_) {
  std::copy(other.starts_.get(), other.starts_.get() + size_, starts_.get());
  std::copy(other.entries_.get(), other.entries_.get() + size_, entries_.get());
  IndexKept();
}

LaunchInfoTable& LaunchInfoTable::operator=(const LaunchInfoTable& other) {
  return *this = LaunchInfoTable(other);
}

bool LaunchInfoTable::Insert(std::string_view key, std::wstring&& value) {
  if (find(key) != end()) return false;
  // Widened already, its value needs no bytes; the NUL before it parts it
  // from the entry before.
  bytes_ += '\0';
  const uint32_t start = static_cast<uint32_t>(bytes_.size());
  bytes_.append(key);
  bytes_ += '=';
  std::unique_ptr<uint32_t[]> starts(new uint32_t[size_ + 1]);
  std::unique_ptr<value_type[]> entries(new value_type[size_ + 1]);
  std::copy(starts_.get(), starts_.get() + size_, starts.get());
  std::move(entries_.get(), entries_.get() + size_, entries.get());
  starts[size_] = start;
  entries[size_++] = {native::WidenBytes(key), std::move(value)};
  starts_ = std::move(starts);
  entries_ = std::move(entries);
  IndexKept();
  return true;
}

bool LaunchInfoTable::Read(std::string&& block, std::string* problem) {
  bytes_ = std::move(block);
  // Room for every entry at once: each ends where a run of NULs or the
  // block ends.
  const char* const bytes = bytes_.data();
  const size_t size = bytes_.size();
  size_t count = 0;
  for (size_t i = 0; i < size; ++i) {
    count += bytes[i] != '\0' && (i + 1 == size || bytes[i + 1] == '\0');
  }
  starts_.reset(new uint32_t[count]);
  ResetIndex(count);
  Sink sink(*this);
  // A malformed entry is reported before any problem with the values.
  const bool parsed =
      launch_info_format::ParseLaunchInfoBlock(bytes, size, sink, problem);
  size_t kept = sink.stored();
  // The problems with the values, told only when the entries are sound. An
  // unknown encoding leaves no entries, and no value is read as UTF-8.
  if (!launch_info_format::ValuesAreUtf8(sink.encoding(), &utf8_,
                                         parsed ? problem : nullptr)) {
    utf8_ = false;
    kept = 0;
  }
  // Every value that a UTF-8 block keeps is checked, whether a run asks for
  // it or not, and none after the first one that is not UTF-8 is kept.
  if (utf8_ && !sink.invalid_key().empty()) {
    if (parsed) {
      *problem = launch_info_format::InvalidUtf8Message(sink.invalid_key());
    }
    kept = sink.valid();
  }
  // Empty until widened; the index still holds the entries not kept, which
  // a lookup passes over.
  entries_.reset(new value_type[kept]);
  size_ = kept;
  return problem->empty();
}

LaunchInfoTable::const_iterator LaunchInfoTable::Widened(size_t n) const {
  value_type* const entry = entries_.get() + n;
  // An empty key is an entry not yet widened. The string's own NUL ends the
  // last value, as NULs end the others.
  if (entry->first.empty()) {
    const char* const key = bytes_.data() + starts_[n];
    const char* const value = std::strchr(key, '=') + 1;
    tessel_util::DecodeUtf8OrBytes(
        std::string_view(key, static_cast<size_t>(value - 1 - key)),
        /*utf8=*/false, &entry->first);
    tessel_util::DecodeUtf8OrBytes(value, utf8_, &entry->second);
  }
  return entry;
}

LaunchInfoTable::const_iterator LaunchInfoTable::find(
    std::string_view key) const {
  if (size_ == 0) return end();
  const size_t n = *SlotOf(key);
  return n != 0 && n <= size_ ? Widened(n - 1) : end();
}

LaunchInfoTable::const_iterator LaunchInfoTable::begin() const {
  for (size_t n = 0; n < size_; ++n) Widened(n);
  return entries_.get();
}

bool operator==(const LaunchInfoTable& a, const LaunchInfoTable& b) {
  if (a.size() != b.size()) return false;
  // Neither holds a key twice: the same size and each entry of `a` in `b`
  // make the same entries.
  for (const auto& [key, value] : a) {
    std::string bytes;
    for (const wchar_t c : key) bytes += static_cast<char>(c);
    const auto entry = b.find(bytes);
    if (entry == b.end() || entry->second != value) return false;
  }
  return true;
}

bool ParseLaunchInfoEntries(LaunchInfoTable& table, const char* bytes,
                            size_t size) {
  std::string problem;
  table.Read(std::string(bytes, size), &problem);
  return ReportBlockProblem(problem);
}

bool ReadLaunchInfoBlock(const std::wstring& path, LaunchInfoTable& table) {
  std::string block;
  std::string problem;
  TrailingBlockStatus status;
  {
    launch_info_format::ScopedFile file(OpenToReadBytes(path));
    if (!file) {
      PrintLauncherError("Cannot open ", path, " to read its launch info: ",
                         Narrow(std::strerror(errno)));
      return false;
    }
    status = launch_info_format::ReadTrailingBlock(file.get(), &block, &problem);
  }
  switch (status) {
    case TrailingBlockStatus::kNoData:
      PrintLauncherError("No data appended, cannot launch anything!");
      return false;
    case TrailingBlockStatus::kUnreadable:
      PrintLauncherError("Cannot read the launch info of ", path, ": ",
                         Narrow(problem));
      return false;
    case TrailingBlockStatus::kRead:
      break;
  }
  table.Read(std::move(block), &problem);
  return ReportBlockProblem(problem);
}

const std::wstring& LaunchInfoValueOrExit(const LaunchInfoTable& table,
                                   std::string_view key) {
  const auto entry = table.find(key);
  // This message ends in a line feed of its own, so an empty line follows.
  if (entry == table.end()) ExitForMissingKey(key, MissingKeyEnd::kLineFeed);
  return entry->second;
}

void ExitForMissingKey(std::string_view key, MissingKeyEnd end) {
  ExitWithLauncherError("Cannot find key \"", Narrow(key),
                        "\" from launch data.",
                        end == MissingKeyEnd::kLineFeed ? L"\n" : L"");
}

}  // namespace korvat::launcher
