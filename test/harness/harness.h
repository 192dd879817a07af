// End-to-end test harness: fresh directories, stamped copies of the real
// launcher.exe, child processes run with a given command line and
// environment, their output captured as bytes and their full 32-bit exit
// code, and the record that the test child leaves.
#ifndef KORVAT_TEST_HARNESS_HARNESS_H_
#define KORVAT_TEST_HARNESS_HARNESS_H_

#include <cstdint>
#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/launch_info_writer.h"
#include "util/scoped_handle.h"

namespace korvat::test {

// Owns a Win32 handle of the test itself (not of the file-system seam).
using Handle = tessel_util::ScopedHandle;

// Environment changes for a run: a value sets the variable, nullopt
// removes it.
using Env = std::map<std::wstring, std::optional<std::wstring>>;

// The directory of the running test program, where the build also leaves
// launcher.exe, its GUI twin launcherw.exe, launch_info.exe and
// test_child.exe.
std::wstring ProgramDirectory();
std::wstring LauncherExe();
std::wstring LauncherwExe();
std::wstring LaunchInfoExe();
std::wstring TestChildExe();

// A fresh directory under the temporary directory, removed with everything
// in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::wstring& path() const { return path_; }
  // path() + "\" + relative
  std::wstring operator/(const std::wstring& relative) const;

 private:
  std::wstring path_;
};

// A fresh directory reached through a network share, "\\localhost\NAME",
// removed with everything in it when the object goes. Wine serves the
// directory NAME of its prefix's dosdevices\unc\localhost as that share;
// elsewhere path() is empty and a test has no share to use.
class ShareDir {
 public:
  ShareDir();
  ~ShareDir();
  ShareDir(const ShareDir&) = delete;
  ShareDir& operator=(const ShareDir&) = delete;

  const std::wstring& path() const { return path_; }
  // path() + "\" + relative
  std::wstring operator/(const std::wstring& relative) const;

 private:
  std::wstring local_;  // the same directory by its own path
  std::wstring path_;
};

// Copies `base` (launcher.exe unless named) to `out` and appends `entries`
// (or a raw block).
void StampLauncher(const std::wstring& out,
                   const tools::LaunchInfoEntries& entries,
                   const std::wstring& base = LauncherExe());
void StampLauncherWithBlock(const std::wstring& out, const std::string& block,
                            const std::wstring& base = LauncherExe());

void WriteFileBytes(const std::wstring& path, const std::string& bytes);
// The names in a directory, "." and ".." left out.
std::set<std::wstring> NamesIn(const std::wstring& directory);
std::string ReadFileBytes(const std::wstring& path);
void MakeDirectory(const std::wstring& path);

// Quotes one argument the way the C runtime reads it back unchanged (the
// launcher's own escaping, which the round-trip tests prove).
std::wstring QuoteArgument(const std::wstring& argument);

struct RunOptions {
  // The command line's first token; the program path when empty.
  std::wstring argv0;
  std::vector<std::wstring> args;
  // Environment changes on top of the test's own environment: a value sets
  // the variable, nullopt removes it.
  Env env;
  // The child's current directory; the test's own when empty.
  std::wstring cwd;
  // Taken as the whole command line when set.
  std::optional<std::wstring> command_line;
};

struct RunResult {
  uint32_t exit_code = 0;
  std::string out;  // standard output, raw bytes
  std::string err;  // standard error, raw bytes
};

RunResult RunProgram(const std::wstring& program, const RunOptions& options);

// Starts `program` like RunProgram, with standard handles on NUL, and
// returns at once with its process handle (empty when it did not start).
Handle StartProgram(const std::wstring& program, const RunOptions& options);

// What the test child recorded; `ran` is false when it left no record.
struct ChildRecord {
  bool ran = false;
  std::wstring command_line;
  std::wstring program;  // the file that ran
  DWORD pid = 0;
  DWORD spawned_pid = 0;  // what TEST_CHILD_SPAWN started, if anything
  std::vector<std::wstring> args;
  // The arguments as the C runtime splits GetCommandLineA, widened back.
  std::vector<std::wstring> narrow_args;
  std::wstring cwd;
  Env env;
};

ChildRecord ReadChildRecord(const std::wstring& path);

// The Class-Path of a stored jar: its manifest's attribute, lines joined.
std::string ClassPathOf(const std::string& jar);

// A program's output split into its CR LF lines.
std::vector<std::string> LinesOf(const std::string& output);

// Text for assertion messages and comparisons with UTF-8 output.
std::string Utf8(const std::wstring& text);

}  // namespace korvat::test

#endif  // KORVAT_TEST_HARNESS_HARNESS_H_
