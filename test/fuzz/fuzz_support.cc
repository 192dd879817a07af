// The fuzz targets' shared helpers (see the header).
#include "test/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "test/fuzz/win32/stand_in.h"

namespace korvat::fuzz {
namespace {

void AppendEscape(std::string* out, const char* format, unsigned value) {
  char escape[12];
  // Twelve bytes hold the longest result: a 32-bit value printed in full takes two characters of
  // prefix, eight hex digits and the final NUL, 11 in all.
  std::snprintf(escape, sizeof(escape), format, value);
  *out += escape;
}

void RemoveScratch() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing while the process exits.
  std::filesystem::remove_all(ScratchDirectory(), ignored);
}

}  // namespace

void Broken(const std::string& what) {
  std::fprintf(stderr, "broken property: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

std::wstring UnitsOfBytes(std::string_view bytes) {
  std::wstring units;
  size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = [&](size_t i) {
      return static_cast<unsigned char>(bytes[at + i]);
    };
    // The longest well-formed sequence that starts here, if any.
    size_t length = 0;
    std::wstring decoded;
    // Stops at the first length that decodes, so each pass takes one character: for E2 82 AC,
    // lengths 1 and 2 fail and 3 gives U+20AC.
    for (size_t n = 1; n <= 4 && at + n <= bytes.size() && length == 0; ++n) {
      if (DecodeUtf8Units(std::string(bytes.substr(at, n)), &decoded)) length = n;
    }
    if (length > 0) {
      units += decoded;
      at += length;
    } else if (byte(0) == 0xED && at + 3 <= bytes.size() && byte(1) >= 0xA0 &&
               byte(1) <= 0xBF && (byte(2) & 0xC0) == 0x80) {
      // ED A0 80 gives 0xD000 | 0x800 | 0 = 0xD800, and ED BF BF gives 0xD000 | 0xFC0 | 0x3F =
      // 0xDFFF.
      units += static_cast<wchar_t>(0xD000 | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
      at += 3;
    } else {
      units += static_cast<wchar_t>(byte(0));
      ++at;
    }
  }
  return units;
}

// The pieces are views into the caller's text, which must outlive them. Empty text gives one empty
// piece, so callers may read the first piece unchecked.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string_view::npos;
       start = end + 1) {
    pieces.push_back(text.substr(start, end - start));
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::string Shown(std::string_view bytes) {
  std::string out = "<";
  for (const char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      AppendEscape(&out, "\\x%02x", byte);
    }
  }
  return out + ">";
}

std::string Shown(const std::wstring& units) {
  std::string out = "<";
  for (const wchar_t c : units) {
    const unsigned unit = static_cast<unsigned>(c);
    if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      AppendEscape(&out, "\\u%04x", unit);
    }
  }
  return out + ">";
}

std::wstring Widened(std::string_view bytes) {
  std::wstring wide;
  // Without the step through unsigned char, a signed char of 0xE9 would widen to a negative value
  // instead of U+00E9.
  for (const char c : bytes) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return wide;
}

const std::string& ScratchDirectory() {
  // The first call makes the directory and later calls return the same one. The string is never
  // deleted, so RemoveScratch can still read it at exit.
  static const std::string* directory = [] {
    const char* base = std::getenv("TMPDIR");
    std::string name = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                       "/korvat-fuzz-XXXXXX";
    // mkdtemp writes the final name over the X's in place, so the copy is taken afterwards.
    if (mkdtemp(&name[0]) == nullptr) Broken("cannot make a scratch directory");
    auto* made = new std::string(name);
    std::atexit(RemoveScratch);
    return made;
  }();
  return *directory;
}

void WriteRealFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open or write leaves the stream in a failed state, so this one check covers them too;
  // flushing here reports errors the destructor would drop.
  if (!file.flush()) Broken("cannot write " + path);
}

bool ReadRealFile(const std::string& path, std::string* bytes) {
  std::ifstream file(path, std::ios::binary);
  // On failure the caller's bytes stay as they were; an empty file counts as read.
  if (!file) return false;
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace korvat::fuzz
