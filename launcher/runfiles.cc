#include "launcher/runfiles.h"

#include "launcher/environment.h"
#include "launcher/launcher_error.h"
#include "launcher/path_helpers.h"
#include "native/windows/text.h"
#include "util/path_windows.h"

namespace korvat::launcher {

using native::WithBackslashes;
using native::WithForwardSlashes;

Runfiles DiscoverRunfilesOrExit(const wchar_t* argv0,
                                const LaunchInfoTable& launch_info) {
  Runfiles runfiles;
  runfiles.manifest_path = LocateManifestFileOrExit(argv0);
  runfiles.runfiles_root = ResolveRunfilesDirectory(argv0);
  // Read after the discovery and before the manifest, for every kind.
  runfiles.workspace = LaunchInfoValueOrExit(launch_info, "workspace_name");
  if (!runfiles.manifest_path.empty()) {
    LoadManifestOrExit(runfiles.manifest_entries, runfiles.manifest_path);
  }
  return runfiles;
}

std::wstring LocateManifestFileOrExit(const wchar_t* argv0) {
  std::wstring candidate;
  if (LookupEnvironmentVariable(L"RUNFILES_MANIFEST_FILE", &candidate) &&
      IsExistingFileOrExit(candidate.c_str())) {
    return WithForwardSlashes(candidate);
  }
  if (LookupEnvironmentVariable(L"RUNFILES_DIR", &candidate)) {
    candidate += L"/MANIFEST";
    if (IsExistingFileOrExit(candidate.c_str())) {
      return WithForwardSlashes(candidate);
    }
  }
  const std::wstring runfiles = EnsureExeExtension(argv0) + L".runfiles";
  candidate = runfiles + L"/MANIFEST";
  if (IsExistingFileOrExit(candidate.c_str())) {
    return WithForwardSlashes(candidate);
  }
  candidate = runfiles + L"_manifest";
  if (IsExistingFileOrExit(candidate.c_str())) {
    return WithForwardSlashes(candidate);
  }
  return std::wstring();
}

std::wstring ResolveRunfilesDirectory(const wchar_t* argv0) {
  std::wstring directory;
  if (LookupEnvironmentVariable(L"RUNFILES_DIR", &directory)) return directory;
  return EnsureExeExtension(argv0) + L".runfiles";
}

std::wstring ExecutableRunfilesDirectory(const std::wstring& argv0) {
  return WithBackslashes(EnsureExeExtension(argv0) + L".runfiles");
}

std::wstring RlocationOrExit(const Runfiles& runfiles, const std::wstring& path,
                             bool with_workspace_prefix) {
  if (tessel_util::IsAbsoluteWindowsPath(path)) return path;
  if (!runfiles.manifest_entries.empty()) {
    const std::wstring key =
        with_workspace_prefix ? runfiles.workspace + L"/" + path : path;
    std::wstring real_path;
    if (!runfiles.manifest_entries.Find(key, &real_path)) {
      ExitWithLauncherError(L"Rlocation failed on ", key,
                            L", path doesn't exist in MANIFEST file");
    }
    return real_path;
  }
  std::wstring result = runfiles.runfiles_root;
  if (with_workspace_prefix) result += L"/" + runfiles.workspace;
  return result + L"/" + path;
}

EnvironmentChanges RunfilesVariables(const Runfiles& runfiles) {
  if (!runfiles.manifest_path.empty()) {
    return {{L"RUNFILES_MANIFEST_ONLY", L"1"},
            {L"RUNFILES_MANIFEST_FILE", runfiles.manifest_path}};
  }
  return {{L"RUNFILES_DIR", runfiles.runfiles_root}};
}

}  // namespace korvat::launcher
