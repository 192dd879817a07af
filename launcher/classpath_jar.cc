#include "launcher/classpath_jar.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/argument_escaping.h"
#include "launcher/classpath_jar_writer.h"
#include "launcher/java_options.h"
#include "launcher/launcher_error.h"
#include "launcher/path_helpers.h"
#include "launcher/random_name.h"
#include "native/windows/file.h"
#include "native/windows/text.h"
#include "util/file_windows.h"
#include "util/path_windows.h"

namespace korvat::launcher {
namespace {

using std::string_literals::operator""s;

constexpr size_t kRunSuffixLength = 10;
constexpr wchar_t kJarEnding[] = L"-classpath.jar";
constexpr wchar_t kManifestEnding[] = L".jar_manifest";
constexpr int kJunctionBaseDirMode = 0755;

// `directory` + "\" + `name`.
std::wstring JoinPath(const std::wstring& directory, std::wstring_view name) {
  std::wstring path = directory;
  path += L'\\';
  path += name;
  return path;
}

// The directory part of `base_path`, made absolute against the current
// directory, normalised and lower-cased.
std::wstring ManifestJarDirOrExit(const std::wstring& base_path) {
  const size_t separator = base_path.find_last_of(L"\\/");
  std::wstring directory(base_path, 0,
                         separator == std::wstring::npos ? 0 : separator);
  if (!tessel_util::IsAbsoluteWindowsPath(base_path)) {
    directory = JoinPath(tessel_util::LowercaseCurrentDirectoryW(), directory);
  }
  std::wstring normalized;
  if (!NormalizeAndLowercasePath(directory, &normalized)) {
    ExitWithLauncherError("GetManifestJarDir Failed");
  }
  return normalized;
}

bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (native::AsciiLower(a[i]) != native::AsciiLower(b[i])) return false;
  }
  return true;
}

// The Class-Path value of the classpath's entries: each one as a relative
// URL led by a space, through a junction when it lies on another drive
// than the launcher.
class ClassPathBuilder {
 public:
  explicit ClassPathBuilder(const ClasspathJarPaths& paths) : paths_(paths) {}

  void AddOrExit(const std::wstring& entry) {
    std::wstring relative = entry;
    bool is_directory;
    if (tessel_util::IsAbsoluteWindowsPath(entry)) {
      std::wstring normalized;
      if (!NormalizeAndLowercasePath(entry, &normalized)) {
        ExitWithLauncherError("CreateClasspathJar failed");
      }
      is_directory = IsExistingDirectoryOrExit(normalized.c_str());
      if (normalized[0] != paths_.manifest_jar_dir[0]) {
        normalized = ThroughJunctionOrExit(normalized);
      }
      if (!ComputeRelativePath(normalized, paths_.manifest_jar_dir, &relative)) {
        ExitWithLauncherError("CreateClasspathJar failed");
      }
    } else {
      // The JVM resolves a relative entry against the jar's directory.
      is_directory = IsExistingDirectoryOrExit(
          JoinPath(paths_.manifest_jar_dir, entry).c_str());
    }
    std::string url;
    if (!ClasspathEntryUrl(relative, is_directory, &url)) {
      ExitWithLauncherError("CreateClasspathJar failed: the classpath entry ",
                            entry, " is not valid UTF-16");
    }
    text_ += ' ';
    text_ += url;
  }

  const std::string& text() const { return text_; }

 private:
  // `path` (normalised) as seen through the junction made for its
  // directory: one junction per directory, numbered from 0 in the order
  // needed. A number whose junction another live run made for another
  // directory is passed over.
  std::wstring ThroughJunctionOrExit(const std::wstring& path) {
    const std::wstring directory = ExtractDirname(path);
    auto known = junctions_.begin();
    while (known != junctions_.end() && known->first != directory) ++known;
    if (known == junctions_.end()) {
      std::wstring junction;
      std::wstring error;
      native::JunctionStatus status;
      do {
        junction = JoinPath(paths_.junction_base_dir,
                            native::WideDecimalText(next_number_++));
        status = native::CreateJunction(junction, directory, &error);
      } while (status == native::JunctionTargetMismatch);
      if (status != native::JunctionReady) {
        ExitWithLauncherError("CreateClasspathJar failed: ", error);
      }
      junctions_.push_back({directory, std::move(junction)});
      known = junctions_.end() - 1;
    }
    return JoinPath(known->second, ExtractBasename(path));
  }

