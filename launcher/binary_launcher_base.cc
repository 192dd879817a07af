// What every kind shares: the launch info, the runfiles, the arguments, and
// the runner with the runfiles variables added.
#include "launcher/binary_launcher_base.h"

#include "launcher/run/child_process.h"

namespace korvat::launcher {

BinaryLauncherBase::BinaryLauncherBase(const LaunchInfoTable& launch_info,
                                       const Runfiles& runfiles,
                                       std::vector<std::wstring> arguments)
    : launch_info_(launch_info),
      runfiles_(runfiles),
      arguments_(std::move(arguments)) {}

uint32_t BinaryLauncherBase::RunChildProcessOrExit(ChildCommand command) const {
  for (auto& variable : RunfilesVariables(runfiles_)) {
    command.environment.push_back(std::move(variable));
  }
  return RunChildCommandOrExit(command);
}

}  // namespace korvat::launcher
