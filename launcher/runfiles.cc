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
  // Opened by the path as found: the forward-slash form that the children
  // are given is not always one that the system takes (a "\\?\" path turns
  // into "//?/", which it reads as a network path).
  const std::wstring manifest = LocateManifestFileOrExit(argv0);
  runfiles.manifest_path = WithForwardSlashes(manifest);
  runfiles.runfiles_root = ResolveRunfilesDirectory(argv0);
  // Read after the discovery and before the manifest, for every kind.
  runfiles.workspace = LaunchInfoValueOrExit(launch_info, "workspace_name");
  if (!manifest.empty()) {
    LoadManifestOrExit(runfiles.manifest_entries, manifest,
                       runfiles.manifest_path);
  }
  return runfiles;
}

namespace {

// `directory` + "/" + `name`, with a backslash instead when `directory` has
// a namespace prefix: the system takes such a path as it stands, and "/"
// separates nothing in it.
std::wstring InDirectory(const std::wstring& directory, const wchar_t* name) {
  return directory + (native::HasNamespacePrefix(directory.c_str()) ? L"\\" : L"/") +
         name;
}

}  // namespace

std::wstring LocateManifestFileOrExit(const wchar_t* argv0) {
  std::wstring candidate;
  if (LookupEnvironmentVariable(L"RUNFILES_MANIFEST_FILE", &candidate) &&
      IsExistingFileOrExit(candidate.c_str())) {
    return candidate;
  }
  if (LookupEnvironmentVariable(L"RUNFILES_DIR", &candidate)) {
    candidate = InDirectory(candidate, L"MANIFEST");
    if (IsExistingFileOrExit(candidate.c_str())) return candidate;
  }
  const std::wstring runfiles = EnsureExeExtension(argv0) + L".runfiles";
  candidate = InDirectory(runfiles, L"MANIFEST");
  if (IsExistingFileOrExit(candidate.c_str())) return candidate;
  candidate = runfiles + L"_manifest";
  if (IsExistingFileOrExit(candidate.c_str())) return candidate;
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
