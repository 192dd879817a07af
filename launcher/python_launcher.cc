#include "launcher/python_launcher.h"

#include "launcher/argument_escaping.h"
#include "launcher/path_helpers.h"

namespace korvat::launcher {

uint32_t PythonBinaryLauncher::LaunchTarget() {
  std::wstring python = LaunchInfoValue("python_bin_path");
  if (!IsExistingFile(python.c_str())) python = L"python.exe";
  std::vector<std::wstring> arguments = Arguments();
  // The archive path is escaped like every argument, so that a launcher
  // installed under a path with a blank still names one archive.
  arguments[0] = EscapeCommandLineArgument(
      StripExeExtension(arguments[0]) + L".zip", false);
  for (size_t i = 1; i < arguments.size(); ++i) {
    arguments[i] = EscapeCommandLineArgument(arguments[i], false);
  }
  return RunChildProcess(python, arguments, false);
}

}  // namespace korvat::launcher
