#include "launcher/launch_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "launch_info_format/launch_info_block.h"
#include "launcher/launcher_error.h"
#include "util/scoped_handle.h"
#include "util/strings.h"

namespace korvat::launcher {
namespace {

using launch_info_format::LaunchInfoSink;
using launch_info_format::TrailingBlockStatus;

class TableSink : public LaunchInfoSink {
 public:
  explicit TableSink(LaunchInfoTable& table) : table_(table) {}

  bool Store(std::string_view key, std::string_view value) override {
    return table_.Insert(key, tessel_util::ToWideString(std::string(value)));
  }

 private:
  LaunchInfoTable& table_;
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
  if (launch_info_format::ParseLaunchInfoBlock(bytes, size, sink, &error)) {
    return true;
  }
  PrintLauncherError(Narrow(error));
  return false;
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
                                   const std::string& key) {
  const auto entry = table.find(key);
  if (entry == table.end()) {
    // This message ends in a line feed of its own, so an empty line follows.
    ExitWithLauncherError(L"Cannot find key \"", Narrow(key),
                          L"\" from launch data.\n");
  }
  return entry->second;
}

}  // namespace korvat::launcher
