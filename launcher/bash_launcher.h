// Runs a shell-script target: bash -c with one command string that invokes
// the script beside the launcher (its path without ".exe") with the
// launcher's arguments, each as one literal word.
#ifndef KORVAT_LAUNCHER_BASH_LAUNCHER_H_
#define KORVAT_LAUNCHER_BASH_LAUNCHER_H_

#include <string>

#include "launcher/binary_launcher_base.h"

namespace korvat::launcher {

class BashBinaryLauncher : public BinaryLauncherBase {
 public:
  using BinaryLauncherBase::BinaryLauncherBase;
  uint32_t LaunchTarget() override;
};

// `word` as one literal bash word: enclosed in single quotes, each `'`
// written as `'\''`.
std::wstring BashSingleQuote(const std::wstring& word);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_BASH_LAUNCHER_H_
