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

// Counts the entries of a block, refusing a key met again. That key is
// found through an index of the keys stored, so that a block is read in
// time linear in its entries (a build tool may stamp a million): open
// addressing over where the entries start (from 1; 0 is a free slot), with
// room for all of them in half the slots, so that a probe meets a free one
// within a few steps.
class LaunchInfoTable::Sink final : public launch_info_format::LaunchInfoSink {
 public:
  // `count`: at least the number of entries of `block`.
  Sink(const char* block, size_t count) : block_(block) {
    while (mask_ < count * 2) mask_ = mask_ * 2 + 1;
    slots_.reset(new size_t[mask_ + 1]());
  }

  bool Store(std::string_view key, std::string_view value) override {
    if (key == launch_info_format::kEncodingKey) encoding_ = value;
    // FNV-1a over every byte.
    uint32_t hash = 2166136261u;
    for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    size_t* const slots = slots_.get();
    size_t i = hash;
    while (slots[i &= mask_] != 0) {
      // A stored key ends at its "=", which no key holds.
      const char* const stored = block_ + slots[i] - 1;
      if (std::memcmp(stored, key.data(), key.size()) == 0 &&
          stored[key.size()] == '=') {
        return false;
      }
      ++i;
    }
    slots[i] = static_cast<size_t>(key.data() - block_) + 1;
    // The first value that is not UTF-8, in case the block says that its
    // values are (it may say so last). ASCII is UTF-8.
    if (invalid_key_.empty()) {
      for (const char c : value) {
        if ((c & 0x80) == 0) continue;
        if (!tessel_util::IsUtf8(value)) {
          invalid_key_ = key;
          valid_ = stored_;
        }
        break;
      }
    }
    ++stored_;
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
  const char* const block_;
  size_t mask_ = 15;
  std::unique_ptr<size_t[]> slots_;
  size_t stored_ = 0;
  std::string_view invalid_key_;
  size_t valid_ = 0;
  std::string_view encoding_;
};

LaunchInfoTable::LaunchInfoTable(
    std::initializer_list<std::pair<std::string_view, std::wstring_view>>
        entries) {
  for (const auto& [key, value] : entries) Insert(key, std::wstring(value));
}

LaunchInfoTable::LaunchInfoTable(const LaunchInfoTable& other)
    : bytes_(other.bytes_),
      utf8_(other.utf8_),
      entries_(new value_type[other.size_]),
      size_(other.size_) {
  std::copy(other.entries_.get(), other.entries_.get() + size_, entries_.get());
}

LaunchInfoTable& LaunchInfoTable::operator=(const LaunchInfoTable& other) {
  return *this = LaunchInfoTable(other);
}

bool LaunchInfoTable::Insert(std::string_view key, std::wstring&& value) {
  if (find(key) != end()) return false;
  // Widened already, its value needs no bytes; the NUL before it parts it
  // from the entry before.
  bytes_ += '\0';
  bytes_.append(key);
  bytes_ += '=';
  std::unique_ptr<value_type[]> entries(new value_type[size_ + 1]);
  std::move(entries_.get(), entries_.get() + size_, entries.get());
  entries[size_++] = {native::WidenBytes(key), std::move(value)};
  entries_ = std::move(entries);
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
  Sink sink(bytes, count);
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
  // Empty until widened.
  entries_.reset(new value_type[kept]);
  size_ = kept;
  return problem->empty();
}

LaunchInfoTable::const_iterator LaunchInfoTable::WidenEntries(
    const std::string_view* key) const {
  // The string's own NUL ends the last entry, as NULs end the others; a
  // kept entry holds its "=" after a key that is not empty.
  const char* at = bytes_.c_str();
  value_type* const end = entries_.get() + size_;
  for (value_type* entry = entries_.get(); entry != end; ++entry) {
    // NULs before, between and after the entries separate or pad them.
    while (*at == '\0') ++at;
    const char* const start = at;
    while (*at != '=') ++at;
    const std::string_view stored(start, static_cast<size_t>(at - start));
    const char* const value = ++at;
    while (*at != '\0') ++at;
    if (key != nullptr && stored != *key) continue;
    // An empty key is an entry not yet widened.
    if (entry->first.empty()) {
      tessel_util::DecodeUtf8OrBytes(stored, /*utf8=*/false, &entry->first);
      tessel_util::DecodeUtf8OrBytes(
          std::string_view(value, static_cast<size_t>(at - value)), utf8_,
          &entry->second);
    }
    if (key != nullptr) return entry;
  }
  return end;
}

LaunchInfoTable::const_iterator LaunchInfoTable::find(
    std::string_view key) const {
  return WidenEntries(&key);
}

LaunchInfoTable::const_iterator LaunchInfoTable::begin() const {
  WidenEntries(nullptr);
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
