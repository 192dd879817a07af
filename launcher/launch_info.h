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

// Keys and their values in block order. The table keeps the block it was
// read from, and widens an entry (its key byte by byte, its value the same
// way or from UTF-8, as the block says) only when a lookup finds it: a
// build tool may stamp a hundred thousand entries, of which a run asks for
// a handful. A walk over all of them widens them all first. A lookup goes
// through the index that the block's check for a key met again built, so
// that a kind which reads an entry for each of thousands (numbered keys)
// takes time linear in them too.
class LaunchInfoTable {
 public:
  using value_type = std::pair<std::wstring, std::wstring>;
  using const_iterator = const value_type*;
  using iterator = const_iterator;

  LaunchInfoTable() = default;
  // A copy widens nothing: it holds what the original holds.
  LaunchInfoTable(const LaunchInfoTable& other);
  LaunchInfoTable& operator=(const LaunchInfoTable& other);
  LaunchInfoTable(LaunchInfoTable&&) = default;
  LaunchInfoTable& operator=(LaunchInfoTable&&) = default;
  // A key given twice keeps its first value.
  LaunchInfoTable(
      std::initializer_list<std::pair<std::string_view, std::wstring_view>>
          entries);

  // Adds the entry unless `key` is there already; returns whether it was
  // added.
  bool Insert(std::string_view key, std::wstring&& value);
  void clear() { *this = LaunchInfoTable(); }

  // Fills the table from `block`, which it keeps. Returns false with the
  // message of the block's first problem in `*problem` (empty on entry): a
  // malformed entry or a key met again (the entries before it kept), else
  // an encoding other than UTF-8 (no entries kept), else a value that is
  // not UTF-8 in a block that says it is (the entries before it kept).
  bool Read(std::string&& block, std::string* problem);

  const_iterator find(std::string_view key) const;
  const_iterator begin() const;
  const_iterator end() const { return entries_.get() + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The same keys with the same values, in any order.
  friend bool operator==(const LaunchInfoTable& a, const LaunchInfoTable& b);
  friend bool operator!=(const LaunchInfoTable& a, const LaunchInfoTable& b) {
    return !(a == b);
  }

 private:
  class Sink;  // reads a block's entries into the table (launch_info.cc)

  // The slot of the index that holds `key`'s entry, or the free slot where
  // it would go.
  uint32_t* SlotOf(std::string_view key) const;
  // Makes room in the index for `count` entries, all of them free.
  void ResetIndex(size_t count);
  // Builds the index over the entries kept.
  void IndexKept();
  // Widens entry `n` unless it is, and returns it.
  const_iterator Widened(size_t n) const;

  std::string bytes_;
  bool utf8_ = false;  // whether values are decoded from UTF-8
  // Where each entry's key starts in `bytes_`, in block order.
  std::unique_ptr<uint32_t[]> starts_;
  // Open addressing over the entries' numbers (from 1; 0 is a free slot),
  // with room for all of them in half the slots, so that a probe meets a
  // free one within a few steps.
  std::unique_ptr<uint32_t[]> slots_;
  size_t mask_ = 0;
  // One for every entry kept, in block order, widened when first found (a
  // lookup that changes no key or value, so a const one). Never moved after
  // the block is read: a value found lasts for the run.
  std::unique_ptr<value_type[]> entries_;
  size_t size_ = 0;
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
