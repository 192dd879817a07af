// launch_info: stamps a copy of the launcher with its launch info, and shows
// the launch info of a stamped copy.
//
//   launch_info write BASE OUT KEY=VALUE...
//   launch_info write BASE OUT @FILE     (the entries one a line in FILE)
//   launch_info read FILE
//   launch_info --version
//
// Keys and values reach the block as UTF-8: on Windows the wide command line
// is converted, elsewhere the bytes are taken as given. File names are used
// as they were given (on Windows as wide names). Messages and the output of
// "read" are UTF-8.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "launch_info_format/launch_info_block.h"
#include "tools/launch_info_writer.h"
#include "tools/launcher_version.h"

namespace {

namespace format = korvat::launch_info_format;

constexpr int kUsageExitCode = 2;

// One command-line argument: as text (UTF-8) and as a file name.
struct Argument {
  std::string text;
  std::filesystem::path path;
};

int Usage() {
  std::fprintf(stderr,
               "usage: launch_info write BASE OUT KEY=VALUE...\n"
               "       launch_info write BASE OUT @FILE\n"
               "       launch_info read FILE\n"
               "       launch_info --version\n");
  return kUsageExitCode;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "launch_info: %s\n", message.c_str());
  return 1;
}

// The entries after BASE and OUT: KEY=VALUE arguments, or the lines of the
// parameter file that a lone "@FILE" there names.
struct GivenEntries {
  korvat::tools::LaunchInfoEntries entries;
  std::string file;           // the parameter file as named; empty: arguments
  std::vector<size_t> lines;  // each entry's line in the file

  // `message` about entry `index`, prefixed with its place in the file.
  std::string About(size_t index, const std::string& message) const {
    if (file.empty()) return message;
    return file + ":" + std::to_string(lines[index]) + ": " + message;
  }
};

// Splits `text` at its first "=" into a new entry; false when it has none.
bool AddEntry(std::string_view text, korvat::tools::LaunchInfoEntries* entries) {
  const size_t equal = text.find('=');
  if (equal == std::string_view::npos) return false;
  entries->emplace_back(text.substr(0, equal), text.substr(equal + 1));
  return true;
}

// Reads a parameter file, as build tools write one when the entries would
// not fit on a command line (32,767 characters on Windows): UTF-8, one
// KEY=VALUE a line, each line ending in LF or CR LF (the last one may end
// the file instead), nothing quoted.
bool ReadParameterFile(const Argument& argument, GivenEntries* given,
                       std::string* error) {
  given->file = argument.text.substr(1);
  const std::filesystem::path path(argument.path.native().substr(1));
  std::string text;
  korvat::tools::FilePtr file =
      korvat::tools::OpenBinaryFile(path, korvat::tools::Access::kRead);
  if (!file || !format::ReadWholeFile(file.get(), &text)) {
    *error = std::string(file ? "cannot read " : "cannot open ") +
             given->file + ": " + std::strerror(errno);
    return false;
  }
  // Windows editors and PowerShell start UTF-8 text with a byte order
  // mark, which would otherwise become part of the first key.
  std::string_view rest = text;
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  for (size_t line = 1; !rest.empty(); ++line) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view entry = rest.substr(0, end);
    const bool line_feed = end < rest.size();
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line_feed && !entry.empty() && entry.back() == '\r') entry.remove_suffix(1);
    given->lines.push_back(line);
    const size_t index = given->lines.size() - 1;
    // A line that ends in a lone CR (as old Mac editors end lines) would
    // otherwise run into the next, as one entry.
    if (entry.find('\r') != std::string_view::npos) {
      *error = given->About(index,
                            "the line holds a carriage return (CR) that no "
                            "line feed follows: lines end in LF or CR LF");
      return false;
    }
    if (!format::IsUtf8(entry)) {
      *error = given->About(index, "the line is not UTF-8");
      return false;
    }
    if (!AddEntry(entry, &given->entries)) {
      *error = given->About(index,
                            "line \"" + std::string(entry) + "\" is not KEY=VALUE");
      return false;
    }
  }
  return true;
}