  const ClasspathJarPaths& paths_;
  // Directory and its junction, searched in order: a classpath needs a
  // few, and a vector of pairs shares its code with the child's
  // environment changes where a map would bring its own.
  std::vector<std::pair<std::wstring, std::wstring>> junctions_;
  uint64_t next_number_ = 0;
  std::string text_;
};

bool IsAsciiAlphanumeric(wchar_t c) {
  const wchar_t lower = c | 0x20;
  return (lower >= L'a' && lower <= L'z') || (c >= L'0' && c <= L'9');
}

// A name that a run of this launcher gave its jar or manifest: `prefix`
// (ASCII letter case ignored), "-", ten letters or digits, and one of the
// two endings. Reads `name` left to right and stops at the first mismatch,
// so it never reads past its terminator.
bool IsRunFileName(const wchar_t* name, std::wstring_view prefix) {
  for (const wchar_t c : prefix) {
    if (native::AsciiLower(*name++) != native::AsciiLower(c)) return false;
  }
  if (*name++ != L'-') return false;
  for (size_t i = 0; i < kRunSuffixLength; ++i) {
    if (!IsAsciiAlphanumeric(*name++)) return false;
  }
  return wcscmp(name, kJarEnding) == 0 || wcscmp(name, kManifestEnding) == 0;
}

