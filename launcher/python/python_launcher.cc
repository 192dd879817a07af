// The Python kind: the archive beside the launcher run by the interpreter
// that the launch info names.
#include "launcher/python/python_launcher.h"

#include "launcher/run/argument_escaping.h"
#include "launcher/interpreter.h"
#include "launcher/paths.h"

namespace korvat::launcher {

ChildCommand PythonCommandOrExit(const LaunchInfoTable& launch_info,
                                 const Runfiles& runfiles,
                                 const std::vector<std::wstring>& arguments) {
  ChildCommand command;
  command.executable = LaunchInfoValueOrExit(launch_info, "python_bin_path");
  ResolveInterpreterOrExit(runfiles, L"python.exe", &command.executable);
  // The archive path is escaped like every argument, so that a launcher
  // installed under a path with a blank still names one archive.
  command.arguments.reserve(arguments.size());
  command.arguments.push_back(
      EscapeCommandLineArgument(StripExeExtension(arguments[0]) + L".zip",
                                Backslashes::kAsTheRuntimeReads));
  AppendEscapedArguments(arguments.data() + 1, arguments.data() + arguments.size(),
                         &command.arguments);
  return command;
}

uint32_t PythonBinaryLauncher::LaunchTarget() {
  return RunChildProcessOrExit(PythonCommandOrExit(launch_info(), runfiles(), Arguments()));
}

}  // namespace korvat::launcher
