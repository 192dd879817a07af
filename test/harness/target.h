// A stamped launcher in a fresh directory whose interpreter is the test
// child, so that a test can run it as a user would and read back what the
// child was given.
#ifndef KORVAT_TEST_HARNESS_TARGET_H_
#define KORVAT_TEST_HARNESS_TARGET_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test/harness/harness.h"

namespace korvat::test {

class Target {
 public:
  // Stamps dir\tool.exe with "binary_type" = kind, "workspace_name" = "ws"
  // and `extra` entries (an entry with an empty value in `extra` is kept).
  Target(const std::string& kind, const tools::LaunchInfoEntries& extra);

  const TempDir& dir() const { return dir_; }
  const std::wstring& launcher() const { return launcher_; }

  // Runs the launcher with `args`; the environment has no runfiles
  // variables but those in `env`, and tells the child where to record.
  RunResult Run(const std::vector<std::wstring>& args,
                Env env = {},
                const std::wstring& argv0 = L"") const;

  // The options Run uses, for a test that changes more of them (the
  // command line, the current directory).
  RunOptions Options(const std::vector<std::wstring>& args,
                     Env env,
                     const std::wstring& argv0 = L"") const;

  // Starts the launcher as Run does and returns at once with its process
  // handle.
  Handle Start(const std::vector<std::wstring>& args,
               Env env = {}) const;

  // What the child recorded in the last run.
  ChildRecord Child() const;

  // A copy of the test child at `path` (directories made as needed).
  static void PlaceTestChild(const std::wstring& path);

 private:
  TempDir dir_;
  std::wstring launcher_;
  std::wstring record_;
};

}  // namespace korvat::test

#endif  // KORVAT_TEST_HARNESS_TARGET_H_
