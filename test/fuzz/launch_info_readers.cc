// The launcher's and the stamping tool's launch-info readers, compared (see
// the header).
#include "test/fuzz/launch_info_readers.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "launch_info_format/launch_info_block.h"
#include "test/fuzz/fuzz_support.h"
#include "test/fuzz/win32/stand_in.h"
#include "tools/launch_info_writer.h"
#include "tools/launcher_version.h"

// tools/launch_info.cc's main, renamed by the build.
int StampingToolMain(int argc, char** argv);

namespace korvat::fuzz {
namespace {

constexpr char kErrorPrefix[] = "LAUNCHER ERROR: ";
constexpr char kSummary[] = "LAUNCHER ERROR: Failed to parse launch info.\n";
constexpr char kVersionLine[] = "launcher version: ";

// The tool's rendering of text for "read", as its description says: UTF-8,
// with CR, LF and tab as \r, \n and \t and every other control character as
// \xNN. `units` are code points up to U+FFFF or surrogate pairs.
std::string Visible(const std::wstring& units) {
  std::string out;
  for (const char c : Utf8OfUnits(units)) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof(escape), "\\x%02x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

// A key's bytes as the tool shows them: in a UTF-8 block its well-formed
// sequences as they are and any other byte above 0x7F as \xNN (the launcher
// never decodes keys); else each byte as the character of its value.
std::string VisibleKey(const std::string& key, bool utf8) {
  if (!utf8) return Visible(Widened(key));
  std::string out;
  for (size_t at = 0; at < key.size();) {
    size_t length = 0;
    std::wstring decoded;
    for (size_t n = 1; n <= 4 && at + n <= key.size() && length == 0; ++n) {
      if (DecodeUtf8Units(key.substr(at, n), &decoded)) length = n;
    }
    if (length == 0) {
      char escape[5];
      std::snprintf(escape, sizeof(escape), "\\x%02x", static_cast<unsigned char>(key[at]));
      out += escape;
      ++at;
    } else {
      out += Visible(decoded);
      at += length;
    }
  }
  return out;
}

// The text of a launcher error: standard error holds UTF-8 with CR LF line
// ends.
bool LauncherErrorText(const std::string& written, std::wstring* text) {
  std::string lines;
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] == '\r' && i + 1 < written.size() && written[i + 1] == '\n') continue;
    lines += written[i];
  }
  const std::string prefix = kErrorPrefix;
  return lines.compare(0, prefix.size(), prefix) == 0 && !lines.empty() &&
         lines.back() == '\n' &&
         DecodeUtf8Units(lines.substr(prefix.size(), lines.size() - prefix.size() - 1), text);
}

// The reason in the tool's report, which writes it as its bytes.
bool ToolReason(const std::string& written, std::string* reason) {
  const std::string prefix = kErrorPrefix;
  const std::string end = std::string("\n") + kSummary;
  if (written.size() < prefix.size() + end.size() || written.compare(0, prefix.size(), prefix) != 0 ||
      written.compare(written.size() - end.size(), end.size(), end) != 0) {
    return false;
  }
  *reason = written.substr(prefix.size(), written.size() - prefix.size() - end.size());
  return true;
}

}  // namespace

int RunStampingTool(const std::vector<std::string>& arguments, std::string* output,
                    std::string* error) {
  std::vector<std::string> copies = arguments;
  copies.insert(copies.begin(), "launch_info");
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(&argument[0]);
  argv.push_back(nullptr);

  char* out_bytes = nullptr;
  char* err_bytes = nullptr;
  size_t out_size = 0;
  size_t err_size = 0;
  std::FILE* out_stream = open_memstream(&out_bytes, &out_size);
  std::FILE* err_stream = open_memstream(&err_bytes, &err_size);
  // The C library's standard streams are variables that may be set (the
  // GNU C Library manual, "Standard Streams").
  std::FILE* const saved_out = stdout;
  std::FILE* const saved_err = stderr;
  stdout = out_stream;
  stderr = err_stream;
  const int status = StampingToolMain(static_cast<int>(copies.size()), argv.data());
  stdout = saved_out;
  stderr = saved_err;
  std::fclose(out_stream);
  std::fclose(err_stream);
  output->assign(out_bytes, out_size);
  error->assign(err_bytes, err_size);
  std::free(out_bytes);
  std::free(err_bytes);
  return status;
}

AgreedReading ReadWithBothReaders(const std::string& path) {
  AgreedReading agreed;
  StartProcess();
  int exit_code = 0;
  const std::wstring wide_path = Widened(path);
  const bool returned = RunProcess(
      [&] { agreed.read = launcher::ReadLaunchInfoBlock(wide_path, agreed.table); }, &exit_code);
  FUZZ_EXPECT(returned, "the launcher's reader ended the process");
  const std::string launcher_error = StandardError();
  FUZZ_EXPECT(OpenHandleCount() == 0, "a handle left open");

  std::string output;
  std::string error;
  const int status = RunStampingTool({"read", path}, &output, &error);
  FUZZ_EXPECT(agreed.read == (status == 0),
              "launcher " << agreed.read << ", tool " << status << ": " << Shown(launcher_error)
                          << " / " << Shown(error));
  if (!agreed.read) {
    std::wstring launcher_text;
    FUZZ_EXPECT(LauncherErrorText(launcher_error, &launcher_text), Shown(launcher_error));
    FUZZ_EXPECT(ToolReason(error, &agreed.message), Shown(error));
    // The launcher shows the reason's bytes as text: as UTF-8 when they
    // are UTF-8, else each byte as the character of its value.
    std::wstring shown;
    if (!DecodeUtf8Units(agreed.message, &shown)) shown = Widened(agreed.message);
    FUZZ_EXPECT(launcher_text == shown, Shown(launcher_error) << " / " << Shown(error));
    return agreed;
  }
  FUZZ_EXPECT(launcher_error.empty() && error.empty(), Shown(launcher_error) << " / " << Shown(error));

  // The tool's lines, its version line left out, against the launcher's
  // table as the tool would show it. An entry's line may look like the
  // version line too, so the version is looked for as the tool does: in
  // the bytes before the block and its length field.
  std::string file;
  std::string block;
  std::string ignored;
  FUZZ_EXPECT(ReadRealFile(path, &file), path);
  tools::FilePtr stream = tools::OpenBinaryFile(path, tools::Access::kRead);
  launch_info_format::ReadTrailingBlock(stream.get(), &block, &ignored);
  const std::string version = tools::FindLauncherVersion(
      file.substr(0, file.size() - block.size() - launch_info_format::kLaunchInfoLengthFieldSize));
  if (!version.empty()) {
    const std::string line = kVersionLine + version + "\n";
    FUZZ_EXPECT(output.compare(0, line.size(), line) == 0, Shown(output));
    output.erase(0, line.size());
  }
  const auto encoding = agreed.table.find("launch_info_encoding");
  const bool utf8 = encoding != agreed.table.end() && encoding->second == L"utf-8";
  std::string expected;
  for (const auto& [key, value] : agreed.table) {
    std::string key_bytes;
    for (const wchar_t c : key) key_bytes += static_cast<char>(c);
    expected += VisibleKey(key_bytes, utf8) + "=" + Visible(value) + "\n";
  }
  FUZZ_EXPECT(output == expected, "tool " << Shown(output) << " / launcher " << Shown(expected));
  return agreed;
}

}  // namespace korvat::fuzz
