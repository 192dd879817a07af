// The runfiles manifest: text lines of a runfiles path, one blank and the
// real path, read once into a map from runfiles path to real path.
#ifndef KORVAT_LAUNCHER_RUNFILES_MANIFEST_H_
#define KORVAT_LAUNCHER_RUNFILES_MANIFEST_H_

#include <string>
#include <unordered_map>

namespace korvat::launcher {

// Fills `entries` from the manifest file at `path`, opened by that path;
// the first line of a runfiles path wins. Ends the process (exit code 1)
// when the file cannot be opened or read, or a line is empty or has no
// blank; the messages name the manifest as `manifest_path` (the form the
// children are given).
void LoadManifestOrExit(std::unordered_map<std::wstring, std::wstring>& entries,
                        const std::wstring& path,
                        const std::wstring& manifest_path);

// The same for a manifest named by the path it is opened by.
inline void LoadManifestOrExit(
    std::unordered_map<std::wstring, std::wstring>& entries,
    const std::wstring& manifest_path) {
  LoadManifestOrExit(entries, manifest_path, manifest_path);
}

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_RUNFILES_MANIFEST_H_
