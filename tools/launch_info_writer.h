// The build tool's side of the launch info: checks a table of entries,
// encodes it as a block and writes a stamped copy of a launcher. Portable
// C++17, so that a build on any host can stamp Windows launchers.
#ifndef KORVAT_TOOLS_LAUNCH_INFO_WRITER_H_
#define KORVAT_TOOLS_LAUNCH_INFO_WRITER_H_

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace korvat::tools {

using LaunchInfoEntries = std::vector<std::pair<std::string, std::string>>;

// The block for `entries`, each entry followed by one NUL. Returns false
// with a one-line reason for an empty key, a key holding "=", a NUL in a key
// or value, or a key given twice.
bool EncodeLaunchInfo(const LaunchInfoEntries& entries, std::string* block,
                      std::string* error);

// Copies `base` to `out` and appends `block` and its length field. The copy
// is written beside `out` and renamed over it, so `out` is never left half
// written. `block` is taken as it stands (tests stamp malformed blocks); for
// a PE image it is followed by the NUL bytes that make the copy's size a
// multiple of 8, so that the copy can be signed. A signed `base` is refused
// (stamp first, then sign).
bool WriteStampedLauncher(const std::filesystem::path& base,
                          const std::filesystem::path& out,
                          const std::string& block, std::string* error);

}  // namespace korvat::tools

#endif  // KORVAT_TOOLS_LAUNCH_INFO_WRITER_H_
