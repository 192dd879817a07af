// Finding the runfiles (a manifest or a directory), resolving runfiles paths
// and the variables that tell the children where they are.
#include "launcher/runfiles/runfiles.h"

#include "launcher/run/environment.h"
#include "launcher/launcher_error.h"
#include "launcher/files.h"
#include "launcher/paths.h"
#include "launcher/trace.h"
#include "native/windows/text.h"
#include "util/path_windows.h"

namespace korvat::launcher {

using native::WithBackslashes;
using native::WithForwardSlashes;

Runfiles DiscoverRunfilesOrExit(const wchar_t* argv0,
                                const LaunchInfoTable& launch_info) {
  // Opened by the path as found: the forward-slash form that the children
  // are given is not always one that the system takes (a "\\?\" path turns
  // into "//?/", which it reads as a network path).
  const std::wstring manifest = LocateManifestFileOrExit(argv0);
  // The workspace is read after the discovery and before the manifest, for
  // every kind.
  Runfiles runfiles{WithForwardSlashes(manifest),
                    ResolveRunfilesDirectory(argv0, manifest.empty()),
                    LaunchInfoValueOrExit(launch_info, "workspace_name"),
                    {}};
  if (!manifest.empty()) {
    LoadManifestOrExit(runfiles.manifest_entries, manifest,
                       runfiles.manifest_path);
  }
  return runfiles;
}

namespace {

// Appends "/" and `name` to `directory`, or a backslash and `name` when
// `directory` has a namespace prefix: the system takes such a path as it
// stands, and "/" separates nothing in it.
void AppendInDirectory(std::wstring* directory, const wchar_t* name) {
  *directory += native::HasNamespacePrefix(directory->c_str()) ? L'\\' : L'/';
  *directory += name;
}

// The launcher's path with ".exe" ensured and ".runfiles" appended.
std::wstring RunfilesBesideLauncher(const wchar_t* argv0) {
  std::wstring directory = EnsureExeExtension(argv0);
  directory += L".runfiles";
  return directory;
}

}  // namespace

std::wstring LocateManifestFileOrExit(const wchar_t* argv0) {
  std::wstring candidate;
  if (LookupEnvironmentVariable(L"RUNFILES_MANIFEST_FILE", &candidate) &&
      IsExistingFileOrExit(candidate.c_str())) {
    Trace("runfiles manifest ", candidate, " (RUNFILES_MANIFEST_FILE)");
    return candidate;
  }
  if (LookupEnvironmentVariable(L"RUNFILES_DIR", &candidate)) {
    AppendInDirectory(&candidate, L"MANIFEST");
    if (IsExistingFileOrExit(candidate.c_str())) {
      Trace("runfiles manifest ", candidate, " (RUNFILES_DIR)");
      return candidate;
    }
  }
  std::wstring runfiles = RunfilesBesideLauncher(argv0);
  candidate = runfiles;
  AppendInDirectory(&candidate, L"MANIFEST");
  if (!IsExistingFileOrExit(candidate.c_str())) {
    runfiles += L"_manifest";
    if (!IsExistingFileOrExit(runfiles.c_str())) return std::wstring();
    candidate = std::move(runfiles);
  }
  Trace("runfiles manifest ", candidate, " (beside the launcher)");
  return candidate;
}

std::wstring ResolveRunfilesDirectory(const wchar_t* argv0, bool chosen) {
  std::wstring directory;
  const char* why = " (RUNFILES_DIR)";
  if (!LookupEnvironmentVariable(L"RUNFILES_DIR", &directory)) {
    directory = RunfilesBesideLauncher(argv0);
    why = " (beside the launcher)";
  }
  if (chosen) Trace("runfiles directory ", directory, why);
  return directory;
}

std::wstring ExecutableRunfilesDirectory(const std::wstring& argv0) {
  return WithBackslashes(RunfilesBesideLauncher(argv0.c_str()));
}

std::wstring RlocationOrExit(const Runfiles& runfiles, const std::wstring& path,
                             WorkspacePrefix workspace_prefix) {
  if (tessel_util::IsAbsoluteWindowsPath(path)) return path;
  std::wstring key;
  if (workspace_prefix == WorkspacePrefix::kWith) {
    key = runfiles.workspace;
    key += L'/';
  }
  key += path;
  std::wstring real_path;
  if (runfiles.manifest_entries.empty()) {
    real_path = runfiles.runfiles_root;
    real_path += L'/';
    real_path += key;
  } else if (!runfiles.manifest_entries.FindOrExit(key, &real_path)) {
    ExitWithLauncherError("Rlocation failed on ", key,
                          ", path doesn't exist in MANIFEST file");
  }
  Trace("runfiles lookup ", key, " -> ", &real_path);
  return real_path;
}

EnvironmentChanges RunfilesVariables(const Runfiles& runfiles) {
  EnvironmentChanges variables;
  if (!runfiles.manifest_path.empty()) {
    variables.push_back({L"RUNFILES_MANIFEST_ONLY", L"1"});
    variables.push_back({L"RUNFILES_MANIFEST_FILE", runfiles.manifest_path});
  } else {
    variables.push_back({L"RUNFILES_DIR", runfiles.runfiles_root});
  }
  return variables;
}

}  // namespace korvat::launcher
