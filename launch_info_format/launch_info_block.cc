#include "launch_info_format/launch_info_block.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvat::launch_info_format {
namespace {

bool SeekTo(std::FILE* file, int64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, offset, SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool ReadAt(std::FILE* file, int64_t offset, unsigned char* out, size_t size) {
  return SeekTo(file, offset) && std::fread(out, 1, size, file) == size;
}

uint32_t Little16(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8;
}

uint32_t Little32(const unsigned char* bytes) {
  return Little16(bytes) | Little16(bytes + 2) << 16;
}

// The PE layout, as far as the certificate table needs it.
constexpr size_t kDosHeaderSize = 64;
constexpr size_t kPeHeaderOffsetField = 0x3C;
constexpr size_t kOptionalHeaderStart = 4 + 20;  // "PE\0\0", file header
constexpr size_t kOptionalHeaderSizeField = 4 + 16;
constexpr uint32_t kPe32Magic = 0x10B;
constexpr uint32_t kPe32PlusMagic = 0x20B;
// Where the optional header holds NumberOfRvaAndSizes, which the data
// directories follow.
constexpr size_t kPe32DirectoryCountAt = 92;
constexpr size_t kPe32PlusDirectoryCountAt = 108;
constexpr size_t kDirectoryEntrySize = 8;
constexpr uint32_t kSecurityDirectory = 4;
// The headers read: up to the end of the security entry of a PE32+ image.
constexpr size_t kHeadersRead = kOptionalHeaderStart +
                                kPe32PlusDirectoryCountAt + 4 +
                                (kSecurityDirectory + 1) * kDirectoryEntrySize;

int64_t DecodeLengthField(const unsigned char* bytes) {
  uint64_t value = 0;
  for (size_t i = kLaunchInfoLengthFieldSize; i-- > 0;) {
    value = (value << 8) | bytes[i];
  }
  return static_cast<int64_t>(value);
}

}  // namespace

bool ParseLaunchInfoBlock(const char* bytes, size_t size, LaunchInfoSink& sink,
                          std::string* error) {
  size_t i = 0;
  while (i < size) {
    while (i < size && bytes[i] == '\0') ++i;
    if (i == size) break;  // trailing NUL padding
    size_t j = i;
    size_t equal = std::string_view::npos;
    while (j < size && bytes[j] != '\0') {
      if (bytes[j] == '=' && equal == std::string_view::npos) equal = j;
      ++j;
    }
    const std::string_view entry(bytes + i, j - i);
    if (equal == std::string_view::npos) {
      *error = "Cannot find equal symbol in line: " + std::string(entry);
      return false;
    }
    if (equal == i) {
      *error = "Key is empty string in line: " + std::string(entry);
      return false;
    }
    const std::string_view key(bytes + i, equal - i);
    const std::string_view value(bytes + equal + 1, j - equal - 1);
    if (!sink.Store(key, value)) {
      *error = "Duplicated launch info key: " + std::string(key);
      return false;
    }
    i = j + 1;
  }
  return true;
}

int64_t FileSize(std::FILE* file) {
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  return _ftelli64(file);
#else
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return static_cast<int64_t>(ftello(file));
#endif
}

CertificateTable FindCertificateTable(std::FILE* file, int64_t file_size) {
  CertificateTable table;
  unsigned char dos[kDosHeaderSize];
  if (file_size < static_cast<int64_t>(kDosHeaderSize) ||
      !ReadAt(file, 0, dos, sizeof(dos)) || dos[0] != 'M' || dos[1] != 'Z') {
    return table;
  }
  const int64_t pe = Little32(dos + kPeHeaderOffsetField);
  if (pe > file_size - static_cast<int64_t>(kOptionalHeaderStart + 2)) {
    return table;
  }
  unsigned char headers[kHeadersRead];
  const size_t read = static_cast<size_t>(
      std::min<int64_t>(file_size - pe, static_cast<int64_t>(kHeadersRead)));
  if (!ReadAt(file, pe, headers, read) ||
      std::memcmp(headers, "PE\0\0", 4) != 0) {
    return table;
  }
  const size_t optional_size = Little16(headers + kOptionalHeaderSizeField);
  const unsigned char* optional = headers + kOptionalHeaderStart;
  const uint32_t magic = Little16(optional);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) return table;
  table.is_pe_image = true;
  const size_t count_at =
      magic == kPe32Magic ? kPe32DirectoryCountAt : kPe32PlusDirectoryCountAt;
  const size_t entry_at = count_at + 4 + kSecurityDirectory * kDirectoryEntrySize;
  const size_t entry_end = entry_at + kDirectoryEntrySize;
  if (optional_size < entry_end || kOptionalHeaderStart + entry_end > read ||
      Little32(optional + count_at) <= kSecurityDirectory) {
    return table;
  }
  const int64_t offset = Little32(optional + entry_at);
  const int64_t size = Little32(optional + entry_at + 4);
  // A table that overlaps the headers or leaves the file is not one.
  const int64_t headers_end =
      pe + static_cast<int64_t>(kOptionalHeaderStart + optional_size);
  if (size == 0 || offset < headers_end || offset > file_size ||
      size > file_size - offset) {
    return table;
  }
  table.offset = offset;
  table.size = size;
  return table;
}