int Write(const std::vector<Argument>& args) {
  GivenEntries given;
  std::string error;
  // An argument that starts with "@" names a parameter file, whatever else
  // it holds (a "=" in the file's path too), and a parameter file stands
  // alone in place of the entries. A key that begins with "@" is written in
  // a parameter file.
  for (size_t i = 3; i < args.size(); ++i) {
    const std::string& text = args[i].text;
    if (text.rfind('@', 0) != 0) continue;
    if (text.size() == 1) {
      return Fail("argument \"@\" names no parameter file: expected @FILE");
    }
    if (args.size() != 4) {
      return Fail("argument \"" + text +
                  "\" names a parameter file, which stands alone in place of "
                  "the entries (a key that begins with \"@\" is written in a "
                  "parameter file)");
    }
  }
  if (args.size() == 4 && args[3].text.rfind('@', 0) == 0) {
    if (!ReadParameterFile(args[3], &given, &error)) return Fail(error);
  } else {
    for (size_t i = 3; i < args.size(); ++i) {
      if (!AddEntry(args[i].text, &given.entries)) {
        return Fail("argument \"" + args[i].text + "\" is not KEY=VALUE");
      }
    }
  }
  std::string block;
  size_t failed = 0;
  // The entries as given are checked before the encoding entry is added,
  // so that a refusal names what was given.
  if (!korvat::tools::EncodeLaunchInfo(given.entries, &block, &error,
                                       &failed) ||
      !korvat::tools::DeclareValueEncoding(&given.entries, &error, &failed)) {
    return Fail(given.About(failed, error));
  }
  if (!korvat::tools::EncodeLaunchInfo(given.entries, &block, &error) ||
      !korvat::tools::WriteStampedLauncher(args[1].path, args[2].path, block,
                                           &error)) {
    return Fail(error);
  }
  return 0;
}

// Keeps the entries in block order, to be shown once the whole block is
// known: whether the values are UTF-8 may be said by the last entry.
class CollectingSink : public format::LaunchInfoSink {
 public:
  bool Store(std::string_view key, std::string_view value) override {
    if (!keys_.emplace(key).second) return false;
    entries_.emplace_back(key, value);
    if (key == format::kEncodingKey) {
      declared_ = true;
      encoding_ = value;
    }
    return true;
  }

  // Checks the values as the launcher does: false with its message.
  bool Check(bool* utf8, std::string* error) const {
    if (!format::ValuesAreUtf8(declared_ ? &encoding_ : nullptr, utf8, error)) {
      return false;
    }
    for (const auto& [key, value] : entries_) {
      if (*utf8 && !format::IsUtf8(value)) {
        *error = format::InvalidUtf8Message(key);
        return false;
      }
    }
    return true;
  }

  const std::vector<std::pair<std::string_view, std::string_view>>& entries()
      const {
    return entries_;
  }

 private:
  std::set<std::string, std::less<>> keys_;
  std::vector<std::pair<std::string_view, std::string_view>> entries_;
  bool declared_ = false;
  std::string_view encoding_;
};

void AppendUtf8(std::string* out, unsigned char latin1) {
  *out += static_cast<char>(0xC0 | (latin1 >> 6));
  *out += static_cast<char>(0x80 | (latin1 & 0x3F));
}

// Text as the launcher reads it, in UTF-8: UTF-8 as it is, or each byte as
// the character of its value. Control characters are shown as escapes, so
// that a value ending in CR LF can be seen, and so are bytes of a key that
// are not UTF-8 in a UTF-8 block (the launcher never decodes keys).
std::string Visible(std::string_view text, bool utf8) {
  std::string out;
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    size_t length = 1;
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F ||
               (utf8 && c > 0x7F && format::Utf8SequenceLength(text) == 0)) {
      char escape[5];
      std::snprintf(escape, sizeof(escape), "\\x%02x", c);
      out += escape;
    } else if (c > 0x7F && !utf8) {
      AppendUtf8(&out, c);
    } else {
      length = format::Utf8SequenceLength(text);
      out.append(text.data(), length);
    }
    text.remove_prefix(length);
  }
  return out;
}

