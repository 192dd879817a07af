// The runfiles manifest: text lines of a runfiles path, one blank and the
// real path. Loading maps the file into memory, checks its format in one
// pass over the bytes, with nothing allocated per line, and lets go of the
// file again: a build may rewrite the manifest while the target runs, and a
// kind that never looks anything up (Python, Bash) pays for the check
// alone. The first lookup maps the file once more and builds an index of
// line offsets; that view and the index are left to the process's exit.
#ifndef KORVAT_LAUNCHER_RUNFILES_RUNFILES_MANIFEST_H_
#define KORVAT_LAUNCHER_RUNFILES_RUNFILES_MANIFEST_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvat::launcher {

class ManifestEntries {
 public:
  // No lines when loaded: also the state before loading.
  bool empty() const { return line_count_ == 0; }
  size_t line_count() const { return line_count_; }
  // The file's bytes while they are mapped (after a lookup), else empty.
  std::string_view bytes() const { return std::string_view(bytes_, size_); }

  // The real path of the first line whose runfiles path is `runfiles_path`.
  // A line reads as UTF-8 when the whole line is UTF-8, else one character
  // per byte. False when no line has it.
  bool FindOrExit(std::wstring_view runfiles_path, std::wstring* real_path) const;

  // Calls visit(runfiles_path, real_path) with the raw bytes of every line
  // in file order, later lines of a runfiles path included. Maps the file as a
  // lookup does.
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

  // Maps and checks the file again, for lookups.
  void MapOrExit() const;
  using LineVisitor = void (*)(void* context, std::string_view runfiles_path,
                               std::string_view real_path);
  void VisitLines(void* context, LineVisitor visit) const;
  // The runfiles path and real path of the line at `start`.
  void LineAt(size_t start, std::string_view* runfiles_path,
              std::string_view* real_path) const;
  // Whether the runfiles path of the line at `start` reads as the UTF-8
  // `key`.
  bool KeyAtIs(size_t start, std::string_view key) const;
  // The slot of `slots` that holds the line whose runfiles path reads as
  // the UTF-8 `key`, or the free slot where it would go.
  size_t Probe(const uint64_t* slots, std::string_view key,
               uint64_t hash) const;
  void BuildIndex() const;

  // Opened by `path_`, named in messages as `manifest_path_`.
  std::wstring path_;
  std::wstring manifest_path_;
  size_t line_count_ = 0;
  // The view that lookups read, once mapped.
  mutable const char* bytes_ = nullptr;
  mutable size_t size_ = 0;
  mutable size_t mapped_line_count_ = 0;
  // Open addressing over the distinct runfiles paths; built by the first
  // Find. Each slot holds a line's offset + 1 and a tag of its hash, 0 when
  // free.
  mutable const uint64_t* index_ = nullptr;
  mutable size_t index_mask_ = 0;
};

// Checks every line of the manifest file at `path` (opened by that path)
// and counts them into `entries`. Ends the process (exit code 1) when the
// file cannot be opened or read, or a line is empty or has no blank; a
// lookup that maps the file again ends it the same way. The messages name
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
