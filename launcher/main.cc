// The launcher's entry point: read this copy's launch info, create the one
// launcher that "binary_type" names, launch the target and exit with its
// exit code.
#include <cstdint>
#include <cstdlib>

#include <memory>

#include "launcher/bash_launcher.h"
#include "launcher/launch_info.h"
#include "launcher/launcher_error.h"
#include "launcher/path_helpers.h"
#include "launcher/python_launcher.h"

#ifdef __MINGW32__
// The launcher's arguments are passed on as they were typed: MinGW's
// start-up code must not expand wildcards in them.
int _dowildcard = 0;
#endif

#ifdef __GLIBCXX__
// libstdc++'s default terminate handler demangles the type of an uncaught
// exception for its message, which links a demangler of some 70 KiB into
// every copy of the launcher. Nothing is thrown on purpose; running out of
// memory simply aborts.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
#endif

namespace korvat::launcher {
namespace {

// The launcher that `binary_type` names, or none.
std::unique_ptr<BinaryLauncherBase> CreateLauncher(
    const std::wstring& binary_type, const LaunchInfoTable& table, int argc,
    wchar_t* argv[]) {
  if (binary_type == L"Python") {
    return std::make_unique<PythonBinaryLauncher>(table, argc, argv);
  }
  if (binary_type == L"Bash") {
    return std::make_unique<BashBinaryLauncher>(table, argc, argv);
  }
  return nullptr;
}

uint32_t Run(int argc, wchar_t* argv[]) {
  LaunchInfoTable table;
  if (!ReadLaunchInfoBlock(EnsureExeExtension(argv[0]), table)) {
    ExitWithLauncherError(L"Failed to parse launch info.");
  }
  const auto binary_type = table.find("binary_type");
  if (binary_type == table.end()) {
    ExitWithLauncherError(L"Cannot find key \"%hs\" from launch data.",
                          "binary_type");
  }
  std::unique_ptr<BinaryLauncherBase> launcher =
      CreateLauncher(binary_type->second, table, argc, argv);
  if (!launcher) {
    ExitWithLauncherError(L"Unknown binary type, cannot launch anything.");
  }
  const uint32_t exit_code = launcher->LaunchTarget();
  launcher.reset();  // the launcher refers to the table, so it goes first
  return exit_code;
}

}  // namespace
}  // namespace korvat::launcher

int wmain(int argc, wchar_t* argv[]) {
  return static_cast<int>(korvat::launcher::Run(argc, argv));
}
