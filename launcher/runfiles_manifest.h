// The runfiles manifest: text lines of a runfiles path, one blank and the
// real path. The file is mapped into memory and its format checked in one
// pass over the bytes, with nothing allocated per line. Lookups go through
// an index of line offsets that the first lookup builds, so that a kind
// which never looks anything up (Python, Bash) pays for the check alone.
// The mapping and the index are left to the process's exit: nothing is
// torn down.
#ifndef KORVAT_LAUNCHER_RUNFILES_MANIFEST_H_
#define KORVAT_LAUNCHER_RUNFILES_MANIFEST_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvat::launcher {

class ManifestEntries {
 public:
  // No lines: also the state before loading.
  bool empty() const { return line_count_ == 0; }
  size_t line_count() const { return line_count_; }
  // The file's bytes as mapped.
  std::string_view bytes() const { return std::string_view(bytes_, size_); }

  // The real path of the first line whose runfiles path is `runfiles_path`,
  // widened one byte per character. The file's bytes are compared with the
  // characters of `runfiles_path`, each of which must be at most 255 to
  // match. False when no line has it.
  bool Find(std::wstring_view runfiles_path, std::wstring* real_path) const;

  // Calls visit(runfiles_path, real_path) with the bytes of every line in
  // file order, later lines of a runfiles path included.
  template <typename Visit>
  void ForEachLine(Visit visit) const {
    VisitLines(&visit, [](void* context, std::string_view runfiles_path,
                          std::string_view real_path) {
      (*static_cast<Visit*>(context))(runfiles_path, real_path);
    });
  }

 private:
  friend void LoadManifestOrExit(ManifestEntries& entries,
                                 const std::wstring& manifest_path);

  using LineVisitor = void (*)(void* context, std::string_view runfiles_path,
                               std::string_view real_path);
  void VisitLines(void* context, LineVisitor visit) const;
  // The runfiles path and real path of the line at `start`.
  void LineAt(size_t start, std::string_view* runfiles_path,
              std::string_view* real_path) const;
  // The slot of `slots` that holds `runfiles_path`, or the free slot where
  // it would go.
  size_t Probe(const uint64_t* slots, std::string_view runfiles_path,
               uint64_t hash) const;
  void BuildIndex() const;

  const char* bytes_ = nullptr;
  size_t size_ = 0;
  size_t line_count_ = 0;
  // Open addressing over the distinct runfiles paths; built by the first
  // Find. Each slot holds a line's offset + 1 and a tag of its hash, 0 when
  // free.
  mutable const uint64_t* index_ = nullptr;
  mutable size_t index_mask_ = 0;
};

// Maps the manifest at `manifest_path` into `entries` and checks every
// line. Ends the process (exit code 1) when the file cannot be opened or
// read, or a line is empty or has no blank.
void LoadManifestOrExit(ManifestEntries& entries,
                        const std::wstring& manifest_path);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_RUNFILES_MANIFEST_H_
