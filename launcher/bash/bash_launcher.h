// Runs a shell-script target: bash -c with one command string that invokes
// the script beside the launcher (its path without ".exe") with the
// launcher's arguments, each as one literal word.
#ifndef KORVAT_LAUNCHER_BASH_BASH_LAUNCHER_H_
#define KORVAT_LAUNCHER_BASH_BASH_LAUNCHER_H_

#include <string>
#include <vector>

#include "launcher/binary_launcher_base.h"
#include "launcher/run/child_command.h"
#include "launcher/launch_info.h"

namespace korvat::launcher {

// bash's command for the launcher's `arguments` (argv[0] first): the file
// that "bash_bin_path" names (ResolveInterpreterOrExit) with its directory
// put in front of "PATH" (read from the process environment), else bash.exe
// along "PATH". Ends the process when the key is missing.
ChildCommand BashCommandOrExit(const LaunchInfoTable& launch_info,
                               const Runfiles& runfiles,
                               const std::vector<std::wstring>& arguments);

class BashBinaryLauncher : public BinaryLauncherBase {
 public:
  using BinaryLauncherBase::BinaryLauncherBase;
  uint32_t LaunchTarget() override;
};

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_BASH_BASH_LAUNCHER_H_
