// The launcher's own launch info: read once from the end of its executable
// file into a table of keys and wide values, then only looked up.
#ifndef KORVAT_LAUNCHER_LAUNCH_INFO_H_
#define KORVAT_LAUNCHER_LAUNCH_INFO_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvat::launcher {

// Keys and their values in block order, with an index of the keys, so that
// a block of any length is read in time linear in its entries: a build
// tool may stamp a million. A key's bytes are kept widened one to one: an
// entry then has the type of an environment change, and the image holds
// one copy of the vector code for both.
class LaunchInfoTable {
 public:
  using value_type = std::pair<std::wstring, std::wstring>;
  using const_iterator = std::vector<value_type>::const_iterator;
  using iterator = const_iterator;

  LaunchInfoTable() = default;
  LaunchInfoTable(const LaunchInfoTable& other) { *this = other; }
  LaunchInfoTable& operator=(const LaunchInfoTable& other);
  // A key given twice keeps its first value.
  LaunchInfoTable(
      std::initializer_list<std::pair<std::string_view, std::wstring_view>>
          entries);

  // Makes room for `count` entries, so that Insert moves none of them.
  void Reserve(size_t count);
  // Adds the entry unless `key` is there already; returns whether it was
  // added.
  bool Insert(std::string_view key, std::wstring&& value);
  void clear() {
    entries_.clear();
    slots_.reset();
    capacity_ = 0;
  }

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
  // The slot of the widened `key` in the index (which has slots): the one
  // that holds its entry, or the free one where it would go.
  size_t SlotOf(const std::wstring& key) const;
  // A new index of `capacity` slots, a power of two, over every entry.
  void Reindex(size_t capacity);

  std::vector<value_type> entries_;
  // Open addressing: each slot holds the number of an entry (from 1), or 0
  // when free; at most half the slots are taken, so that a probe meets a
  // free one within a few steps.
  std::unique_ptr<uint32_t[]> slots_;
  size_t capacity_ = 0;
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
