// The launch-info block: finding it at the end of a file (before a signature
// when there is one), parsing its entries and encoding its length field.
#include "launch_info_format/launch_info_block.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "native/windows/little_endian.h"
#include "native/windows/text.h"

namespace korvat::launch_info_format {
namespace {

uint32_t Little16(const char* bytes) {
  return native::LoadLittleEndian<uint16_t>(bytes);
}

uint32_t Little32(const char* bytes) {
  return native::LoadLittleEndian<uint32_t>(bytes);
}

// The PE layout, as far as the certificate table needs it.
constexpr size_t kDosHeaderSize = 64;
constexpr size_t kPeHeaderOffsetField = 0x3C;
constexpr size_t kOptionalHeaderStart = 4 + 20;  // "PE\0\0", file header
constexpr size_t kSectionCountField = 4 + 2;
constexpr size_t kOptionalHeaderSizeField = 4 + 16;
constexpr uint32_t kPe32Magic = 0x10B;
constexpr uint32_t kPe32PlusMagic = 0x20B;
// Where the optional header holds NumberOfRvaAndSizes, which the data
// directories follow.
constexpr size_t kPe32DirectoryCountAt = 92;
constexpr size_t kPe32PlusDirectoryCountAt = 108;
constexpr size_t kDirectoryEntrySize = 8;
constexpr uint32_t kSecurityDirectory = 4;
// The section headers follow the optional header; SizeOfRawData and
// PointerToRawData say where a section's bytes lie in the file.
constexpr int64_t kSectionHeaderSize = 40;
constexpr size_t kRawSizeAt = 16;
constexpr size_t kRawPointerAt = 20;
// The headers looked at: up to the end of the security entry of a PE32+
// image.
constexpr size_t kHeadersRead = kOptionalHeaderStart +
                                kPe32PlusDirectoryCountAt + 4 +
                                (kSecurityDirectory + 1) * kDirectoryEntrySize;


int64_t DecodeLengthField(const char* bytes) {
  return static_cast<int64_t>(native::LoadLittleEndian<uint64_t>(bytes));
}

// Appends `number` in decimal, with a minus sign when negative.
void AppendDecimal(std::string* text, int64_t number) {
  *text += native::DecimalText(number);
}

// `*error` made `before` and `text`.
void SetTextError(std::string* error, const char* before,
                  std::string_view text) {
  native::AssignText(error, before);
  error->append(text);
}

// `*error` made `before`, `number` in decimal and `after`.
void SetNumberError(std::string* error, const char* before, int64_t number,
                    const char* after) {
  native::AssignText(error, before);
  AppendDecimal(error, number);
  *error += after;
}

// Where the launch info of `file` ends: at the end of the file, or, when a
// certificate table ends the file, at the start of that table or up to 7
// zeros before it. -1 when that is where the image ends (or before): a copy
// that was never stamped, whatever bytes its last section ends in
// (relocations, say), holds no length field.
int64_t LaunchInfoEnd(std::string_view file, const ImageExtent& extent) {
  const int64_t file_size = static_cast<int64_t>(file.size());
  const int64_t table = extent.table_offset;
  if (extent.table_size == 0 || table + extent.table_size != file_size) {
    return file_size <= extent.image_end ? -1 : file_size;
  }
  // Signers start the certificate table on an 8-byte boundary, as the PE
  // format wants its attribute certificates quadword aligned, and fill the
  // gap before it with zeros (signtool and osslsigncode do so), so up to 7
  // zeros may follow the length field. A block appended by any writer starts
  // where the image ends: of the ends the zeros allow, the one whose
  // length leads there is it. The table starts past the headers, so the
  // bytes looked at lie in the file.
  for (int64_t end = table; end > table - 8; --end) {
    // Zeros alone between the image and the table: nothing was appended.
    if (end <= extent.image_end) return -1;
    // Unsigned, as a length field may hold any value.
    const uint64_t room = static_cast<uint64_t>(end) - kLaunchInfoLengthFieldSize;
    if (room - native::LoadLittleEndian<uint64_t>(file.data() + room) ==
        static_cast<uint64_t>(extent.image_end)) {
      return end;
    }
    if (file[end - 1] != '\0') break;
  }
  return table;
}

// Where the block lies in the bytes of a whole file (see LaunchInfoEnd):
// `start` and `size` are set for kRead alone.
TrailingBlockStatus LocateTrailingBlock(std::string_view file, size_t* start,
                                        size_t* size, std::string* error) {
  const int64_t end = LaunchInfoEnd(file, FindImageExtent(file));
  if (end >= 0 && end < static_cast<int64_t>(kLaunchInfoLengthFieldSize)) {
    SetNumberError(error, "the file is shorter than the 8-byte length field (",
                   end, " bytes)");
    return TrailingBlockStatus::kUnreadable;
  }
  const int64_t room = end - static_cast<int64_t>(kLaunchInfoLengthFieldSize);
  // Read as a length field of 0.
  const int64_t length = end < 0 ? 0 : DecodeLengthField(file.data() + room);
  if (length == 0) return TrailingBlockStatus::kNoData;
  if (length < 0) {
    SetNumberError(error, "the length field is negative (", length, ")");
    return TrailingBlockStatus::kUnreadable;
  }
  if (length > room) {
    SetNumberError(error, "the length field gives a block of ", length,
                   " bytes, but only ");
    AppendDecimal(error, room);
    *error += " precede it";
    return TrailingBlockStatus::kUnreadable;
  }
  *start = static_cast<size_t>(room - length);
  *size = static_cast<size_t>(length);
  return TrailingBlockStatus::kRead;
}

}  // namespace

bool ReadWholeFile(std::FILE* file, std::string* bytes) {
  std::rewind(file);
  // A launcher with its launch info takes a read or two of this size.
  constexpr size_t kChunk = 1 << 16;
  size_t size = 0;
  size_t read;
  do {
    bytes->resize(size + kChunk);
    read = std::fread(&(*bytes)[size], 1, kChunk, file);
    size += read;
  } while (read == kChunk);
  bytes->resize(size);
  return !std::ferror(file);
}

bool ParseLaunchInfoBlock(const char* bytes, size_t size, LaunchInfoSink& sink,
                          std::string* error) {
  const std::string_view block(bytes, size);
  size_t start = 0;
  while (start < size) {
    const size_t end = std::min(block.find('\0', start), size);
    const std::string_view entry(bytes + start, end - start);
    start = end + 1;
    // NULs before, between and after the entries separate or pad them.
    if (entry.empty()) continue;
    const size_t equal = entry.find('=');
    const char* problem;
    std::string_view shown = entry;
    if (equal == std::string_view::npos) {
      problem = "Cannot find equal symbol in line: ";
    } else if (equal == 0) {
      problem = "Key is empty string in line: ";
    } else {
      const std::string_view key(entry.data(), equal);
      const std::string_view value(entry.data() + equal + 1,
                                   entry.size() - equal - 1);
      if (sink.Store(key, value)) continue;
      problem = "Duplicated launch info key: ";
      shown = key;
    }
    SetTextError(error, problem, shown);
    return false;
  }
  return true;
}

ImageExtent FindImageExtent(std::string_view file) {
  ImageExtent extent;
  const int64_t file_size = static_cast<int64_t>(file.size());
  if (file.size() < kDosHeaderSize || file[0] != 'M' || file[1] != 'Z') {
    return extent;
  }
  const int64_t pe = Little32(file.data() + kPeHeaderOffsetField);
  if (pe > file_size - static_cast<int64_t>(kOptionalHeaderStart + 2)) {
    return extent;
  }
  const std::string_view headers(
      file.data() + pe,
      std::min(file.size() - static_cast<size_t>(pe), kHeadersRead));
  if (std::memcmp(headers.data(), "PE\0\0", 4) != 0) return extent;
  const size_t optional_size =
      Little16(headers.data() + kOptionalHeaderSizeField);
  const char* optional = headers.data() + kOptionalHeaderStart;
  const uint32_t magic = Little16(optional);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) return extent;
  const size_t count_at =
      magic == kPe32Magic ? kPe32DirectoryCountAt : kPe32PlusDirectoryCountAt;
  const size_t entry_at = count_at + 4 + kSecurityDirectory * kDirectoryEntrySize;
  const size_t entry_end = entry_at + kDirectoryEntrySize;
  int64_t offset = 0;
  int64_t size = 0;
  if (optional_size >= entry_end &&
      kOptionalHeaderStart + entry_end <= headers.size() &&
      Little32(optional + count_at) > kSecurityDirectory) {
    offset = Little32(optional + entry_at);
    size = Little32(optional + entry_at + 4);
  }
  const int64_t headers_end =
      pe + static_cast<int64_t>(kOptionalHeaderStart + optional_size);
  // Section headers cut short by the end of the file make no image.
  const uint32_t sections = Little16(headers.data() + kSectionCountField);
  int64_t image_end = headers_end + sections * kSectionHeaderSize;
  if (image_end > file_size) return extent;
  for (uint32_t i = 0; i < sections; ++i) {
    const char* section = file.data() + headers_end + i * kSectionHeaderSize;
    image_end =
        std::max(image_end, int64_t{Little32(section + kRawPointerAt)} +
                                Little32(section + kRawSizeAt));
  }
  extent.image_end = image_end;
  // A table that overlaps the headers or leaves the file is not one.
  if (size != 0 && offset >= headers_end && offset <= file_size &&
      size <= file_size - offset) {
    extent.table_offset = offset;
    extent.table_size = size;
  }
  return extent;
}

