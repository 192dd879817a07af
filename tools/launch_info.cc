// launch_info: stamps a copy of the launcher with its launch info, and shows
// the launch info of a stamped copy.
//
//   launch_info write BASE OUT KEY=VALUE...
//   launch_info read FILE
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "launch_info_format/launch_info_block.h"
#include "tools/launch_info_writer.h"

namespace {

constexpr int kUsageExitCode = 2;

int Usage() {
  std::fprintf(stderr,
               "usage: launch_info write BASE OUT KEY=VALUE...\n"
               "       launch_info read FILE\n");
  return kUsageExitCode;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "launch_info: %s\n", message.c_str());
  return 1;
}

int Write(int argc, char** argv) {
  korvat::tools::LaunchInfoEntries entries;
  for (int i = 4; i < argc; ++i) {
    const std::string argument = argv[i];
    const size_t equal = argument.find('=');
    if (equal == std::string::npos) {
      return Fail("argument \"" + argument + "\" is not KEY=VALUE");
    }
    entries.emplace_back(argument.substr(0, equal), argument.substr(equal + 1));
  }
  std::string block;
  std::string error;
  if (!korvat::tools::EncodeLaunchInfo(entries, &block, &error) ||
      !korvat::tools::WriteStampedLauncher(argv[2], argv[3], block, &error)) {
    return Fail(error);
  }
  return 0;
}

// Keeps the entries in block order; control characters are shown as
// escapes so that a value ending in CR LF can be seen.
class PrintingSink : public korvat::launch_info_format::LaunchInfoSink {
 public:
  bool Store(std::string_view key, std::string_view value) override {
    if (!keys_.emplace(key).second) return false;
    lines_ += Visible(key) + "=" + Visible(value) + "\n";
    return true;
  }
  const std::string& lines() const { return lines_; }

 private:
  static std::string Visible(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
      if (c == '\r') {
        out += "\\r";
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c < 0x20 || c == 0x7F) {
        char escape[5];
        std::snprintf(escape, sizeof(escape), "\\x%02x", c);
        out += escape;
      } else {
        out += static_cast<char>(c);
      }
    }
    return out;
  }

  std::set<std::string, std::less<>> keys_;
  std::string lines_;
};

// Reports like the launcher does: the specific reason, then the summary.
int LaunchInfoFailure(const std::string& reason) {
  std::fprintf(stderr, "LAUNCHER ERROR: %s\n", reason.c_str());
  std::fprintf(stderr, "LAUNCHER ERROR: Failed to parse launch info.\n");
  return 1;
}

int Read(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return LaunchInfoFailure(std::string("Cannot open ") + path +
                             " to read its launch info: " +
                             std::strerror(errno));
  }
  std::string block;
  std::string problem;
  const auto status = korvat::launch_info_format::ReadTrailingBlock(file, &block, &problem);
  std::fclose(file);
  if (status == korvat::launch_info_format::TrailingBlockStatus::kNoData) {
    return LaunchInfoFailure("No data appended, cannot launch anything!");
  }
  if (status == korvat::launch_info_format::TrailingBlockStatus::kUnreadable) {
    return LaunchInfoFailure(std::string("Cannot read the launch info of ") +
                             path + ": " + problem);
  }
  PrintingSink sink;
  if (!korvat::launch_info_format::ParseLaunchInfoBlock(block.data(), block.size(), sink,
                                              &problem)) {
    return LaunchInfoFailure(problem);
  }
  std::fwrite(sink.lines().data(), 1, sink.lines().size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "write") == 0) return Write(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "read") == 0) return Read(argv[2]);
  return Usage();
}
