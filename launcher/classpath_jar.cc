#include "launcher/classpath_jar.h"

#include <windows.h>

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

constexpr size_t kRunSuffixLength = 10;
constexpr wchar_t kJarEnding[] = L"-classpath.jar";
constexpr wchar_t kManifestEnding[] = L".jar_manifest";
constexpr int kJunctionBaseDirMode = 0755;

// The directory part of `base_path`, made absolute against the current
// directory, normalised and lower-cased.
std::wstring ManifestJarDirOrExit(const std::wstring& base_path) {
  const size_t separator = base_path.find_last_of(L"\\/");
  std::wstring directory = separator == std::wstring::npos
                               ? std::wstring()
                               : base_path.substr(0, separator);
  if (!tessel_util::IsAbsoluteWindowsPath(base_path)) {
    directory = tessel_util::LowercaseCurrentDirectoryW() + L"\\" + directory;
  }
  std::wstring normalized;
  if (!NormalizeAndLowercasePath(directory, &normalized)) {
    ExitWithLauncherError(L"GetManifestJarDir Failed");
  }
  return normalized;
}

bool EqualIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (native::AsciiLower(a[i]) != native::AsciiLower(b[i])) return false;
  }
  return true;
}

// One entry of the Class-Path as a relative URL, through a junction when it
// lies on another drive than the launcher.
class ClassPathBuilder {
 public:
  explicit ClassPathBuilder(const ClasspathJarPaths& paths) : paths_(paths) {}

  void AddOrExit(const std::wstring& entry) {
    std::wstring relative = entry;
    bool is_directory;
    if (tessel_util::IsAbsoluteWindowsPath(entry)) {
      std::wstring normalized;
      if (!NormalizeAndLowercasePath(entry, &normalized)) {
        ExitWithLauncherError(L"CreateClasspathJar failed");
      }
      is_directory = IsExistingDirectoryOrExit(normalized.c_str());
      if (normalized[0] != paths_.manifest_jar_dir[0]) {
        normalized = ThroughJunctionOrExit(normalized);
      }
      if (!ComputeRelativePath(normalized, paths_.manifest_jar_dir, &relative)) {
        ExitWithLauncherError(L"CreateClasspathJar failed");
      }
    } else {
      // The JVM resolves a relative entry against the jar's directory.
      is_directory = IsExistingDirectoryOrExit(
          (paths_.manifest_jar_dir + L"\\" + entry).c_str());
    }
    std::string url;
    if (!ClasspathEntryUrl(relative, is_directory, &url)) {
      ExitWithLauncherError(L"CreateClasspathJar failed: the classpath entry ",
                            entry, L" is not valid UTF-16");
    }
    urls_.push_back(std::move(url));
  }

  const std::vector<std::string>& urls() const { return urls_; }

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
      while (true) {
        const std::wstring junction = paths_.junction_base_dir + L"\\" +
                                      native::WideDecimalText(next_number_++);
        std::wstring error;
        const native::JunctionStatus status =
            native::CreateJunction(junction, directory, &error);
        if (status == native::JunctionTargetMismatch) continue;
        if (status != native::JunctionReady) {
          ExitWithLauncherError(L"CreateClasspathJar failed: ", error);
        }
        junctions_.push_back({directory, junction});
        known = junctions_.end() - 1;
        break;
      }
    }
    return known->second + L"\\" + ExtractBasename(path);
  }

  const ClasspathJarPaths& paths_;
  // Directory and its junction, searched in order: a classpath needs a
  // few, and a vector of pairs shares its code with the child's
  // environment changes where a map would bring its own.
  std::vector<std::pair<std::wstring, std::wstring>> junctions_;
  unsigned next_number_ = 0;
  std::vector<std::string> urls_;
};

