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

// Stores each entry into the table, its value widened byte by byte, or
// decoded as UTF-8 once the block is known to say its values are UTF-8:
// the entry that says so may come last, so such a block is parsed twice.
// A key met again is found through an index of the keys stored, so that a
// block is read in time linear in its entries (a build tool may stamp a
// million): open addressing over the entries' numbers (from 1; 0 is a free
// slot), with room for all of them in half the slots, so that a probe
// meets a free one within a few steps.
class TableSink final : public launch_info_format::LaunchInfoSink {
 public:
  enum class Values { kByteByByte, kUtf8 };
  // `count`: at least the number of entries of the block.
  TableSink(LaunchInfoTable& table, Values values, size_t count)
      : table_(table), utf8_(values == Values::kUtf8) {
    while (mask_ < count * 2) mask_ = mask_ * 2 + 1;
    slots_.reset(new uint32_t[mask_ + 1]());
  }

  bool Store(std::string_view key, std::string_view value) override {
    if (key == launch_info_format::kEncodingKey) {
      declares_encoding_ = true;
      encoding_ = value;
    }
    // Nothing after a value that is not UTF-8 is kept.
    if (!invalid_key_.empty()) return true;
    std::wstring wide;
    if (!utf8_) {
      native::AppendWidenedBytes(&wide, value);
    } else if (!tessel_util::DecodeUtf8(value, &wide)) {
      invalid_key_ = key;
      return true;
    }
    std::wstring wide_key = native::WidenBytes(key);
    // FNV-1a over every byte.
    uint32_t hash = 2166136261u;
    for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    uint32_t* const slots = slots_.get();
    size_t i = hash;
    while (slots[i &= mask_] != 0) {
      if ((table_.begin() + (slots[i] - 1))->first == wide_key) return false;
      ++i;
    }
    table_.Append(std::move(wide_key), std::move(wide));
    slots[i] = static_cast<uint32_t>(table_.size());
    return true;
  }

  // The value of the encoding entry, or null when the block has none.
  const std::string_view* encoding() const {
    return declares_encoding_ ? &encoding_ : nullptr;
  }
  // The key of the first value that is not UTF-8, or empty (a stored key
  // never is).
  std::string_view invalid_key() const { return invalid_key_; }

 private:
  LaunchInfoTable& table_;
  const bool utf8_;
  size_t mask_ = 15;
  std::unique_ptr<uint32_t[]> slots_;
  bool declares_encoding_ = false;
  std::string_view encoding_;
  std::string_view invalid_key_;
};

}  // namespace

LaunchInfoTable::LaunchInfoTable(
    std::initializer_list<std::pair<std::string_view, std::wstring_view>>
        entries) {
  for (const auto& [key, value] : entries) Insert(key, std::wstring(value));
}

bool LaunchInfoTable::Insert(std::string_view key, std::wstring&& value) {
  if (find(key) != end()) return false;
  entries_.push_back({native::WidenBytes(key), std::move(value)});
  return true;
}

LaunchInfoTable::const_iterator LaunchInfoTable::find(
    std::string_view key) const {
  const_iterator entry = entries_.begin();
  while (entry != entries_.end() && !native::EqualsWidenedBytes(entry->first, key)) ++entry;
  return entry;
}

bool operator==(const LaunchInfoTable& a, const LaunchInfoTable& b) {
  return a.entries_.size() == b.entries_.size() &&
         std::is_permutation(a.entries_.begin(), a.entries_.end(),
                             b.entries_.begin());
}

bool ParseLaunchInfoEntries(LaunchInfoTable& table, const char* bytes,
                            size_t size) {
  // A malformed entry is reported before any problem with the values; the
  // entries before it are kept, widened like the rest.
  // Room for every entry at once: each ends where a run of NULs or the
  // block ends.
  size_t count = 0;
  for (size_t i = 0; i < size; ++i) {
    count += bytes[i] != '\0' && (i + 1 == size || bytes[i + 1] == '\0');
  }
  std::string error;
  TableSink bytewise(table, TableSink::Values::kByteByByte, count);
  const bool parsed =
      launch_info_format::ParseLaunchInfoBlock(bytes, size, bytewise, &error);
  std::string value_error;
  bool utf8 = false;
  // An unknown encoding leaves no entries, and its values are not read as
  // UTF-8 either; UTF-8 values are read again.
  const bool known = launch_info_format::ValuesAreUtf8(bytewise.encoding(),
                                                       &utf8, &value_error);
  utf8 = utf8 && known;
  if (!known || utf8) table.clear();
  if (utf8) {
    // The same entries again, up to the same malformed one: a message it
    // leaves in `value_error` is never shown, as `error` holds it already.
    TableSink decoding(table, TableSink::Values::kUtf8, count);
    launch_info_format::ParseLaunchInfoBlock(bytes, size, decoding,
                                             &value_error);
    if (!decoding.invalid_key().empty()) {
      value_error =
          launch_info_format::InvalidUtf8Message(decoding.invalid_key());
    }
  }
  const std::string& problem = parsed ? value_error : error;
  if (problem.empty()) return true;
  // The entry or key it names is shown as a manifest line in a message is:
  // its UTF-8 as text, other bytes each as their character.
  std::wstring shown;
  tessel_util::DecodeUtf8OrBytes(problem, /*utf8=*/true, &shown);
  PrintLauncherErrorMessage(shown);
  return false;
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
  return ParseLaunchInfoEntries(table, block.data(), block.size());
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
