// The target's runfiles: found once at start as a manifest file or a
// directory beside the launcher (or where the runfiles variables say), then
// used to resolve runfiles paths and published to every child through the
// runfiles variables.
#ifndef KORVAT_LAUNCHER_RUNFILES_RUNFILES_H_
#define KORVAT_LAUNCHER_RUNFILES_RUNFILES_H_

#include <string>
#include <vector>

#include "launcher/run/child_command.h"
#include "launcher/launch_info.h"
#include "launcher/runfiles/runfiles_manifest.h"

namespace korvat::launcher {

struct Runfiles {
  // Forward slashes only; empty when no manifest was found.
  std::wstring manifest_path;
  // "RUNFILES_DIR" or the directory beside the launcher; never tested for
  // existence.
  std::wstring runfiles_root;
  // The launch-info value of "workspace_name".
  std::wstring workspace;
  // The manifest's lines, looked up by runfiles path; empty without a
  // manifest, and for a manifest without lines.
  ManifestEntries manifest_entries;
};

// Finds the manifest and the directory for the launcher started as
// `argv0`, reads "workspace_name" and loads the manifest. Ends the process
// with a launcher error when the key is missing, the manifest cannot be
// read, or a candidate path cannot be made absolute.
Runfiles DiscoverRunfilesOrExit(const wchar_t* argv0,
                                const LaunchInfoTable& launch_info);

// The first existing file of: "RUNFILES_MANIFEST_FILE", "RUNFILES_DIR" +
// "/MANIFEST", the launcher's ".runfiles/MANIFEST" and ".runfiles_manifest";
// as found (the manifest is opened by this path; the children get it with
// forward slashes), or empty. The one found is told to the trace.
std::wstring LocateManifestFileOrExit(const wchar_t* argv0);

// "RUNFILES_DIR" as it is, else the launcher's path with ".exe" ensured and
// ".runfiles" appended; told to the trace when `chosen` (no manifest was
// found, so the directory serves as the runfiles).
std::wstring ResolveRunfilesDirectory(const wchar_t* argv0, bool chosen);

// The runfiles directory beside the launcher started as `argv0`, whatever
// "RUNFILES_DIR" says, with backslashes only.
std::wstring ExecutableRunfilesDirectory(const std::wstring& argv0);

// Whether a runfiles path is looked up with the workspace's name in front.
enum class WorkspacePrefix { kWithout, kWith };

// The real path of each of `paths` as RlocationOrExit gives it, all
// looked up at once (one pass over the manifest), appended to
// `*real_paths` in order. Ends the process at the first path that leads
// above the runfiles root, else at the first that the manifest does not
// list, or when a link in it is refused.
void RlocateEachOrExit(const Runfiles& runfiles,
                       const std::vector<std::wstring>& paths,
                       WorkspacePrefix workspace_prefix,
                       std::vector<std::wstring>* real_paths);

// The real path of a runfiles path, its "." and ".." segments applied
// first (ApplyDotSegments): through the manifest when it has entries
// (ending the process when the path is not in it), else under the
// runfiles directory. Absolute paths are returned as they are; a path that
// leads above the runfiles root ends the process.
std::wstring RlocationOrExit(const Runfiles& runfiles, const std::wstring& path,
                             WorkspacePrefix workspace_prefix);

// Applies the "." and ".." segments of the runfiles path `*path` ("/"
// between them; a backslash is part of a name), as the system applies them
// to a path before it looks anything up: "a/./b/../c" is "a/c", and
// "ws/../other/x" is "other/x" of another repository; "a/b/.." is "a/".
// False, with `*path` of no further use, when a ".." would climb above the
// runfiles root.
bool ApplyDotSegments(std::wstring* path);

// The runfiles paths that the relative launch-info value `value` of an
// interpreter or a JVM may name, in the order they are tried: first the
// short form, relative to the workspace ("tools/x" is "<workspace>/tools/x";
// a leading "../" leads out of the workspace into the repository it names),
// then the value itself as a runfiles path. Backslashes read as forward
// slashes and dot segments are applied (ApplyDotSegments); a path that
// would climb above the runfiles root is left out.
std::vector<std::wstring> RunfilesPathsOf(const std::wstring& workspace,
                                          const std::wstring& value);

// For a relative `*value`, replaces it with the real path of the first of
// RunfilesPathsOf that the runfiles hold: a line of the manifest when it
// has entries, else an existing file under the runfiles directory. False,
// with `*value` as it was, for an absolute value, and when none is held
// (told to the trace).
bool FindInRunfilesOrExit(const Runfiles& runfiles, std::wstring* value);

// The same, the real path set in `*real_path` (untouched when false).
bool FindInRunfilesOrExit(const Runfiles& runfiles, const std::wstring& value,
                          std::wstring* real_path);

// What FindEachInRunfilesOrExit does about a relative value that the
// runfiles hold in none of its forms: leave it as it is, or end the
// process with a message naming each form.
enum class NotInRunfiles { kLeave, kExit };

// FindInRunfilesOrExit for each of `values` at once, the forms of every one
// in one pass over the manifest: each relative value that the runfiles
// hold is replaced by its real path; absolute ones, and null entries, are
// passed over. True when no relative value was left.
bool FindEachInRunfilesOrExit(const Runfiles& runfiles,
                              std::wstring* const* values, size_t count,
                              NotInRunfiles not_in_runfiles);

// The variables that tell a child where the runfiles are: the manifest's
// ("RUNFILES_MANIFEST_ONLY", "RUNFILES_MANIFEST_FILE") when one was found,
// else "RUNFILES_DIR".
EnvironmentChanges RunfilesVariables(const Runfiles& runfiles);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_RUNFILES_RUNFILES_H_
