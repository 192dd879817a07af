// Fuzz target: the launch-info readers. The launcher's reader and the
// stamping tool's "read" agree on every file: both read it, with the same
// keys and values, or both refuse it with the same message.
//
// Input: one byte that says what the rest is, then the rest:
//   'B' (or any byte not below): a block; the file is a few bytes of image,
//       the block and its length field;
//   'F': the whole file;
//   'S': a block in a signed PE image: headers, the block, its length field
//       and a certificate table that the headers name;
//   'I': the last bytes of a PE image that ends with the file, which both
//       readers take for no launch info, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "launch_info_format/launch_info_block.h"
#include "test/fuzz/fuzz_support.h"
#include "test/fuzz/launch_info_readers.h"
#include "test/harness/pe_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvat::fuzz;
  namespace format = korvat::launch_info_format;
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string file;
  if (data[0] == 'F') {
    file = rest;
  } else if (data[0] == 'S') {
    korvat::test::PeLayout layout;
    layout.image_size = 512;
    const std::string certificates(16, '\x5A');
    layout.table_offset = static_cast<uint32_t>(512 + rest.size() + 8);
    layout.table_size = static_cast<uint32_t>(certificates.size());
    file = korvat::test::PeImage(layout) + rest +
           format::EncodeLengthField(static_cast<int64_t>(rest.size())) + certificates;
  } else if (data[0] == 'I') {
    korvat::test::PeLayout layout;
    layout.section_count = 1;
    layout.sections_end = static_cast<uint32_t>(512 + rest.size());
    file = korvat::test::PeImage(layout) + rest;
  } else {
    file = "image" + rest + format::EncodeLengthField(static_cast<int64_t>(rest.size()));
  }
  const std::string path = ScratchDirectory() + "/stamped.exe";
  WriteRealFile(path, file);
  const AgreedReading reading = ReadWithBothReaders(path);
  if (data[0] == 'I') {
    FUZZ_EXPECT(!reading.read && reading.message == "No data appended, cannot launch anything!",
                Shown(reading.message));
  }
  return 0;
}
