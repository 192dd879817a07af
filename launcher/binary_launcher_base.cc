#include "launcher/binary_launcher_base.h"

#include <algorithm>
#include <memory>

#include "launcher/child_process.h"
#include "launcher/environment.h"
#include "launcher/launcher_error.h"
#include "launcher/path_helpers.h"
#include "launcher/runfiles_manifest.h"
#include "util/path_windows.h"

namespace korvat::launcher {
namespace {

std::wstring WithForwardSlashes(std::wstring path) {
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

}  // namespace

BinaryLauncherBase::BinaryLauncherBase(const LaunchInfoTable& launch_info,
                                       int argc, wchar_t* argv[])
    : info_table(launch_info),
      manifest_path(LocateManifestFile(argv[0])),
      runfiles_root(ResolveRunfilesDirectory(argv[0])),
      workspace(LaunchInfoValue("workspace_name")) {
  arguments.reserve(argc);
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
  if (!manifest_path.empty()) LoadManifest(manifest_entries, manifest_path);
}

std::wstring BinaryLauncherBase::LocateManifestFile(const wchar_t* argv0) {
  std::wstring candidate;
  if (LookupEnvironmentVariable(L"RUNFILES_MANIFEST_FILE", &candidate) &&
      IsExistingFile(candidate.c_str())) {
    return WithForwardSlashes(candidate);
  }
  if (LookupEnvironmentVariable(L"RUNFILES_DIR", &candidate)) {
    candidate += L"/MANIFEST";
    if (IsExistingFile(candidate.c_str())) return WithForwardSlashes(candidate);
  }
  const std::wstring runfiles = EnsureExeExtension(argv0) + L".runfiles";
  candidate = runfiles + L"/MANIFEST";
  if (IsExistingFile(candidate.c_str())) return WithForwardSlashes(candidate);
  candidate = runfiles + L"_manifest";
  if (IsExistingFile(candidate.c_str())) return WithForwardSlashes(candidate);
  return std::wstring();
}

std::wstring BinaryLauncherBase::ResolveRunfilesDirectory(const wchar_t* argv0) {
  std::wstring directory;
  if (LookupEnvironmentVariable(L"RUNFILES_DIR", &directory)) return directory;
  return EnsureExeExtension(argv0) + L".runfiles";
}

std::wstring BinaryLauncherBase::LaunchInfoValue(const std::string& key) const {
  const auto entry = info_table.find(key);
  if (entry == info_table.end()) {
    ExitWithLauncherError(L"Cannot find key \"%hs\" from launch data.\n",
                          key.c_str());
  }
  return entry->second;
}

std::wstring BinaryLauncherBase::ExecutableRunfilesDirectory() const {
  std::wstring directory = EnsureExeExtension(arguments[0]) + L".runfiles";
  std::replace(directory.begin(), directory.end(), L'/', L'\\');
  return directory;
}

std::wstring BinaryLauncherBase::Rlocation(const std::wstring& path,
                                           bool with_workspace_prefix) const {
  if (tessel_util::IsAbsoluteWindowsPath(path)) return path;
  if (!manifest_entries.empty()) {
    const std::wstring key =
        with_workspace_prefix ? workspace + L"/" + path : path;
    const auto entry = manifest_entries.find(key);
    if (entry == manifest_entries.end()) {
      ExitWithLauncherError(
          L"Rlocation failed on %s, path doesn't exist in MANIFEST file",
          key.c_str());
    }
    return entry->second;
  }
  std::wstring result = runfiles_root;
  if (with_workspace_prefix) result += L"/" + workspace;
  return result + L"/" + path;
}

uint32_t BinaryLauncherBase::RunChildProcess(
    const std::wstring& executable,
    const std::vector<std::wstring>& child_arguments, bool no_window) const {
  if (EchoLauncherCommand(executable, child_arguments)) return 0;
  if (!manifest_path.empty()) {
    AssignEnvironmentVariable(L"RUNFILES_MANIFEST_ONLY", L"1");
    AssignEnvironmentVariable(L"RUNFILES_MANIFEST_FILE", manifest_path);
  } else {
    AssignEnvironmentVariable(L"RUNFILES_DIR", runfiles_root);
  }
  const std::unique_ptr<wchar_t[]> command_line(
      new wchar_t[kCommandLineBufferSize]);
  JoinCommandLine(executable, child_arguments, command_line.get());
  return StartChildAndWait(executable, command_line.get(), no_window);
}

}  // namespace korvat::launcher
