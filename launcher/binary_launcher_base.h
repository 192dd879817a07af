// The base of every kind of launcher: read access to the launch info, the
// launcher's own arguments, the target's runfiles (a manifest or a
// directory), runfiles lookups, and starting the child that stands for the
// target. Construction does the runfiles discovery and loads the manifest.
#ifndef KORVAT_LAUNCHER_BINARY_LAUNCHER_BASE_H_
#define KORVAT_LAUNCHER_BINARY_LAUNCHER_BASE_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/launch_info.h"

namespace korvat::launcher {

using ManifestEntries = std::unordered_map<std::wstring, std::wstring>;

class BinaryLauncherBase {
 public:
  BinaryLauncherBase(const LaunchInfoTable& launch_info, int argc,
                     wchar_t* argv[]);
  BinaryLauncherBase(const BinaryLauncherBase&) = delete;
  BinaryLauncherBase& operator=(const BinaryLauncherBase&) = delete;
  virtual ~BinaryLauncherBase() = default;

  // Starts the target, waits for it and returns its exit code.
  virtual uint32_t LaunchTarget() = 0;

 protected:
  // The launch-info value of `key`; ends the process when it is missing.
  std::wstring LaunchInfoValue(const std::string& key) const;

  // The launcher's own arguments, argv[0] first.
  const std::vector<std::wstring>& Arguments() const { return arguments; }

  // The runfiles directory beside the launcher's own file, whatever
  // "RUNFILES_DIR" says, with backslashes only.
  std::wstring ExecutableRunfilesDirectory() const;

  // The real path of a runfiles path: through the manifest when it has
  // entries, else under the runfiles directory. Absolute paths are returned
  // as they are.
  std::wstring Rlocation(const std::wstring& path,
                         bool with_workspace_prefix) const;

  // Publishes the runfiles to the child, starts `executable` with the
  // already escaped `child_arguments`, waits and returns its exit code (0 when
  // "--print_launcher_command" printed the command instead, the Windows
  // error code when the start failed).
  uint32_t RunChildProcess(const std::wstring& executable,
                           const std::vector<std::wstring>& child_arguments,
                           bool no_window) const;

 private:
  static std::wstring LocateManifestFile(const wchar_t* argv0);
  static std::wstring ResolveRunfilesDirectory(const wchar_t* argv0);

  const LaunchInfoTable& info_table;
  // Forward slashes only; empty when no manifest was found.
  const std::wstring manifest_path;
  // Never tested for existence.
  const std::wstring runfiles_root;
  std::vector<std::wstring> arguments;
  const std::wstring workspace;
  ManifestEntries manifest_entries;
};

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_BINARY_LAUNCHER_BASE_H_
