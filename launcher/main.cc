// The launcher's entry point: read this copy's launch info, create the one
// launcher that "binary_type" names, launch the target and exit with its
// exit code.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/bash/bash_launcher.h"
#include "launcher/java/java_launcher.h"
#include "launcher/launch_info.h"
#include "launcher/native_program/native_launcher.h"
#include "launcher/launcher_error.h"
#include "launcher/files.h"
#include "launcher/paths.h"
#include "launcher/python/python_launcher.h"
#include "launcher/run/console_events.h"
#include "launcher/runfiles/runfiles.h"
#include "launcher/trace.h"
#include "util/process_exit.h"

namespace korvat::launcher {
namespace {

// The kinds of target a copy can launch.
enum class Kind { kNone, kPython, kBash, kJava, kNative };

// The kind that `binary_type` names (whole, exact words), or none.
Kind KindOf(const std::wstring& binary_type) {
  if (binary_type == L"Python") return Kind::kPython;
  if (binary_type == L"Bash") return Kind::kBash;
  if (binary_type == L"Java") return Kind::kJava;
  if (binary_type == L"Native") return Kind::kNative;
  return Kind::kNone;
}

// The launcher of `kind` (not kNone), made for the rest of the process.
BinaryLauncherBase* CreateLauncher(
    Kind kind, const LaunchInfoTable& table, const Runfiles& runfiles,
    std::vector<std::wstring> arguments) {
  switch (kind) {
    case Kind::kPython:
      return new PythonBinaryLauncher(table, runfiles, std::move(arguments));
    case Kind::kBash:
      return new BashBinaryLauncher(table, runfiles, std::move(arguments));
    case Kind::kNative:
      return new NativeBinaryLauncher(table, runfiles, std::move(arguments));
    default:
      return new JavaBinaryLauncher(table, runfiles, std::move(arguments));
  }
}

// The file of the running image, which holds this copy's launch info.
std::wstring ModuleFileNameOrExit() {
  std::wstring path;
  if (!OwnImagePath(&path)) {
    ExitWithLauncherError("Cannot find the launcher's own file: ",
                          DescribeLastError());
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
  // Visiting an entry widens it: with the trace off none is visited.
  if (TraceIsOn()) {
    for (const auto& [key, value] : table) Trace("launch info ", key, "=", &value);
  }
  const auto binary_type = table.find("binary_type");
  if (binary_type == table.end()) {
    ExitForMissingKey("binary_type", MissingKeyEnd::kPlain);
  }
  // An unknown kind is refused before any runfiles are looked for.
  const Kind kind = KindOf(binary_type->second);
  if (kind == Kind::kNone) {
    ExitWithLauncherError("Unknown binary type, cannot launch anything.");
  }
  // Every kind takes the launcher's path from its first argument.
  std::vector<std::wstring> arguments(argv, argv + argc);
  // (argv[0] is the image's own path when the parent gave none.)
  if (arguments.empty()) arguments.push_back(module);
  arguments[0] = LauncherPath(arguments[0].c_str(), module);
  const Runfiles runfiles = DiscoverRunfilesOrExit(arguments[0].c_str(), table);
  BinaryLauncherBase* const launcher =
      CreateLauncher(kind, table, runfiles, std::move(arguments));
  // From here on a child may run, and the console's events are its own.
  HandleConsoleEventsUntilExit(kind == Kind::kJava);
  tessel_util::EndProcess(static_cast<int>(launcher->LaunchTarget()));
}

}  // namespace
}  // namespace korvat::launcher

int wmain(int argc, wchar_t* argv[]) {
  korvat::launcher::RunAndExit(argc, argv);
}
