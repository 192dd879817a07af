// The stamping tool's writer: entries checked and encoded into a block, and
// a stamped copy written beside its output and renamed over it.
#include "tools/launch_info_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "launch_info_format/launch_info_block.h"

namespace korvat::tools {
namespace {

int ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

// OUT + "." + process id + "-" + 64 random bits + ".partial": of this
// writer alone, also where several machines stamp into one shared folder.
std::filesystem::path TemporaryName(const std::filesystem::path& out) {
  std::random_device source;
  const uint64_t random =
      (static_cast<uint64_t>(source()) << 32) ^ static_cast<uint64_t>(source());
  char suffix[48];
  std::snprintf(suffix, sizeof(suffix), ".%d-%016llx.partial", ProcessId(),
                static_cast<unsigned long long>(random));
  std::filesystem::path name = out;
  name += suffix;
  return name;
}

// The reason of the C runtime call that just failed, for a message.
std::string Reason() { return std::strerror(errno); }

// Writes the stamped copy of `base` into `partial`, the temporary copy of
// `out`, which the messages name.
bool CopyAndAppend(const std::filesystem::path& base,
                   const std::filesystem::path& out,
                   const std::filesystem::path& partial,
                   const std::string& block, std::string* error) {
  FilePtr in = OpenBinaryFile(base, Access::kRead);
  if (!in) {
    *error = "cannot open " + base.u8string() + ": " + Reason();
    return false;
  }
  // A launcher is read whole: its headers say whether it is whole and
  // signed, and the copy is written from the same bytes.
  std::string bytes;
  // (A directory opens on Linux, and its read fails.)
  if (!launch_info_format::ReadWholeFile(in.get(), &bytes)) {
    *error = "cannot read " + base.u8string() + ": " + Reason();
    return false;
  }
  const launch_info_format::ImageExtent extent =
      launch_info_format::FindImageExtent(bytes);
  // A copy of a file cut short, or of one that is no program, stamps
  // without a word and then fails to start ("Bad EXE format").
  if (!launch_info_format::IsWholeImage(bytes, extent)) {
    *error = base.u8string() +
             " is not a whole PE image (its headers and sections do not all "
             "lie within the file): stamp a copy of launcher.exe or "
             "launcherw.exe";
    return false;
  }
  // Bytes appended to a signed image fall outside its signature, and its
  // certificate table would be carried into the copy, stale.
  if (extent.table_size > 0) {
    *error = base.u8string() +
             " is signed; stamping would break its signature: stamp first, "
             "then sign";
    return false;
  }
  const std::string padding(
      launch_info_format::AlignmentPadding(static_cast<int64_t>(bytes.size()),
                                           block.size()),
      '\0');
  FilePtr copy = OpenBinaryFile(partial, Access::kWrite);
  if (!copy) {
    // Its folder missing, say: the temporary copy's name would tell a
    // build tool's user nothing.
    *error = "cannot create " + out.u8string() + ": " + Reason();
    return false;
  }
  const std::string field = launch_info_format::EncodeLengthField(
      static_cast<int64_t>(block.size() + padding.size()));
  if (std::fwrite(bytes.data(), 1, bytes.size(), copy.get()) != bytes.size() ||
      std::fwrite(block.data(), 1, block.size(), copy.get()) != block.size() ||
      std::fwrite(padding.data(), 1, padding.size(), copy.get()) !=
          padding.size() ||
      std::fwrite(field.data(), 1, field.size(), copy.get()) != field.size() ||
      std::fclose(copy.release()) != 0) {
    *error = "cannot write " + out.u8string() + ": " + Reason();
    return false;
  }
  return true;
}

// Renames `from` over `to`. On Windows a file cannot be replaced while
// another process has it open without delete sharing, and another writer's
// rename over the same file is such a process for a moment ("Permission
// denied"), as are virus scanners and indexers: that failure is tried again
// for about two seconds. A directory in the way is not waited for.
void ReplaceFile(const std::filesystem::path& from,
                 const std::filesystem::path& to, std::error_code* failure) {
  std::filesystem::rename(from, to, *failure);
#ifdef _WIN32
  for (int attempt = 1;
       attempt <= 30 && *failure == std::errc::permission_denied; ++attempt) {
    std::error_code ignored;
    if (std::filesystem::is_directory(to, ignored)) return;
    const int wait_ms = std::min(attempt * 5, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    std::filesystem::rename(from, to, *failure);
  }
#endif
}

}  // namespace

FilePtr OpenBinaryFile(const std::filesystem::path& path, Access access) {
  const bool write = access == Access::kWrite;
#ifdef _WIN32
  return FilePtr(_wfopen(path.c_str(), write ? L"wb" : L"rb"));
#else
  return FilePtr(std::fopen(path.c_str(), write ? "wb" : "rb"));
#endif
}

bool EncodeLaunchInfo(const LaunchInfoEntries& entries, std::string* block,
                      std::string* error, size_t* failed_entry) {
  std::set<std::string> keys;
  std::string encoded;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& [key, value] = entries[i];
    if (key.empty()) {
      *error = "empty key in entry \"=" + value + "\"";
    } else if (key.find('=') != std::string::npos) {
      *error = "key \"" + key + "\" contains \"=\"";
    } else if (key.find('\0') != std::string::npos ||
               value.find('\0') != std::string::npos) {
      *error = "NUL byte in the entry for key \"" + key.substr(0, key.find('\0')) + "\"";
    } else if (!keys.insert(key).second) {
      *error = "duplicate key \"" + key + "\"";
    } else {
      encoded += key;
      encoded += '=';
      encoded += value;
      encoded += '\0';
      continue;
    }
    if (failed_entry != nullptr) *failed_entry = i;
    return false;
  }
  *block = std::move(encoded);
  return true;
}

bool DeclareValueEncoding(LaunchInfoEntries* entries, std::string* error,
                          size_t* failed_entry) {
  size_t declared = entries->size();
  bool beyond_ascii = false;
  for (size_t i = 0; i < entries->size(); ++i) {
    const auto& [key, value] = (*entries)[i];
    if (key == launch_info_format::kEncodingKey) declared = i;
    for (const unsigned char c : value) beyond_ascii |= c > 0x7F;
  }
  const auto fail = [&](size_t i, std::string message) {
    *error = std::move(message);
    if (failed_entry != nullptr) *failed_entry = i;
    return false;
  };
  const bool declares = declared < entries->size();
  if (declares &&
      (*entries)[declared].second != launch_info_format::kUtf8Encoding) {
    return fail(declared, std::string(launch_info_format::kEncodingKey) +
                              " \"" + (*entries)[declared].second +
                              "\" is not one the launcher reads; the only one is \"" +
                              launch_info_format::kUtf8Encoding + "\"");
  }
  if (!declares && !beyond_ascii) return true;
  for (size_t i = 0; i < entries->size(); ++i) {
    const auto& [key, value] = (*entries)[i];
    if (!launch_info_format::IsUtf8(value)) {
      return fail(i, "the value of key \"" + key + "\" is not UTF-8");
    }
  }
  if (!declares) {
    entries->emplace_back(launch_info_format::kEncodingKey,
                          launch_info_format::kUtf8Encoding);
  }
  return true;
}

bool WriteStampedLauncher(const std::filesystem::path& base,
                          const std::filesystem::path& out,
                          const std::string& block, std::string* error) {
  const std::filesystem::path partial = TemporaryName(out);
  if (!CopyAndAppend(base, out, partial, block, error)) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return false;
  }
  std::error_code failure;
  ReplaceFile(partial, out, &failure);
  if (failure) {
    *error = "cannot rename " + partial.u8string() + " to " + out.u8string() +
             ": " + failure.message();
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return false;
  }
  return true;
}

}  // namespace korvat::tools
