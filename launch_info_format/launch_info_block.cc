#include "launch_info_format/launch_info_block.h"

#include <cerrno>
#include <cstring>

namespace korvat::launch_info_format {
namespace {

bool SeekFromEnd(std::FILE* file, int64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, -offset, SEEK_END) == 0;
#else
  return fseeko(file, static_cast<off_t>(-offset), SEEK_END) == 0;
#endif
}

int64_t FileSize(std::FILE* file) {
  if (!SeekFromEnd(file, 0)) return -1;
#ifdef _WIN32
  return _ftelli64(file);
#else
  return static_cast<int64_t>(ftello(file));
#endif
}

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

TrailingBlockStatus ReadTrailingBlock(std::FILE* file, std::string* block,
                                      std::string* error) {
  const int64_t file_size = FileSize(file);
  if (file_size < 0) {
    *error = std::string("cannot find the end of the file: ") +
             std::strerror(errno);
    return TrailingBlockStatus::kUnreadable;
  }
  if (file_size < static_cast<int64_t>(kLaunchInfoLengthFieldSize)) {
    *error = "the file is shorter than the 8-byte length field (" +
             std::to_string(file_size) + " bytes)";
    return TrailingBlockStatus::kUnreadable;
  }
  unsigned char field[kLaunchInfoLengthFieldSize];
  if (!SeekFromEnd(file, kLaunchInfoLengthFieldSize) ||
      std::fread(field, 1, sizeof(field), file) != sizeof(field)) {
    *error = "cannot read the length field";
    return TrailingBlockStatus::kUnreadable;
  }
  const int64_t size = DecodeLengthField(field);
  if (size == 0) return TrailingBlockStatus::kNoData;
  const int64_t room = file_size - static_cast<int64_t>(kLaunchInfoLengthFieldSize);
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
  if (!SeekFromEnd(file, size + static_cast<int64_t>(kLaunchInfoLengthFieldSize))) {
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