// Reports like the launcher does: the specific reason, then the summary.
int LaunchInfoFailure(const std::string& reason) {
  std::fprintf(stderr, "LAUNCHER ERROR: %s\n", reason.c_str());
  std::fprintf(stderr, "LAUNCHER ERROR: Failed to parse launch info.\n");
  return 1;
}

// The bytes of the file before its launch info.
std::string ReadImage(std::FILE* file, size_t launch_info_size) {
  std::string bytes;
  std::rewind(file);
  char buffer[1 << 16];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    bytes.append(buffer, count);
  }
  bytes.resize(bytes.size() > launch_info_size ? bytes.size() - launch_info_size
                                               : 0);
  return bytes;
}

int Read(const Argument& argument) {
  const std::string path = argument.path.u8string();
  korvat::tools::FilePtr file =
      korvat::tools::OpenBinaryFile(argument.path, korvat::tools::Access::kRead);
  if (!file) {
    return LaunchInfoFailure("Cannot open " + path +
                             " to read its launch info: " +
                             std::strerror(errno));
  }
  std::string block;
  std::string problem;
  const auto status = format::ReadTrailingBlock(file.get(), &block, &problem);
  if (status == format::TrailingBlockStatus::kNoData) {
    return LaunchInfoFailure("No data appended, cannot launch anything!");
  }
  if (status == format::TrailingBlockStatus::kUnreadable) {
    return LaunchInfoFailure("Cannot read the launch info of " + path + ": " +
                             problem);
  }
  CollectingSink sink;
  bool utf8 = false;
  if (!format::ParseLaunchInfoBlock(block.data(), block.size(), sink,
                                    &problem) ||
      !sink.Check(&utf8, &problem)) {
    return LaunchInfoFailure(problem);
  }
  std::string lines;
  const std::string version = korvat::tools::FindLauncherVersion(
      ReadImage(file.get(), block.size() + format::kLaunchInfoLengthFieldSize));
  if (!version.empty()) lines += "launcher version: " + version + "\n";
  for (const auto& [key, value] : sink.entries()) {
    lines += Visible(key, utf8) + "=" + Visible(value, utf8) + "\n";
  }
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  return 0;
}

int Run(const std::vector<Argument>& args) {
  const std::string command = args.empty() ? "" : args[0].text;
  if (args.size() >= 3 && command == "write") return Write(args);
  if (args.size() == 2 && command == "read") return Read(args[1]);
  if (args.size() == 1 && command == "--version") {
    std::printf("launch_info %s\n", KORVAT_VERSION);
    return 0;
  }
  return Usage();
}

}  // namespace

#ifdef _WIN32
// The wide command line, so that no character is lost to a code page.
int wmain(int argc, wchar_t** argv) {
  std::vector<Argument> args;
  for (int i = 1; i < argc; ++i) {
    // Unpaired surrogates have no UTF-8 form: refused, not replaced.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i],
                                         -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
      return Fail("argument " + std::to_string(i) + " is not valid UTF-16");
    }
    std::string text(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], -1, &text[0],
                        size, nullptr, nullptr);
    text.pop_back();  // the terminator
    args.push_back({std::move(text), std::filesystem::path(argv[i])});
  }
  return Run(args);
}
#else
int main(int argc, char** argv) {
  std::vector<Argument> args;
  for (int i = 1; i < argc; ++i) {
    args.push_back({argv[i], std::filesystem::path(argv[i])});
  }
  return Run(args);
}
#endif
