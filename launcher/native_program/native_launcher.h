// Runs any program as a target: the file that "program" names (absolute, or
// found in the runfiles only), with leading arguments and environment
// variables from the launch info in front of the launcher's own, some of
// them runfiles paths replaced by their real paths.
#ifndef KORVAT_LAUNCHER_NATIVE_PROGRAM_NATIVE_LAUNCHER_H_
#define KORVAT_LAUNCHER_NATIVE_PROGRAM_NATIVE_LAUNCHER_H_

#include <string>
#include <vector>

#include "launcher/binary_launcher_base.h"
#include "launcher/run/child_command.h"
#include "launcher/launch_info.h"

namespace korvat::launcher {

// The program's command for the launcher's `arguments` (argv[0] first):
// - "program": absolute as it stands; relative, the first of its runfiles
//   forms (FindEachInRunfilesOrExit) that the runfiles hold, and never a
//   file from the current directory or along "PATH";
// - "argument_1" to "argument_N", N = "argument_count" (0 when missing,
//   at most kMaxNumberedValues), in front of the launcher's arguments;
// - "environment_1" to "environment_M", M = "environment_count", each
//   "NAME=VALUE", set for the child before the runfiles variables;
// - "runfiles_arguments" and "runfiles_environment": the numbers, separated
//   by ",", of the arguments and variable values that are runfiles paths,
//   each replaced by its real path as the program's is.
// Every value is looked up in one pass over the manifest. Ends the process
// with a launcher error naming the key when a key is missing or malformed,
// or a runfiles path is not found.
ChildCommand NativeCommandOrExit(const LaunchInfoTable& launch_info,
                                 const Runfiles& runfiles,
                                 const std::vector<std::wstring>& arguments);

// The largest "argument_count" and "environment_count".
constexpr unsigned kMaxNumberedValues = 10000;

class NativeBinaryLauncher : public BinaryLauncherBase {
 public:
  using BinaryLauncherBase::BinaryLauncherBase;
  uint32_t LaunchTarget() override;
};

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_NATIVE_PROGRAM_NATIVE_LAUNCHER_H_
