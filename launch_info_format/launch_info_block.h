// The launch info a build tool appends to a copy of the launcher: a block of
// key=value entries separated by NUL bytes, followed by the block's length as
// a signed 64-bit little-endian integer. The two end the file, unless the
// copy was code-signed afterwards: signing appends the image's certificate
// table, and the launch info then ends where that table starts or at the
// zeros the signer puts before it. A copy without launch info ends where
// its image ends (or in a length field of 0). Values are
// bytes that the launcher widens one by one, unless the block holds
// "launch_info_encoding=utf-8": then every value is UTF-8 text.
// Portable C++: the launcher, the stamping tool and the tests share it.
#ifndef KORVAT_LAUNCH_INFO_FORMAT_LAUNCH_INFO_BLOCK_H_
#define KORVAT_LAUNCH_INFO_FORMAT_LAUNCH_INFO_BLOCK_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace korvat::launch_info_format {

// Owns a C runtime file stream, as both readers of a block open one, and
// closes it on every path out.
struct FileStreamCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using ScopedFile = std::unique_ptr<std::FILE, FileStreamCloser>;

constexpr size_t kLaunchInfoLengthFieldSize = 8;

// Receives the entries of a block in block order.
class LaunchInfoSink {
 public:
  // Returns false when `key` has been stored before.
  virtual bool Store(std::string_view key, std::string_view value) = 0;

 protected:
  // Never destroyed through this interface.
  ~LaunchInfoSink() = default;
};

// Parses a block held in memory, stopping at the first malformed entry with
// its message in `error`. A run of NULs at the end (or a block of NULs only)
// is padding, not an empty entry.
bool ParseLaunchInfoBlock(const char* bytes, size_t size, LaunchInfoSink& sink,
                          std::string* error);

enum class TrailingBlockStatus {
  kRead,        // `block` holds the block
  kNoData,      // nothing follows the image, or the length field is 0
  kUnreadable,  // `error` says why
};

// Reads an open binary file from its start to its end into `bytes`. False
// when a read fails (errno says why).
bool ReadWholeFile(std::FILE* file, std::string* bytes);

// Where a PE image ends, as its headers say: where its headers and the raw
// data of its sections end, and where it keeps its certificate table (the
// security entry of its optional header's data directories, whose address
// is a file offset). A file that ends where its image ends carries no
// launch info, whatever its last bytes hold.
struct ImageExtent {
  // The end of the section headers or of the sections' raw data, whichever
  // lies further; -1 for a file that is no PE image or whose section
  // headers leave the file. It may lie past the end of a file cut short.
  int64_t image_end = -1;
  int64_t table_offset = 0;  // 0 and 0 when the image has no table
  int64_t table_size = 0;
};

// Reads the headers of a file held in memory. Every offset and size is
// checked against the file: headers that are cut short give no PE image,
// and a security entry that names no table inside the file (past the
// headers) gives no table. An image whose section headers leave the file
// has no table either.
ImageExtent FindImageExtent(std::string_view file);

// Whether `file` holds a whole PE image: its headers and sections lie
// within it.
bool IsWholeImage(std::string_view file, const ImageExtent& extent);

// Signing starts the certificate table at a multiple of 8 bytes, padding the
// file with zeros to get there. A stamped image whose size is a multiple of 8
// keeps its length field directly before the table, so the stamping tool
// ends a non-empty block with this many NUL bytes (which the parser skips)
// for an image of `image_size` bytes.
size_t AlignmentPadding(int64_t image_size, size_t block_size);

// Reads the block from the end of an open binary file: before the
// certificate table when one ends the file, else at the end. A PE image
// that ends where the file ends, or where its certificate table starts
// (after the signer's zeros), gives kNoData.
// The whole file is read from its start, in a read or two for a launcher,
// and its headers, length field and block are found in memory.
TrailingBlockStatus ReadTrailingBlock(std::FILE* file, std::string* block,
                                      std::string* error);

// The 8-byte length field for a block of `size` bytes.
std::string EncodeLengthField(int64_t size);

// The entry that declares how the block's values are encoded, and the one
// encoding that it may name.
constexpr char kEncodingKey[] = "launch_info_encoding";
constexpr char kUtf8Encoding[] = "utf-8";

// Whether the values of a block are UTF-8, from the value of kEncodingKey
// (nullptr when the block has none). Returns false with the message for an
// encoding other than kUtf8Encoding (unless `error` is null): values read in
// the wrong encoding would name other files without a word.
bool ValuesAreUtf8(const std::string_view* declared, bool* utf8,
                   std::string* error);

// The message for a value that is not UTF-8 in a block that says it is.
std::string InvalidUtf8Message(std::string_view key);

// The length of the well-formed UTF-8 sequence at the start of `text` (one
// to four bytes: no overlong forms, no surrogates, nothing above U+10FFFF),
// or 0 when none starts there.
size_t Utf8SequenceLength(std::string_view text);

// Whether all of `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace korvat::launch_info_format

#endif  // KORVAT_LAUNCH_INFO_FORMAT_LAUNCH_INFO_BLOCK_H_
