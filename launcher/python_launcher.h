// Runs a Python target: the interpreter named by "python_bin_path" with the
// zip archive beside the launcher (its name with ".zip" for ".exe") and the
// launcher's arguments.
#ifndef KORVAT_LAUNCHER_PYTHON_LAUNCHER_H_
#define KORVAT_LAUNCHER_PYTHON_LAUNCHER_H_

#include "launcher/binary_launcher_base.h"

namespace korvat::launcher {

class PythonBinaryLauncher : public BinaryLauncherBase {
 public:
  using BinaryLauncherBase::BinaryLauncherBase;
  uint32_t LaunchTarget() override;
};

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_PYTHON_LAUNCHER_H_
