// Fuzz target: the stamping tool's "write". It refuses exactly what its
// description says it refuses (an argument that is not KEY=VALUE, an empty
// or repeated key, an encoding other than UTF-8, a value that is not UTF-8
// where values are read as UTF-8, a base that is not a whole PE image, a
// signed base, an argument that starts with "@": a parameter file, which
// is missing, or which does not stand alone) and then
// leaves the output as it was, with nothing else beside it. What it writes
// is the base, the entries each followed by a NUL, the NULs that pad the
// copy to a multiple of 8 bytes, and the length field; both readers read it
// back to the entries given (with the encoding entry added when a value is
// beyond ASCII).
//
// Input: one byte that picks the base ('P': a PE image, 'S': a signed PE
// image, 'T': a PE image cut short, any other byte: plain bytes; a
// lower-case 'p', 's' or 't', or any byte below 'A', also leaves an older
// output in place first), then the
// arguments after "write BASE OUT", separated by NUL bytes (an argument
// cannot hold one).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "launch_info_format/launch_info_block.h"
#include "test/fuzz/fuzz_support.h"
#include "test/fuzz/launch_info_readers.h"
#include "test/fuzz/win32/stand_in.h"
#include "test/harness/pe_image.h"

namespace korvat::fuzz {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

constexpr char kEncodingKey[] = "launch_info_encoding";

// The entries that the description lets through, with the encoding entry
// added where it belongs; false for a refusal.
bool ExpectedEntries(const std::vector<std::string>& arguments, bool usable_base,
                     Entries* entries) {
  if (!usable_base) return false;
  // An argument that starts with "@" names a parameter file: none is
  // there, and among other arguments it is refused.
  for (const std::string& argument : arguments) {
    if (argument.rfind('@', 0) == 0) return false;
  }
  std::set<std::string> keys;
  const std::string* declared = nullptr;
  bool beyond_ascii = false;
  for (const std::string& argument : arguments) {
    const size_t equal = argument.find('=');
    if (equal == std::string::npos || equal == 0) return false;
    entries->emplace_back(argument.substr(0, equal), argument.substr(equal + 1));
    if (!keys.insert(entries->back().first).second) return false;
  }
  for (const auto& [key, value] : *entries) {
    if (key == kEncodingKey) declared = &value;
    for (const char c : value) beyond_ascii |= static_cast<unsigned char>(c) > 0x7F;
  }
  if (declared != nullptr && *declared != "utf-8") return false;
  if (declared != nullptr || beyond_ascii) {
    std::wstring ignored;
    for (const auto& [key, value] : *entries) {
      if (!DecodeUtf8Units(value, &ignored)) return false;
    }
    if (declared == nullptr) entries->emplace_back(kEncodingKey, "utf-8");
  }
  return true;
}

std::string Base(char kind) {
  korvat::test::PeLayout layout;
  layout.section_count = 1;
  layout.sections_end = 512;
  switch (kind | 0x20) {
    case 'p':
      return korvat::test::PeImage(layout);
    case 's':
      layout.table_offset = 512;
      layout.table_size = 16;
      layout.image_size = 528;
      return korvat::test::PeImage(layout);
    case 't':
      return korvat::test::PeImage(layout).substr(0, 500);
    default:
      return "a launcher of 26 bytes ...";
  }
}

}  // namespace
}  // namespace korvat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvat::fuzz;
  namespace format = korvat::launch_info_format;
  if (size == 0) return 0;
  const char kind = static_cast<char>(data[0]);
  std::vector<std::string> arguments;
  if (size > 1) {
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (const std::string_view piece : SplitAt(rest, '\0')) arguments.emplace_back(piece);
  }

  const std::filesystem::path directory = ScratchDirectory() + "/write";
  std::filesystem::remove_all(directory);
  std::filesystem::create_directory(directory);
  const std::string base_path = (directory / "launcher.exe").string();
  const std::string out_path = (directory / "stamped.exe").string();
  const std::string base = Base(kind);
  WriteRealFile(base_path, base);
  const bool older_output = kind == 'p' || kind == 's' || kind == 't' || kind < 'A';
  const std::string older = "an older stamped copy";
  if (older_output) WriteRealFile(out_path, older);

  std::vector<std::string> command = {"write", base_path, out_path};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::string output;
  std::string error;
  const int status = RunStampingTool(command, &output, &error);

  Entries entries;
  const bool accepted = ExpectedEntries(arguments, (kind | 0x20) == 'p', &entries);
  FUZZ_EXPECT((status == 0) == accepted, "status " << status << ": " << Shown(error));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) ++files, (void)entry;
  FUZZ_EXPECT(files == (accepted || older_output ? 2 : 1), files << " files after the write");
  std::string written;
  const bool exists = ReadRealFile(out_path, &written);
  if (!accepted) {
    FUZZ_EXPECT(status == 1 && error.rfind("launch_info: ", 0) == 0, Shown(error));
    FUZZ_EXPECT(exists == older_output && (!exists || written == older), Shown(written));
    return 0;
  }
  FUZZ_EXPECT(error.empty() && output.empty(), Shown(error));

  // The bytes, as the description lays them out.
  std::string block;
  for (const auto& [key, value] : entries) block += key + "=" + value + '\0';
  const size_t end = base.size() + block.size() + format::kLaunchInfoLengthFieldSize;
  if (!block.empty()) block.append((8 - end % 8) % 8, '\0');
  const std::string expected =
      base + block + format::EncodeLengthField(static_cast<int64_t>(block.size()));
  FUZZ_EXPECT(written == expected, Shown(written) << " instead of " << Shown(expected));

  // And as both readers read it.
  const AgreedReading reading = ReadWithBothReaders(out_path);
  if (entries.empty()) {
    FUZZ_EXPECT(!reading.read && reading.message == "No data appended, cannot launch anything!",
                Shown(reading.message));
    return 0;
  }
  FUZZ_EXPECT(reading.read, Shown(reading.message));
  const bool utf8 = std::any_of(entries.begin(), entries.end(),
                                [](const auto& entry) { return entry.first == kEncodingKey; });
  korvat::launcher::LaunchInfoTable table;
  for (const auto& [key, value] : entries) {
    std::wstring wide;
    if (!utf8 || !DecodeUtf8Units(value, &wide)) wide = Widened(value);
    table.Insert(key, std::move(wide));
  }
  FUZZ_EXPECT(reading.table == table && reading.table.size() == entries.size(),
              reading.table.size() << " entries read instead of " << entries.size());
  auto read = reading.table.begin();
  for (const auto& [key, value] : entries) {
    FUZZ_EXPECT(read->first == Widened(key), "block order: " << Shown(read->first));
    ++read;
  }
  return 0;
}
