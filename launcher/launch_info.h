// The launcher's own launch info: read once from the end of its executable
// file into a table from narrow key to wide value, then only looked up.
#ifndef KORVAT_LAUNCHER_LAUNCH_INFO_H_
#define KORVAT_LAUNCHER_LAUNCH_INFO_H_

#include <cstddef>
#include <string>
#include <unordered_map>

namespace korvat::launcher {

using LaunchInfoTable = std::unordered_map<std::string, std::wstring>;

// Fills `table` from the block at the end of the file at `path`. Returns
// false after printing the reason as a launcher error.
bool ReadLaunchInfoBlock(const std::wstring& path, LaunchInfoTable& table);

// Fills `table` from a block held in memory; same result convention.
bool ParseLaunchInfoEntries(LaunchInfoTable& table, const char* bytes,
                            size_t size);

// A copy of the value of `key`; ends the process with a launcher error when
// the key is missing.
std::wstring LaunchInfoValueOrExit(const LaunchInfoTable& table,
                                   const std::string& key);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_LAUNCH_INFO_H_
