// The launcher's entry point: read this copy's launch info, create the one
// launcher that "binary_type" names, launch the target and exit with its
// exit code.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "launcher/bash/bash_launcher.h"
#include "launcher/java/java_launcher.h"
#include "launcher/launch_info.h"
#include "launcher/launcher_error.h"
#include "launcher/files.h"
#include "launcher/paths.h"
#include "launcher/python/python_launcher.h"
#include "launcher/runfiles/runfiles.h"
#include "launcher/trace.h"
#include "util/process_exit.h"

namespace korvat::launcher {
namespace {

using LauncherFactory = std::unique_ptr<BinaryLauncherBase> (*)(
    const LaunchInfoTable& table, const Runfiles& runfiles,
    std::vector<std::wstring> arguments);

template <typename Launcher>
std::unique_ptr<BinaryLauncherBase> Create(
    const LaunchInfoTable& table, const Runfiles& runfiles,
    std::vector<std::wstring> arguments) {
  return std::make_unique<Launcher>(table, runfiles, std::move(arguments));
}

// The kind that `binary_type` names (whole, exact words), or none.
LauncherFactory FactoryFor(const std::wstring& binary_type) {
  if (binary_type == L"Python") return &Create<PythonBinaryLauncher>;
  if (binary_type == L"Bash") return &Create<BashBinaryLauncher>;
  if (binary_type == L"Java") return &Create<JavaBinaryLauncher>;
  return nullptr;
}

// The file of the running image, which holds this copy's launch info.
std::wstring ModuleFileNameOrExit() {
  std::wstring path;
  if (!OwnImagePath(&path)) {
    ExitWithLauncherError("Cannot find the launcher's own file: ",
                          Narrow(DescribeLastError()));
  }
  return path;
}

// The path the launcher goes by, from which its runfiles, archive or script
// are found: argv[0] as it was given when that names this very file, else
// the running image's own path. A bare name typed in a shell (found along
// "PATH") or a first word naming some other file in the current directory
// would otherwise send every lookup to the wrong place.
std::wstring LauncherPath(const wchar_t* argv0, const std::wstring& module) {
  if (NameTheSameFile(EnsureExeExtension(argv0), module)) return argv0;
  return module;
}

// The whole run: launch info, runfiles, the one launcher, its target, and
// the end of the process with the target's exit code. What the run built
// is left to the end of the process, which frees it all at once.
[[noreturn]] void RunAndExit(int argc, wchar_t* argv[]) {
  StartTraceFromEnvironment();
  const std::wstring module = ModuleFileNameOrExit();
  LaunchInfoTable table;
  if (!ReadLaunchInfoBlock(module, table)) {
    ExitWithLauncherError("Failed to parse launch info.");
  }
  Trace("launch info of ", module);
  for (const auto& [key, value] : table) Trace("launch info ", key, "=", &value);
  const auto binary_type = table.find("binary_type");
  if (binary_type == table.end()) {
    ExitForMissingKey("binary_type", MissingKeyEnd::kPlain);
  }
  // An unknown kind is refused before any runfiles are looked for.
  const LauncherFactory create = FactoryFor(binary_type->second);
  if (create == nullptr) {
    ExitWithLauncherError("Unknown binary type, cannot launch anything.");
  }
  // Every kind takes the launcher's path from its first argument.
  std::vector<std::wstring> arguments(argv, argv + argc);
  if (arguments.empty()) arguments.emplace_back();
  arguments[0] = LauncherPath(arguments[0].c_str(), module);
  const Runfiles runfiles = DiscoverRunfilesOrExit(arguments[0].c_str(), table);
  std::unique_ptr<BinaryLauncherBase> launcher =
      create(table, runfiles, std::move(arguments));
  tessel_util::EndProcess(static_cast<int>(launcher->LaunchTarget()));
}

}  // namespace
}  // namespace korvat::launcher

int wmain(int argc, wchar_t* argv[]) {
  korvat::launcher::RunAndExit(argc, argv);
}
