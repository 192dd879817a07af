// The runfiles manifest: text lines of a runfiles path, one blank and the
// real path. Loading maps the file into memory, checks its format in one
// pass over the bytes, with nothing allocated per line, and lets go of the
// file again: a build may rewrite the manifest while the target runs, and a
// kind that looks nothing up (Python and Bash with an absolute interpreter)
// pays for the check alone. A lookup maps the file once more, checks it again as it goes,
// answers every path asked at once in that one pass and lets go of the
// file again, before any child starts: what it gives is the launcher's own
// copy.
//
// Current build tools write three more things, read here as their runfiles
// libraries read them: an escaped line (a leading blank; `\s`, `\n` and
// `\b` in the runfiles path for a blank, a line feed and a backslash; `\n`
// and `\b` in the real path, which is all after the next blank), a
// directory whose line serves every runfiles path below it, and a link
// whose real path is relative to the folder of its own runfiles path.
#ifndef KORVAT_LAUNCHER_RUNFILES_RUNFILES_MANIFEST_H_
#define KORVAT_LAUNCHER_RUNFILES_RUNFILES_MANIFEST_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvat::launcher {

// One runfiles path to look up, and what the manifest gives for it.
struct ManifestLookup {
  std::wstring runfiles_path;
  bool found = false;
  std::wstring real_path;
};

class ManifestEntries {
 public:
  // The most links that one lookup follows.
  static constexpr int kMaxLinks = 32;

  // No lines when loaded: also the state before loading.
  bool empty() const { return line_count_ == 0; }
  size_t line_count() const { return line_count_; }

  // Looks up each of `lookups` that is not found yet, all of them in one
  // pass over the file, and sets the found ones' real paths:
  // - the first line whose runfiles path is the one asked wins, read as
  //   UTF-8 when the whole line is UTF-8, else one character per byte;
  // - else the longest listed path that the one asked lies below, its real
  //   path + "/" + the rest;
  // - a relative real path (a link) names the runfiles path it leads to
  //   from its own one's folder, which is looked up in turn; the links of
  //   all paths asked are followed together, one more pass for each step
  //   of the longest chain. A link to the runfiles root itself serves the
  //   paths below it. An absolute or empty real path ends the chain.
  // A path under no line is left not found; a link that leads above the
  // runfiles root, to the root itself (which has no real path), to a path
  // under no line, or further than kMaxLinks steps ends the process with a
  // message naming the lookup and the link.
  void FindEachOrExit(ManifestLookup* lookups, size_t count) const;

  // The same for one path; false when it is not found.
  bool FindOrExit(std::wstring_view runfiles_path, std::wstring* real_path) const;

  // Calls visit(runfiles_path, real_path) with the raw bytes of every line
  // in file order, later lines of a runfiles path included; an escaped
  // line's parts as written, without the leading blank. Maps and checks the
  // file as a lookup does.
  template <typename Visit>
  void ForEachLineOrExit(Visit visit) const {
    VisitLines(&visit, [](void* context, std::string_view runfiles_path,
                          std::string_view real_path) {
      (*static_cast<Visit*>(context))(runfiles_path, real_path);
    });
  }

 private:
  friend void LoadManifestOrExit(ManifestEntries& entries,
                                 const std::wstring& path,
                                 const std::wstring& manifest_path);

  using LineVisitor = void (*)(void* context, std::string_view runfiles_path,
                               std::string_view real_path);
  void VisitLines(void* context, LineVisitor visit) const;

  // Opened by `path_`, named in messages as `manifest_path_`.
  std::wstring path_;
  std::wstring manifest_path_;
  size_t line_count_ = 0;
};

// Checks every line of the manifest file at `path` (opened by that path)
// and counts them into `entries`. Ends the process (exit code 1) when the
// file cannot be opened or read, or a line is empty or has no blank (an
// escaped line: no blank after its leading one); a lookup that maps the
// file again ends it the same way. The messages name
// the manifest as `manifest_path` (the form the children are given).
void LoadManifestOrExit(ManifestEntries& entries, const std::wstring& path,
                        const std::wstring& manifest_path);

// The same for a manifest named by the path it is opened by.
inline void LoadManifestOrExit(ManifestEntries& entries,
                               const std::wstring& manifest_path) {
  LoadManifestOrExit(entries, manifest_path, manifest_path);
}

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_RUNFILES_RUNFILES_MANIFEST_H_
