// The launch info a build tool appends to a copy of the launcher: a block of
// key=value entries separated by NUL bytes, followed by the block's length as
// a signed 64-bit little-endian integer in the file's last 8 bytes.
// Portable C++: the launcher, the stamping tool and the tests share it.
#ifndef KORVAT_LAUNCH_INFO_FORMAT_LAUNCH_INFO_BLOCK_H_
#define KORVAT_LAUNCH_INFO_FORMAT_LAUNCH_INFO_BLOCK_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace korvat::launch_info_format {

constexpr size_t kLaunchInfoLengthFieldSize = 8;

// Receives the entries of a block in block order.
class LaunchInfoSink {
 public:
  virtual ~LaunchInfoSink() = default;
  // Returns false when `key` has been stored before.
  virtual bool Store(std::string_view key, std::string_view value) = 0;
};

// Parses a block held in memory, stopping at the first malformed entry with
// its message in `error`. A run of NULs at the end (or a block of NULs only)
// is padding, not an empty entry.
bool ParseLaunchInfoBlock(const char* bytes, size_t size, LaunchInfoSink& sink,
                          std::string* error);

enum class TrailingBlockStatus {
  kRead,        // `block` holds the block
  kNoData,      // the length field is 0
  kUnreadable,  // `error` says why
};

// Reads the block from the end of an open binary file: one positioning and
// one read for the length field, one of each for the block.
TrailingBlockStatus ReadTrailingBlock(std::FILE* file, std::string* block,
                                      std::string* error);

// The 8-byte length field for a block of `size` bytes.
std::string EncodeLengthField(int64_t size);

}  // namespace korvat::launch_info_format

#endif  // KORVAT_LAUNCH_INFO_FORMAT_LAUNCH_INFO_BLOCK_H_
