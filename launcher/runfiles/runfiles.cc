// Finding the runfiles (a manifest or a directory), resolving runfiles paths
// and the variables that tell the children where they are.
#include "launcher/runfiles/runfiles.h"

#include <utility>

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

// Appends "/" and the runfiles path `name` to `directory`; when
// `directory` has a namespace prefix, a backslash and `name` with
// backslashes only: the system takes such a path as it stands, and "/"
// separates nothing in it (the object name is invalid, "Naming Files,
// Paths, and Namespaces", Microsoft's Win32 reference).
void AppendInDirectory(std::wstring* directory, const wchar_t* name) {
  const wchar_t separator =
      native::HasNamespacePrefix(directory->c_str()) ? L'\\' : L'/';
  *directory += separator;
  for (; *name != L'\0'; ++name) *directory += *name == L'/' ? separator : *name;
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

namespace {

// `workspace`, "/" and `path`: a runfiles path of the workspace.
std::wstring InWorkspace(const std::wstring& workspace,
                         const std::wstring& path) {
  std::wstring joined = workspace;
  joined += L'/';
  joined += path;
  return joined;
}

}  // namespace

bool ApplyDotSegments(std::wstring* path) {
  // In place, a segment at a time: copied, then dropped again when it is
  // "." or "..", which drops the one before it too. The text kept is
  // empty or ends in "/" where a segment starts.
  wchar_t* const begin = &(*path)[0];
  wchar_t* kept = begin;
  wchar_t* segment = begin;
  for (const wchar_t* in = begin;;) {
    const wchar_t c = *in++;
    if (c != L'/' && c != L'\0') {
      *kept++ = c;
      continue;
    }
    const size_t length = static_cast<size_t>(kept - segment);
    if (length == 1 && segment[0] == L'.') {
      kept = segment;
    } else if (length == 2 && segment[0] == L'.' && segment[1] == L'.') {
      if (segment == begin) return false;
      kept = segment - 1;
      while (kept != begin && kept[-1] != L'/') --kept;
    } else if (c == L'/') {
      *kept++ = c;
    }
    if (c == L'\0') break;
    segment = kept;
  }
  path->resize(static_cast<size_t>(kept - begin));
  return true;
}

std::vector<std::wstring> RunfilesPathsOf(const std::wstring& workspace,
                                          const std::wstring& value) {
  std::vector<std::wstring> paths;
  std::wstring path = WithForwardSlashes(value);
  // The short form first: a leading "../" leads out of the workspace, into
  // the repository it names.
  std::wstring short_form = InWorkspace(workspace, path);
  if (ApplyDotSegments(&short_form)) paths.push_back(short_form);
  if (ApplyDotSegments(&path)) paths.push_back(path);
  return paths;
}

bool FindEachInRunfilesOrExit(const Runfiles& runfiles,
                              std::wstring* const* values, size_t count,
                              NotInRunfiles not_in_runfiles) {
  const bool in_manifest = !runfiles.manifest_entries.empty();
  // The forms of values[i] (RunfilesPathsOf, at most two) go to
  // lookups[2 * i] and the next: in a directory each is tested at once, and
  // with a manifest all of them are looked up in one pass. A slot without a
  // form keeps an empty path, and is passed over as found already.
  std::vector<ManifestLookup> lookups(2 * count);
  for (size_t i = 0; i < count; ++i) {
    ManifestLookup* form = &lookups[2 * i];
    form[0].found = form[1].found = true;
    if (!values[i] || tessel_util::IsAbsoluteWindowsPath(*values[i])) continue;
    for (std::wstring& path : RunfilesPathsOf(runfiles.workspace, *values[i])) {
      form->runfiles_path = std::move(path);
      form->found = false;
      if (!in_manifest) {
        form->real_path = runfiles.runfiles_root;
        AppendInDirectory(&form->real_path, form->runfiles_path.c_str());
        form->found = IsExistingFileOrExit(form->real_path.c_str());
      }
      ++form;
    }
  }
  if (in_manifest) runfiles.manifest_entries.FindEachOrExit(lookups.data(), lookups.size());
  bool all_found = true;
  for (size_t i = 0; i < count; ++i) {
    if (!values[i] || tessel_util::IsAbsoluteWindowsPath(*values[i])) continue;
    ManifestLookup* const forms = &lookups[2 * i];
    // The first form found; only a path that climbs is left out, and the
    // short form of a value climbs only when the value itself does: the
    // first path is the short form.
    size_t k = 0;
    while (k < 2 && (forms[k].runfiles_path.empty() || !forms[k].found)) ++k;
    if (k < 2) {
      *values[i] = std::move(forms[k].real_path);
      Trace(k == 0 ? "short form " : "runfiles path ", forms[k].runfiles_path,
            in_manifest ? " in manifest -> " : " in directory -> ", values[i]);
      continue;
    }
    Trace("not in runfiles: ", *values[i]);
    all_found = false;
    if (not_in_runfiles == NotInRunfiles::kExit) {
      // Each form that was looked for, or why there was none.
      std::wstring tried;
      for (k = 0; k < 2 && !forms[k].runfiles_path.empty(); ++k) {
        native::AppendWidenedBytes(&tried, k == 0 ? " as " : " or as ");
        tried += forms[k].runfiles_path;
      }
      // (The second text is the manifest's own for such a link, which the
      // image then holds once.)
      if (k == 0) {
        native::AppendWidenedBytes(&tried, ": it");
        native::AppendWidenedBytes(&tried, " leads above the runfiles root");
      }
      ExitWithLauncherError("Cannot find \"", *values[i], "\" in the runfiles", tried);
    }
  }
  return all_found;
}

bool FindInRunfilesOrExit(const Runfiles& runfiles, std::wstring* value) {
  std::wstring* const values[] = {value};
  return !tessel_util::IsAbsoluteWindowsPath(*value) &&
         FindEachInRunfilesOrExit(runfiles, values, 1, NotInRunfiles::kLeave);
}

bool FindInRunfilesOrExit(const Runfiles& runfiles, const std::wstring& value,
                          std::wstring* real_path) {
  std::wstring path = value;
  if (!FindInRunfilesOrExit(runfiles, &path)) return false;
  *real_path = std::move(path);
  return true;
}

namespace {

// The end of the process for the runfiles path `path`, with why.
[[noreturn]] void ExitWithRlocationFailure(const std::wstring& path,
                                           MessagePiece why) {
  ExitWithLauncherError("Rlocation failed on ", path, why);
}

// Sets up `*lookup`, found as yet by nothing, for `path`: its key (the
// workspace's name in front when asked, dot segments applied), or for an
// absolute `path` no key, found as it is. Ends the process when the key
// leads above the runfiles root.
void StartRlocation(const Runfiles& runfiles, const std::wstring& path,
                    WorkspacePrefix workspace_prefix, ManifestLookup* lookup) {
  if (tessel_util::IsAbsoluteWindowsPath(path)) {
    lookup->found = true;
    lookup->real_path += path;
    return;
  }
  if (workspace_prefix == WorkspacePrefix::kWith) {
    lookup->runfiles_path += runfiles.workspace;
    lookup->runfiles_path += L'/';
  }
  lookup->runfiles_path += path;
  if (!ApplyDotSegments(&lookup->runfiles_path)) {
    ExitWithRlocationFailure(path, ", path leads above the runfiles root");
  }
}

// Resolves each of `lookups` not found yet: through the manifest when it
// has entries, all in one pass, leaving those it does not list not found;
// else under the runfiles directory.
void ResolveEachOrExit(const Runfiles& runfiles, ManifestLookup* lookups,
                       size_t count) {
  const bool in_manifest = !runfiles.manifest_entries.empty();
  if (in_manifest) runfiles.manifest_entries.FindEachOrExit(lookups, count);
  for (size_t i = 0; i < count; ++i) {
    ManifestLookup& lookup = lookups[i];
    if (!in_manifest && !lookup.found) {
      lookup.found = true;
      lookup.real_path = runfiles.runfiles_root;
      AppendInDirectory(&lookup.real_path, lookup.runfiles_path.c_str());
    }
    // Absolute paths, found as they are, have no key and are not told.
    if (lookup.found && !lookup.runfiles_path.empty()) {
      Trace("runfiles lookup ", lookup.runfiles_path, " -> ", &lookup.real_path);
    }
  }
}

// The real path of a resolved lookup; ends the process when the manifest
// does not list it.
const std::wstring& RlocatedOrExit(const ManifestLookup& lookup) {
  if (!lookup.found) {
    ExitWithRlocationFailure(lookup.runfiles_path,
                             ", path doesn't exist in MANIFEST file");
  }
  return lookup.real_path;
}

}  // namespace

void RlocateEachOrExit(const Runfiles& runfiles,
                       const std::vector<std::wstring>& paths,
                       WorkspacePrefix workspace_prefix,
                       std::vector<std::wstring>* real_paths) {
  std::vector<ManifestLookup> lookups(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    StartRlocation(runfiles, paths[i], workspace_prefix, &lookups[i]);
  }
  ResolveEachOrExit(runfiles, lookups.data(), lookups.size());
  for (const ManifestLookup& lookup : lookups) {
    real_paths->push_back(RlocatedOrExit(lookup));
  }
}

std::wstring RlocationOrExit(const Runfiles& runfiles, const std::wstring& path,
                             WorkspacePrefix workspace_prefix) {
  ManifestLookup lookup;
  StartRlocation(runfiles, path, workspace_prefix, &lookup);
  ResolveEachOrExit(runfiles, &lookup, 1);
  RlocatedOrExit(lookup);
  return std::move(lookup.real_path);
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