// Deletes the jars and manifests that killed runs of this launcher left
// (`stem`: ClasspathJarPaths::run_file_stem). A jar that a running
// JVM still reads cannot be deleted and stays.
void DeleteLeftOverRunFiles(const std::wstring& stem) {
  // The file names start after the last separator; the found names are
  // joined to what comes before.
  const size_t name_start = stem.find_last_of(L"\\/") + 1;
  std::wstring_view prefix = stem;
  prefix.remove_prefix(name_start);
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileW((stem + L"-*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        IsRunFileName(entry.cFileName, prefix)) {
      std::wstring path(stem, 0, name_start);
      path += entry.cFileName;
      DeleteFileW(path.c_str());
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

// Removes the junction or empty directory `path`; a failure is reported
// and passed over.
void RemoveOrReport(const std::wstring& path) {
  if (!RemoveEmptyDirectoryOrExit(path.c_str())) {
    PrintLauncherError("Failed to delete junction directory: ",
                       Narrow(DescribeLastError()));
  }
}

// Writes `bytes` to `path`, or ends the process with `failure`, the path,
// ": " and the reason.
void WriteWholeFileOrExit(const std::wstring& path, const std::string& bytes,
                          MessagePiece failure) {
  std::string error;
  if (!WriteWholeFile(path, bytes, &error)) {
    ExitWithLauncherError(failure, path, ": ", Narrow(error));
  }
}

}  // namespace

ClasspathJarPaths ClasspathJarPathsOrExit(const std::wstring& launcher_path,
                                          const std::wstring& run_suffix) {
  ClasspathJarPaths paths;
  paths.run_file_stem = StripExeExtension(launcher_path);
  paths.manifest_jar_dir = ManifestJarDirOrExit(paths.run_file_stem);
  // JDKs from 24 on resolve links in the jar's own path before its
  // Class-Path, earlier ones do not: with the final path everywhere, both
  // read the entries from the same place.
  std::wstring final_dir;
  if (FinalDirectoryPath(paths.manifest_jar_dir, &final_dir) &&
      !EqualIgnoringAsciiCase(final_dir, paths.manifest_jar_dir)) {
    native::AsciiLowerInPlace(&final_dir);
    paths.run_file_stem =
        JoinPath(final_dir, ExtractBasename(paths.run_file_stem));
    paths.manifest_jar_dir = std::move(final_dir);
  }
  // Absolute like the manifest jar directory, so that entries on another
  // drive are reached however the launcher was started.
  std::wstring junction_base = JoinPath(
      paths.manifest_jar_dir, ExtractBasename(EnsureExeExtension(launcher_path)));
  junction_base += L".j";
  if (!NormalizeAndLowercasePath(junction_base, &paths.junction_base_dir)) {
    ExitWithLauncherError("Failed to get normalized junction base directory.");
  }
  paths.jar = paths.run_file_stem;
  paths.jar += L'-';
  paths.jar += run_suffix;
  paths.manifest = paths.jar;
  paths.jar += kJarEnding;
  paths.manifest += kManifestEnding;
  return paths;
}

void RemoveJunctionBaseDir(const std::wstring& junction_base_dir) {
  if (!IsExistingDirectoryOrExit(junction_base_dir.c_str())) return;
  std::vector<std::wstring> entries;
  tessel_util::CollectTreeFilesW(junction_base_dir, &entries);
  for (const std::wstring& entry : entries) RemoveOrReport(entry);
  RemoveOrReport(junction_base_dir);
}

ClasspathJar::ClasspathJar(const std::wstring& launcher_path)
    : paths_(ClasspathJarPathsOrExit(
          launcher_path, MakeRandomAlphanumericOrExit(kRunSuffixLength))),
      lock_(paths_.junction_base_dir + L".lock") {}

std::unique_ptr<ClasspathJar> ClasspathJar::PrepareOrExit(
    const std::wstring& launcher_path, const std::wstring& classpath) {
  std::unique_ptr<ClasspathJar> jar(new ClasspathJar(launcher_path));
  const ClasspathJarPaths& paths = jar->paths_;
  if (jar->lock_.ExclusiveNowOrShared()) {
    RemoveJunctionBaseDir(paths.junction_base_dir);
    DeleteLeftOverRunFiles(paths.run_file_stem);
    jar->lock_.Share();
  }
  // Made even when no entry needs a junction; it may exist already.
  tessel_util::MakeDirectoriesW(paths.junction_base_dir, kJunctionBaseDirMode);
  ClassPathBuilder class_path(paths);
  for (const std::wstring& entry : SplitPieces(classpath, L';')) {
    class_path.AddOrExit(entry);
  }
  jar->manifest_text_ = JarManifestTextOfClassPath(class_path.text());
  const size_t size = jar->manifest_text_.size();
  if (size > kMaxJarManifestSize) {
    ExitWithLauncherError("CreateClasspathJar failed: the jar manifest would "
                          "hold ", size, " bytes, more than the ",
                          kMaxJarManifestSize, " that the JVM reads");
  }
  return jar;
}

void ClasspathJar::WriteJarOrExit() const {
  WriteWholeFileOrExit(paths_.jar, StoredZipWithManifest(manifest_text_),
                       "Couldn't create classpath jar: ");
}

void ClasspathJar::WriteManifestOrExit() const {
  WriteWholeFileOrExit(paths_.manifest, manifest_text_,
                       "Couldn't write the jar manifest ");
}

ChildCommand ClasspathJar::JarToolCommand(const std::wstring& jar_tool,
                                          EnvironmentChanges environment) const {
  ChildCommand command;
  command.executable = jar_tool;
  command.arguments.push_back(L"cvfm"s);
  // Escaped, so that a launcher under a path with a blank still names one
  // jar and one manifest; a plain path stays as it is.
  command.arguments.push_back(EscapeCommandLineArgument(paths_.jar, false));
  command.arguments.push_back(EscapeCommandLineArgument(paths_.manifest, false));
  command.environment = std::move(environment);
  command.no_window = true;
  return command;
}

void ClasspathJar::DeleteManifest() const { DeleteFileW(paths_.manifest.c_str()); }

void ClasspathJar::RemoveAfterRun() {
  DeleteFileW(paths_.jar.c_str());
  const bool last_run = lock_.ExclusiveNowFromShared();
  if (last_run) RemoveJunctionBaseDir(paths_.junction_base_dir);
  lock_.Close(/*delete_file=*/last_run);
}

}  // namespace korvat::launcher
