#include "launcher/launch_info.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "launch_info_format/launch_info_block.h"
#include "launcher/launcher_error.h"
#include "util/scoped_handle.h"
#include "util/strings.h"

namespace korvat::launcher {
namespace {

using launch_info_format::LaunchInfoSink;
using launch_info_format::TrailingBlockStatus;

// `bytes` as UTF-8; false for any ill-formed sequence.
bool DecodeUtf8(std::string_view bytes, std::wstring* text) {
  text->clear();
  if (bytes.empty()) return true;
  if (bytes.size() > INT_MAX) return false;
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
                                         bytes.data(), size, nullptr, 0);
  if (length <= 0) return false;
  text->resize(static_cast<size_t>(length));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size,
                             &(*text)[0], length) == length;
}

// Keeps the entries as they come and widens the values into the table only
// once the whole block has been seen: the entry that says they are UTF-8
// may come last.
class TableSink : public LaunchInfoSink {
 public:
  explicit TableSink(LaunchInfoTable& table) : table_(table) {}

  bool Store(std::string_view key, std::string_view value) override {
    for (const Value& stored : values_) {
      if (stored.key == key) return false;
    }
    values_.push_back({key, value});
    if (key == launch_info_format::kEncodingKey) {
      declared_ = true;
      encoding_ = value;
    }
    return true;
  }

  // Widens every stored value, byte by byte or as UTF-8 when the block says
  // so, into the table. False with the message for an unknown encoding or a
  // value that is not UTF-8.
  bool WidenValues(std::string* error) {
    bool utf8;
    if (!launch_info_format::ValuesAreUtf8(declared_ ? &encoding_ : nullptr,
                                           &utf8, error)) {
      return false;
    }
    for (const Value& value : values_) {
      std::wstring wide;
      if (!utf8) {
        wide = tessel_util::ToWideString(std::string(value.bytes));
      } else if (!DecodeUtf8(value.bytes, &wide)) {
        *error = launch_info_format::InvalidUtf8Message(value.key);
        return false;
      }
      table_.Insert(value.key, std::move(wide));
    }
    return true;
  }

 private:
  struct Value {
    std::string_view key;
    std::string_view bytes;
  };

  LaunchInfoTable& table_;
  std::vector<Value> values_;
  bool declared_ = false;  // whether the block names an encoding
  std::string_view encoding_;
};

}  // namespace

LaunchInfoTable::LaunchInfoTable(std::initializer_list<value_type> entries) {
  for (const value_type& entry : entries) Insert(entry.first, entry.second);
}

bool LaunchInfoTable::Insert(std::string_view key, std::wstring value) {
  if (find(key) != end()) return false;
  entries_.emplace_back(std::string(key), std::move(value));
  return true;
}

LaunchInfoTable::const_iterator LaunchInfoTable::find(
    std::string_view key) const {
  const_iterator entry = entries_.begin();
  while (entry != entries_.end() && entry->first != key) ++entry;
  return entry;
}

bool operator==(const LaunchInfoTable& a, const LaunchInfoTable& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const auto other = b.find(key);
    if (other == b.end() || other->second != value) return false;
  }
  return true;
}

bool ParseLaunchInfoEntries(LaunchInfoTable& table, const char* bytes,
                            size_t size) {
  TableSink sink(table);
  std::string error;
  const bool parsed =
      launch_info_format::ParseLaunchInfoBlock(bytes, size, sink, &error);
  // The entries before a malformed one are kept, widened like the rest.
  std::string widen_error;
  const bool widened = sink.WidenValues(&widen_error);
  if (!parsed || !widened) {
    PrintLauncherError(Narrow(parsed ? widen_error : error));
    return false;
  }
  return true;
}

bool ReadLaunchInfoBlock(const std::wstring& path, LaunchInfoTable& table) {
  std::string block;
  std::string problem;
  TrailingBlockStatus status;
  {
    tessel_util::ScopedFile file(_wfopen(path.c_str(), L"rb"));
    if (!file) {
      PrintLauncherError(L"Cannot open ", path, L" to read its launch info: ",
                         Narrow(std::strerror(errno)));
      return false;
    }
    status = launch_info_format::ReadTrailingBlock(file.get(), &block, &problem);
  }
  switch (status) {
    case TrailingBlockStatus::kNoData:
      PrintLauncherError(L"No data appended, cannot launch anything!");
      return false;
    case TrailingBlockStatus::kUnreadable:
      PrintLauncherError(L"Cannot read the launch info of ", path, L": ",
                         Narrow(problem));
      return false;
    case TrailingBlockStatus::kRead:
      break;
  }
  return ParseLaunchInfoEntries(table, block.data(), block.size());
}

std::wstring LaunchInfoValueOrExit(const LaunchInfoTable& table,
                                   std::string_view key) {
  const auto entry = table.find(key);
  if (entry == table.end()) {
    // This message ends in a line feed of its own, so an empty line follows.
    ExitWithLauncherError(L"Cannot find key \"", Narrow(key),
                          L"\" from launch data.\n");
  }
  return entry->second;
}

}  // namespace korvat::launcher
