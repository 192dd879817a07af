// The base of every kind of launcher: read access to the launch info, the
// launcher's own arguments and the target's runfiles, and the one way a
// kind runs a child: it builds a ChildCommand and hands it to the runner,
// with the runfiles variables added.
#ifndef KORVAT_LAUNCHER_BINARY_LAUNCHER_BASE_H_
#define KORVAT_LAUNCHER_BINARY_LAUNCHER_BASE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/run/child_command.h"
#include "launcher/launch_info.h"
#include "launcher/runfiles/runfiles.h"

namespace korvat::launcher {

class BinaryLauncherBase {
 public:
  // Keeps references to `launch_info` and `runfiles`, which outlive the
  // launcher, and takes the launcher's arguments, its own path first.
  BinaryLauncherBase(const LaunchInfoTable& launch_info,
                     const Runfiles& runfiles,
                     std::vector<std::wstring> arguments);
  BinaryLauncherBase(const BinaryLauncherBase&) = delete;
  BinaryLauncherBase& operator=(const BinaryLauncherBase&) = delete;

  // Starts the target, waits for it and returns its exit code.
  virtual uint32_t LaunchTarget() = 0;

 protected:
  // Not virtual: a launcher is made once for the process and left to its
  // end, never deleted through this base (size: the kinds then have no
  // destructors in their virtual tables).
  ~BinaryLauncherBase() = default;

  const LaunchInfoTable& launch_info() const { return launch_info_; }
  const Runfiles& runfiles() const { return runfiles_; }
  // The launcher's own arguments, argv[0] first.
  const std::vector<std::wstring>& Arguments() const { return arguments_; }

  // Runs `command` with the runfiles variables after its own (see
  // RunChildCommandOrExit).
  uint32_t RunChildProcessOrExit(ChildCommand command) const;

 private:
  const LaunchInfoTable& launch_info_;
  const Runfiles& runfiles_;
  const std::vector<std::wstring> arguments_;
};

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_BINARY_LAUNCHER_BASE_H_