int64_t LaunchInfoEnd(const CertificateTable& table, int64_t file_size) {
  if (table.size > 0 && table.offset + table.size == file_size) {
    return table.offset;
  }
  return file_size;
}

size_t AlignmentPadding(int64_t image_size, size_t block_size) {
  if (block_size == 0) return 0;  // an empty block stays "no launch info"
  const int64_t end = image_size + static_cast<int64_t>(block_size) +
                      static_cast<int64_t>(kLaunchInfoLengthFieldSize);
  return static_cast<size_t>((8 - end % 8) % 8);
}

TrailingBlockStatus ReadTrailingBlock(std::FILE* file, std::string* block,
                                      std::string* error) {
  const int64_t file_size = FileSize(file);
  if (file_size < 0) {
    *error = std::string("cannot find the end of the file: ") +
             std::strerror(errno);
    return TrailingBlockStatus::kUnreadable;
  }
  const int64_t end =
      LaunchInfoEnd(FindCertificateTable(file, file_size), file_size);
  if (end < static_cast<int64_t>(kLaunchInfoLengthFieldSize)) {
    *error = "the file is shorter than the 8-byte length field (" +
             std::to_string(end) + " bytes)";
    return TrailingBlockStatus::kUnreadable;
  }
  const int64_t room = end - static_cast<int64_t>(kLaunchInfoLengthFieldSize);
  unsigned char field[kLaunchInfoLengthFieldSize];
  if (!ReadAt(file, room, field, sizeof(field))) {
    *error = "cannot read the length field";
    return TrailingBlockStatus::kUnreadable;
  }
  const int64_t size = DecodeLengthField(field);
  if (size == 0) return TrailingBlockStatus::kNoData;
  if (size < 0) {
    *error = "the length field is negative (" + std::to_string(size) + ")";
    return TrailingBlockStatus::kUnreadable;
  }
  if (size > room) {
    *error = "the length field gives a block of " + std::to_string(size) +
             " bytes, but only " + std::to_string(room) + " precede it";
    return TrailingBlockStatus::kUnreadable;
  }
  block->resize(static_cast<size_t>(size));
  if (!SeekTo(file, room - size)) {
    *error = "cannot position at the start of the block";
    return TrailingBlockStatus::kUnreadable;
  }
  const size_t read = std::fread(&(*block)[0], 1, block->size(), file);
  if (read != block->size()) {
    *error = "only " + std::to_string(read) + " of " + std::to_string(size) +
             " bytes of the block could be read";
    block->clear();
    return TrailingBlockStatus::kUnreadable;
  }
  return TrailingBlockStatus::kRead;
}

bool ValuesAreUtf8(const std::string_view* declared, bool* utf8,
                   std::string* error) {
  *utf8 = declared != nullptr;
  if (declared == nullptr || *declared == kUtf8Encoding) return true;
  *error = "Unknown launch info encoding: " + std::string(*declared);
  return false;
}

std::string InvalidUtf8Message(std::string_view key) {
  return "Invalid UTF-8 in the value of launch info key: " + std::string(key);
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
  uint64_t value = static_cast<uint64_t>(size);
  for (size_t i = 0; i < kLaunchInfoLengthFieldSize; ++i) {
    field[i] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
  return field;
}

}  // namespace korvat::launch_info_format
