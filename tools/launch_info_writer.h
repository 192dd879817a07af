// The build tool's side of the launch info: checks a table of entries,
// encodes it as a block and writes a stamped copy of a launcher. Portable
// C++17, so that a build on any host can stamp Windows launchers.
#ifndef KORVAT_TOOLS_LAUNCH_INFO_WRITER_H_
#define KORVAT_TOOLS_LAUNCH_INFO_WRITER_H_

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "launch_info_format/launch_info_block.h"

namespace korvat::tools {

using LaunchInfoEntries = std::vector<std::pair<std::string, std::string>>;

using FilePtr = launch_info_format::ScopedFile;

// Opens `path` by its own name (on Windows its wide name, so that any
// character of a path works) as a binary stream for reading or writing;
// null when it cannot.
enum class Access { kRead, kWrite };
FilePtr OpenBinaryFile(const std::filesystem::path& path, Access access);

// The block for `entries`, each entry followed by one NUL. Returns false
// with a one-line reason for an empty key, a key holding "=", a NUL in a key
// or value, or a key given twice, and the index of that entry in
// `failed_entry` when given.
bool EncodeLaunchInfo(const LaunchInfoEntries& entries, std::string* block,
                      std::string* error, size_t* failed_entry = nullptr);

// Makes the launcher read the values as they were meant (UTF-8 text):
// appends "launch_info_encoding=utf-8" when a value holds a byte above 127
// and the entries declare no encoding. Returns false with a one-line reason
// when they declare another encoding, or when the values are to be read as
// UTF-8 and one is not; the index of the entry at fault goes to
// `failed_entry` when given.
bool DeclareValueEncoding(LaunchInfoEntries* entries, std::string* error,
                          size_t* failed_entry = nullptr);

// Copies `base` to `out` and appends `block` and its length field. The copy
// is written beside `out` under a name of this writer's own and renamed
// over it, so `out` is never left half written, and writers of one `out`
// that run at once never write into one file: the last rename wins whole.
// `block` is taken as it stands (tests stamp malformed blocks), followed by
// the NUL bytes that make the copy's size a multiple of 8, so that the copy
// can be signed. A `base` that is not a whole PE image is refused, and so is
// a signed one (stamp first, then sign). Every failure names the file and,
// where the system gives one, its reason.
bool WriteStampedLauncher(const std::filesystem::path& base,
                          const std::filesystem::path& out,
                          const std::string& block, std::string* error);

}  // namespace korvat::tools

#endif  // KORVAT_TOOLS_LAUNCH_INFO_WRITER_H_