// A name that a run of this launcher gave its jar or manifest: `prefix`,
// "-", ten letters or digits, and one of the two endings.
bool IsRunFileName(const std::wstring& name, const std::wstring& prefix) {
  if (name.size() <= prefix.size() + 1 + kRunSuffixLength ||
      !EqualIgnoringAsciiCase(name.substr(0, prefix.size()), prefix) ||
      name[prefix.size()] != L'-') {
    return false;
  }
  for (size_t i = prefix.size() + 1; i < prefix.size() + 1 + kRunSuffixLength;
       ++i) {
    const wchar_t c = name[i];
    const bool alphanumeric = (c >= L'a' && c <= L'z') ||
                              (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
    if (!alphanumeric) return false;
  }
  const std::wstring ending = name.substr(prefix.size() + 1 + kRunSuffixLength);
  return ending == kJarEnding || ending == kManifestEnding;
}

// Deletes the jars and manifests that killed runs of this launcher left
// (`stem`: ClasspathJarPaths::run_file_stem). A jar that a running
// JVM still reads cannot be deleted and stays.
void DeleteLeftOverRunFiles(const std::wstring& stem) {
  const std::wstring directory = ExtractDirname(stem);
  const std::wstring prefix = ExtractBasename(stem);
  const bool has_directory = directory.size() != stem.size();
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileW((stem + L"-*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !IsRunFileName(entry.cFileName, prefix)) {
      continue;
    }
    const std::wstring path =
        has_directory ? directory + L"\\" + entry.cFileName : entry.cFileName;
    DeleteFileW(path.c_str());
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

}  // namespace

ClasspathJarPaths ClasspathJarPathsOrExit(const std::wstring& launcher_path,
                                          const std::wstring& run_suffix) {
  const std::wstring stem = StripExeExtension(launcher_path);
  ClasspathJarPaths paths;
  paths.manifest_jar_dir = ManifestJarDirOrExit(stem);
  paths.run_file_stem = stem;
  // JDKs from 24 on resolve links in the jar's own path before its
  // Class-Path, earlier ones do not: with the final path everywhere, both
  // read the entries from the same place.
  std::wstring final_dir;
  if (FinalDirectoryPath(paths.manifest_jar_dir, &final_dir) &&
      !EqualIgnoringAsciiCase(final_dir, paths.manifest_jar_dir)) {
    native::AsciiLowerInPlace(&final_dir);
    paths.manifest_jar_dir = final_dir;
    paths.run_file_stem = final_dir + L"\\" + ExtractBasename(stem);
  }
  // Absolute like the manifest jar directory, so that entries on another
  // drive are reached however the launcher was started.
  const std::wstring junction_base =
      paths.manifest_jar_dir + L"\\" +
      ExtractBasename(EnsureExeExtension(launcher_path)) + L".j";
  if (!NormalizeAndLowercasePath(junction_base, &paths.junction_base_dir)) {
    ExitWithLauncherError(L"Failed to get normalized junction base directory.");
  }
  paths.jar = paths.run_file_stem + L"-" + run_suffix + kJarEnding;
  paths.manifest = paths.run_file_stem + L"-" + run_suffix + kManifestEnding;
  return paths;
}

void RemoveJunctionBaseDir(const std::wstring& junction_base_dir) {
  if (!IsExistingDirectoryOrExit(junction_base_dir.c_str())) return;
  std::vector<std::wstring> entries;
  tessel_util::CollectTreeFilesW(junction_base_dir, &entries);
  entries.push_back(junction_base_dir);
  for (const std::wstring& entry : entries) {
    if (!RemoveEmptyDirectoryOrExit(entry.c_str())) {
      PrintLauncherError(L"Failed to delete junction directory: ",
                         Narrow(DescribeLastError()));
    }
  }
}

ClasspathJar::ClasspathJar(ClasspathJarPaths paths, std::string manifest_text,
                           std::unique_ptr<JunctionLock> lock)
    : paths_(std::move(paths)),
      manifest_text_(std::move(manifest_text)),
      lock_(std::move(lock)) {}

std::unique_ptr<ClasspathJar> ClasspathJar::PrepareOrExit(
    const std::wstring& launcher_path, const std::wstring& classpath) {
  ClasspathJarPaths paths = ClasspathJarPathsOrExit(
      launcher_path, MakeRandomAlphanumericOrExit(kRunSuffixLength));
  auto lock =
      std::make_unique<JunctionLock>(paths.junction_base_dir + L".lock");
  if (lock->ExclusiveNowOrShared()) {
    RemoveJunctionBaseDir(paths.junction_base_dir);
    DeleteLeftOverRunFiles(paths.run_file_stem);
    lock->Share();
  }
  // Made even when no entry needs a junction; it may exist already.
  tessel_util::MakeDirectoriesW(paths.junction_base_dir, kJunctionBaseDirMode);
  ClassPathBuilder class_path(paths);
  for (const std::wstring& entry : SplitPieces(classpath, L';')) {
    class_path.AddOrExit(entry);
  }
  std::string manifest_text = JarManifestText(class_path.urls());
  if (manifest_text.size() > kMaxJarManifestSize) {
    ExitWithLauncherError(L"CreateClasspathJar failed: the jar manifest would "
                          L"hold ", manifest_text.size(), L" bytes, more than "
                          L"the ", kMaxJarManifestSize,
                          L" that the JVM reads");
  }
  return std::unique_ptr<ClasspathJar>(new ClasspathJar(
      std::move(paths), std::move(manifest_text), std::move(lock)));
}

void ClasspathJar::WriteJarOrExit() const {
  std::wstring error;
  if (!WriteWholeFile(paths_.jar, StoredZipWithManifest(manifest_text_),
                      &error)) {
    ExitWithLauncherError(L"Couldn't create classpath jar: ", paths_.jar, L": ",
                          error);
  }
}

void ClasspathJar::WriteManifestOrExit() const {
  std::wstring error;
  if (!WriteWholeFile(paths_.manifest, manifest_text_, &error)) {
    ExitWithLauncherError(L"Couldn't write the jar manifest ", paths_.manifest,
                          L": ", error);
  }
}

ChildCommand ClasspathJar::JarToolCommand(const std::wstring& jar_tool) const {
  ChildCommand command;
  command.executable = jar_tool;
  // Escaped, so that a launcher under a path with a blank still names one
  // jar and one manifest; a plain path stays as it is.
  command.arguments = {L"cvfm", EscapeCommandLineArgument(paths_.jar, false),
                       EscapeCommandLineArgument(paths_.manifest, false)};
  command.no_window = true;
  return command;
}

void ClasspathJar::DeleteManifest() const { DeleteFileW(paths_.manifest.c_str()); }

void ClasspathJar::RemoveAfterRun() {
  DeleteFileW(paths_.jar.c_str());
  if (lock_->ExclusiveNowFromShared()) {
    RemoveJunctionBaseDir(paths_.junction_base_dir);
    lock_->DeleteAndClose();
  }
  lock_.reset();
}

}  // namespace korvat::launcher
