// Runs a Python target: the interpreter named by "python_bin_path" with the
// zip archive beside the launcher (its name with ".zip" for ".exe") and the
// launcher's arguments.
#ifndef KORVAT_LAUNCHER_PYTHON_PYTHON_LAUNCHER_H_
#define KORVAT_LAUNCHER_PYTHON_PYTHON_LAUNCHER_H_

#include <string>
#include <vector>

#include "launcher/binary_launcher_base.h"
#include "launcher/run/child_command.h"
#include "launcher/launch_info.h"

namespace korvat::launcher {

// The interpreter's command for the launcher's `arguments` (argv[0] first):
// the file that "python_bin_path" names (ResolveInterpreterOrExit), else
// python.exe along "PATH". Ends the process when the key is missing.
ChildCommand PythonCommandOrExit(const LaunchInfoTable& launch_info,
                                 const Runfiles& runfiles,
                                 const std::vector<std::wstring>& arguments);

class PythonBinaryLauncher : public BinaryLauncherBase {
 public:
  using BinaryLauncherBase::BinaryLauncherBase;
  uint32_t LaunchTarget() override;
};

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_PYTHON_PYTHON_LAUNCHER_H_
