// The launcher's own launch info: read once from the end of its executable
// file into a table of keys and wide values, then only looked up.
#ifndef KORVAT_LAUNCHER_LAUNCH_INFO_H_
#define KORVAT_LAUNCHER_LAUNCH_INFO_H_

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvat::launcher {

// Keys and their values in block order. A lookup is a walk over them: a
// run makes a handful. (A block's own check for a key met again, which
// meets every entry, goes through an index of its own.) A key's bytes are
// kept widened one to one: an entry then has the type of an environment
// change, and the image holds one copy of the vector code for both.
class LaunchInfoTable {
 public:
  using value_type = std::pair<std::wstring, std::wstring>;
  using const_iterator = std::vector<value_type>::const_iterator;
  using iterator = const_iterator;

  LaunchInfoTable() = default;
  // A key given twice keeps its first value.
  LaunchInfoTable(
      std::initializer_list<std::pair<std::string_view, std::wstring_view>>
          entries);

  // Adds the entry unless `key` is there already; returns whether it was
  // added.
  bool Insert(std::string_view key, std::wstring&& value);
  // Adds the entry; the caller knows that `key` is not there yet.
  void Append(std::wstring&& key, std::wstring&& value) {
    entries_.push_back({std::move(key), std::move(value)});
  }
  void clear() { entries_.clear(); }

  const_iterator find(std::string_view key) const;
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // The same keys with the same values, in any order.
  friend bool operator==(const LaunchInfoTable& a, const LaunchInfoTable& b);
  friend bool operator!=(const LaunchInfoTable& a, const LaunchInfoTable& b) {
    return !(a == b);
  }

 private:
  std::vector<value_type> entries_;
};

// Fills `table` from the block at the end of the file at `path`. Returns
// false after printing the reason as a launcher error.
bool ReadLaunchInfoBlock(const std::wstring& path, LaunchInfoTable& table);

// Fills `table` from a block held in memory; same result convention.
bool ParseLaunchInfoEntries(LaunchInfoTable& table, const char* bytes,
                            size_t size);

// Ends the process with "Cannot find key "KEY" from launch data.", the one
// text of a missing key; the kinds' lookups have always put a line feed of
// their own after it, the entry point's check of "binary_type" none.
enum class MissingKeyEnd { kPlain, kLineFeed };
[[noreturn]] void ExitForMissingKey(std::string_view key, MissingKeyEnd end);

// The value of `key` (the table keeps it for the run); ends the process
// with a launcher error when the key is missing.
const std::wstring& LaunchInfoValueOrExit(const LaunchInfoTable& table,
                                   std::string_view key);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_LAUNCH_INFO_H_