bool IsWholeImage(std::string_view file, const ImageExtent& extent) {
  return extent.image_end > 0 &&
         extent.image_end <= static_cast<int64_t>(file.size());
}

size_t AlignmentPadding(int64_t image_size, size_t block_size) {
  if (block_size == 0) return 0;  // an empty block stays "no launch info"
  const int64_t end = image_size + static_cast<int64_t>(block_size) +
                      static_cast<int64_t>(kLaunchInfoLengthFieldSize);
  return static_cast<size_t>((8 - end % 8) % 8);
}

TrailingBlockStatus ReadTrailingBlock(std::FILE* file, std::string* block,
                                      std::string* error) {
  if (!ReadWholeFile(file, block)) {
    SetTextError(error, "cannot find the end of the file: ",
                 std::strerror(errno));
    block->clear();
    return TrailingBlockStatus::kUnreadable;
  }
  size_t start = 0;
  size_t size = 0;
  const TrailingBlockStatus status =
      LocateTrailingBlock(*block, &start, &size, error);
  // `block` holds the whole file: only the block's own bytes stay.
  block->resize(start + size);
  block->erase(0, start);
  return status;
}

bool ValuesAreUtf8(const std::string_view* declared, bool* utf8,
                   std::string* error) {
  *utf8 = declared != nullptr;
  if (declared == nullptr || *declared == kUtf8Encoding) return true;
  if (error != nullptr) {
    SetTextError(error, "Unknown launch info encoding: ", *declared);
  }
  return false;
}

std::string InvalidUtf8Message(std::string_view key) {
  std::string message = "Invalid UTF-8 in the value of launch info key: ";
  message.append(key);
  return message;
}

size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    const size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string EncodeLengthField(int64_t size) {
  std::string field(kLaunchInfoLengthFieldSize, '\0');
  native::StoreLittleEndian(&field[0], static_cast<uint64_t>(size));
  return field;
}

}  // namespace korvat::launch_info_format
