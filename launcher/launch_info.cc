#include "launcher/launch_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "launcher/launch_info_block.h"
#include "launcher/launcher_error.h"
#include "util/strings.h"

namespace korvat::launcher {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

class TableSink : public LaunchInfoSink {
 public:
  explicit TableSink(LaunchInfoTable& table) : table_(table) {}

  bool Store(std::string_view key, std::string_view value) override {
    auto [slot, inserted] = table_.try_emplace(std::string(key));
    if (!inserted) return false;
    slot->second = tessel_util::ToWideString(std::string(value));
    return true;
  }

 private:
  LaunchInfoTable& table_;
};

}  // namespace

bool ParseLaunchInfoEntries(LaunchInfoTable& table, const char* bytes,
                            size_t size) {
  TableSink sink(table);
  std::string error;
  if (ParseLaunchInfoBlock(bytes, size, sink, &error)) return true;
  PrintLauncherError(L"%hs", error.c_str());
  return false;
}

bool ReadLaunchInfoBlock(const std::wstring& path, LaunchInfoTable& table) {
  std::string block;
  std::string problem;
  TrailingBlockStatus status;
  {
    FilePtr file(_wfopen(path.c_str(), L"rb"));
    if (!file) {
      PrintLauncherError(L"Cannot open %s to read its launch info: %hs",
                         path.c_str(), std::strerror(errno));
      return false;
    }
    status = ReadTrailingBlock(file.get(), &block, &problem);
  }
  switch (status) {
    case TrailingBlockStatus::kNoData:
      PrintLauncherError(L"No data appended, cannot launch anything!");
      return false;
    case TrailingBlockStatus::kUnreadable:
      PrintLauncherError(L"Cannot read the launch info of %s: %hs",
                         path.c_str(), problem.c_str());
      return false;
    case TrailingBlockStatus::kRead:
      break;
  }
  return ParseLaunchInfoEntries(table, block.data(), block.size());
}

}  // namespace korvat::launcher
