// The launcher's entry point: read this copy's launch info, create the one
// launcher that "binary_type" names, launch the target and exit with its
// exit code.
#include <cstdint>

#include <memory>

#include "launcher/bash_launcher.h"
#include "launcher/launch_info.h"
#include "launcher/launcher_error.h"
#include "launcher/path_helpers.h"
#include "launcher/python_launcher.h"
#include "launcher/runfiles.h"

#ifdef __MINGW32__
// The launcher's arguments are passed on as they were typed: MinGW's
// start-up code must not expand wildcards in them.
int _dowildcard = 0;
#endif

namespace korvat::launcher {
namespace {

using LauncherFactory = std::unique_ptr<BinaryLauncherBase> (*)(
    const LaunchInfoTable& table, const Runfiles& runfiles, int argc,
    wchar_t* argv[]);

template <typename Launcher>
std::unique_ptr<BinaryLauncherBase> Create(const LaunchInfoTable& table,
                                           const Runfiles& runfiles, int argc,
                                           wchar_t* argv[]) {
  return std::make_unique<Launcher>(table, runfiles, argc, argv);
}

// The kind that `binary_type` names (whole, exact words), or none.
LauncherFactory FactoryFor(const std::wstring& binary_type) {
  if (binary_type == L"Python") return &Create<PythonBinaryLauncher>;
  if (binary_type == L"Bash") return &Create<BashBinaryLauncher>;
  return nullptr;
}

// The whole run: launch info, runfiles, the one launcher, its target.
uint32_t RunOrExit(int argc, wchar_t* argv[]) {
  LaunchInfoTable table;
  if (!ReadLaunchInfoBlock(EnsureExeExtension(argv[0]), table)) {
    ExitWithLauncherError(L"Failed to parse launch info.");
  }
  const auto binary_type = table.find("binary_type");
  if (binary_type == table.end()) {
    ExitWithLauncherError(L"Cannot find key \"", Narrow("binary_type"),
                          L"\" from launch data.");
  }
  // An unknown kind is refused before any runfiles are looked for.
  const LauncherFactory create = FactoryFor(binary_type->second);
  if (create == nullptr) {
    ExitWithLauncherError(L"Unknown binary type, cannot launch anything.");
  }
  const Runfiles runfiles = DiscoverRunfilesOrExit(argv[0], table);
  std::unique_ptr<BinaryLauncherBase> launcher =
      create(table, runfiles, argc, argv);
  const uint32_t exit_code = launcher->LaunchTarget();
  launcher.reset();  // the launcher refers to the table, so it goes first
  return exit_code;
}

}  // namespace
}  // namespace korvat::launcher

int wmain(int argc, wchar_t* argv[]) {
  return static_cast<int>(korvat::launcher::RunOrExit(argc, argv));
}
