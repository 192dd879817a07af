// The classpath jar of one Java run: its paths beside the launcher, the
// Class-Path of its entries, the junctions to other volumes, the lock that
// overlapping runs share, and the clean-up after the JVM.
#include "launcher/java/classpath_jar.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/files.h"
#include "launcher/java/classpath_jar_writer.h"
#include "launcher/java/random_name.h"
#include "launcher/launcher_error.h"
#include "launcher/paths.h"
#include "launcher/run/argument_escaping.h"
#include "launcher/trace.h"
#include "native/windows/file.h"
#include "native/windows/file_system.h"
#include "native/windows/text.h"
#include "util/code_page.h"
#include "util/file_windows.h"
#include "util/path_windows.h"

namespace korvat::launcher {
namespace {

using std::string_literals::operator""s;

constexpr size_t kRunSuffixLength = 10;
constexpr wchar_t kJarEnding[] = L"-classpath.jar";
constexpr wchar_t kManifestEnding[] = L".jar_manifest";
constexpr wchar_t kArgumentFileEnding[] = L"-classpath.args";
constexpr int kJunctionBaseDirMode = 0755;

// The directory that holds the launcher's base path, absolute, normalised,
// in its own case; a launcher in a drive's root gives the root ("Y:\").
std::wstring ManifestJarDirOrExit(const std::wstring& base_path) {
  return tessel_util::SplitWindowsPath(
             AbsoluteNormalPathOrExit(base_path, "GetManifestJarDir Failed: "))
      .first;
}

// A classpath entry that the JVM expands to the jar files of a directory:
// "*" as its last component, as in "lib\*".
bool IsWildcardEntry(const std::wstring& entry) {
  const size_t size = entry.size();
  return size > 0 && entry[size - 1] == L'*' &&
         (size == 1 || entry[size - 2] == L'\\' || entry[size - 2] == L'/');
}

// The names that a wildcard entry takes in: those ending in ".jar" or
// ".JAR" exactly, as the JDK's launcher matches them (its wildcard
// expansion, JDK 6 and later, "Class Path Wildcards" in the java tool's
// documentation).
bool IsJarFileName(const std::wstring& name) {
  const size_t size = name.size();
  if (size < 4 || name[size - 4] != L'.') return false;
  const std::wstring_view ending = std::wstring_view(name).substr(size - 3);
  return ending == L"jar" || ending == L"JAR";
}

// The Class-Path value of the classpath's entries: each one as a relative
// URL led by a space, through a junction when it lies on another volume
// than the launcher. Every entry is first made absolute against the
// current directory, where the JVM would resolve it on a command line; the
// JVM resolves a Class-Path URL against the jar's own directory instead.
class ClassPathBuilder {
 public:
  explicit ClassPathBuilder(const ClasspathJarPaths& paths) : paths_(paths) {}

  void AddOrExit(const std::wstring& entry) {
    const std::wstring absolute =
        AbsoluteNormalPathOrExit(entry, "CreateClasspathJar failed: ");
    if (!IsWildcardEntry(entry)) {
      AddAbsoluteOrExit(entry, absolute);
      return;
    }
    // A Class-Path URL is never expanded: the jars themselves are listed,
    // those directly in the directory, in the order the system lists them.
    for (const std::wstring& file :
         tessel_util::ListFilesW(tessel_util::SplitWindowsPath(absolute).first,
                                 native::FileSystem())) {
      if (IsJarFileName(ExtractBasename(file))) AddAbsoluteOrExit(file, file);
    }
  }

  const std::string& text() const { return text_; }

 private:
  // `entry` given as `absolute`.
  void AddAbsoluteOrExit(const std::wstring& entry,
                         const std::wstring& absolute) {
    const bool is_directory = IsExistingDirectoryOrExit(absolute.c_str());
    std::wstring reached = absolute;
    if (!OnSameVolume(absolute, paths_.manifest_jar_dir)) {
      reached = ThroughJunctionOrExit(absolute);
    }
    std::wstring relative;
    if (!ComputeRelativePath(reached, paths_.manifest_jar_dir, &relative)) {
      ExitWithLauncherError("CreateClasspathJar failed: ", entry,
                            ": no relative path from ",
                            paths_.manifest_jar_dir);
    }
    // The launcher's own directory: "" would read as the URL "/", the root.
    if (relative.empty()) native::AssignText(&relative, L".");
    std::string url;
    if (!ClasspathEntryUrl(relative, is_directory, &url)) {
      ExitWithLauncherError("CreateClasspathJar failed: the classpath entry ",
                            entry, " is not valid UTF-16");
    }
    text_ += ' ';
    text_ += url;
  }

  // `path` (normalised) as seen through the junction made for its
  // directory: one junction per directory, numbered from 0 in the order
  // needed. A number whose name another run holds (a junction to another
  // directory, a folder that could not be removed, a name in use) is
  // passed over.
  std::wstring ThroughJunctionOrExit(const std::wstring& path) {
    const std::wstring directory = tessel_util::SplitWindowsPath(path).first;
    auto known = junctions_.begin();
    while (known != junctions_.end() &&
           !EqualIgnoringAsciiCase(known->first, directory)) {
      ++known;
    }
    if (known == junctions_.end()) {
      // Made before the entries whether they need it or not; asked again,
      // the system tells why it is not there.
      if (junctions_.empty() &&
          !MakeDirectoriesOrExit(paths_.junction_base_dir,
                                 kJunctionBaseDirMode)) {
        ExitWithLauncherError("CreateClasspathJar failed: cannot create the "
                              "junction directory ",
                              paths_.junction_base_dir, ": ",
                              DescribeLastErrorInLine());
      }
      std::wstring junction;
      std::wstring error;
      native::JunctionStatus status;
      do {
        junction = JoinPath(paths_.junction_base_dir,
                            native::WideDecimalText(next_number_++));
        status = native::CreateJunction(junction, directory, &error);
      } while (status == native::JunctionTargetMismatch ||
               status == native::JunctionNameOccupied ||
               status == native::JunctionNameInUse);
      if (status == native::JunctionNameMissing) {
        ExitWithLauncherError("CreateClasspathJar failed: cannot create the "
                              "junction ",
                              junction, " to ", directory,
                              ": the junction directory is missing");
      }
      if (status != native::JunctionReady) {
        ExitWithLauncherError("CreateClasspathJar failed: ", error);
      }
      Trace("junction ", junction, " -> ", &directory);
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

// A name that a run of this launcher gave its argument file, or with
// `jar_files` also its jar or manifest: `prefix` (ASCII letter case
// ignored), "-", ten letters or digits, and one of the endings. Reads
// `name` left to right and stops at the first mismatch, so it never reads
// past its terminator.
bool IsRunFileName(const wchar_t* name, std::wstring_view prefix,
                   bool jar_files) {
  for (const wchar_t c : prefix) {
    if (native::AsciiLower(*name++) != native::AsciiLower(c)) return false;
  }
  if (*name++ != L'-') return false;
  for (size_t i = 0; i < kRunSuffixLength; ++i) {
    if (!IsAsciiAlphanumeric(*name++)) return false;
  }
  return wcscmp(name, kArgumentFileEnding) == 0 ||
         (jar_files &&
          (wcscmp(name, kJarEnding) == 0 || wcscmp(name, kManifestEnding) == 0));
}

// Deletes the argument files, and with `jar_files` the jars and manifests,
// that killed runs of this launcher left in its directory. A jar that a
// running JVM still reads, and the argument file of a live run, which it
// keeps open without sharing its deletion, cannot be deleted and stay.
void DeleteLeftOverRunFiles(const ClasspathJarPaths& paths, bool jar_files) {
  const std::wstring name = ExtractBasename(paths.run_file_stem);
  for (const std::wstring& file : OwnFilesIn(paths.manifest_jar_dir)) {
    if (IsRunFileName(ExtractBasename(file).c_str(), name, jar_files)) {
      DeleteOwnFile(file);
    }
  }
}

// Removes the junction or empty directory `path`; a failure is reported
// and passed over.
void RemoveOrReport(const std::wstring& path) {
  if (!RemoveEmptyDirectoryOrExit(path.c_str())) {
    PrintLauncherError("Failed to delete junction directory: ",
                       DescribeLastError());
  }
}

// Removes what lies below a directory: junctions (never followed) and, once
// emptied, plain folders such as the one a run killed before it set its
// junction leaves behind.
class JunctionDirRemover : public tessel_util::DirectoryEntryConsumerW {
 public:
  void Consume(const std::wstring& path, bool is_dir) override {
    if (is_dir) tessel_util::ForEachDirectoryEntryW(path, this);
    RemoveOrReport(path);
  }
};

// Writes `bytes` to `path` (WriteWholeFile, kept open in `kept_open` when
// given), or ends the process with `failure`, the path, ": " and the
// reason.
void WriteWholeFileOrExit(const std::wstring& path, const std::string& bytes,
                          MessagePiece failure,
                          tessel_util::ScopedHandle* kept_open = nullptr) {
  std::wstring error;
  if (!WriteWholeFile(path, bytes, &error, kept_open)) {
    ExitWithPathFailure(failure, path, error);
  }
  Trace("wrote ", path);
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
    paths.run_file_stem =
        JoinPath(final_dir, ExtractBasename(paths.run_file_stem));
    paths.manifest_jar_dir = std::move(final_dir);
  }
  // Absolute like the manifest jar directory, so that entries on another
  // drive are reached however the launcher was started.
  paths.junction_base_dir = JoinPath(
      paths.manifest_jar_dir, ExtractBasename(EnsureExeExtension(launcher_path)));
  paths.junction_base_dir += L".j";
  paths.jar = paths.run_file_stem;
  paths.jar += L'-';
  paths.jar += run_suffix;
  paths.manifest = paths.jar;
  paths.jar += kJarEnding;
  paths.manifest += kManifestEnding;
  // The JVM splits its -classpath at every ";", with no way to escape one.
  if (paths.jar.find(L';') != std::wstring::npos) {
    ExitWithLauncherError("CreateClasspathJar failed: ", paths.jar,
                          ": the JVM would split this path at its \";\"");
  }
  return paths;
}

void RemoveJunctionBaseDirOrExit(const std::wstring& junction_base_dir) {
  if (!IsExistingDirectoryOrExit(junction_base_dir.c_str())) return;
  JunctionDirRemover remover;
  tessel_util::ForEachDirectoryEntryW(junction_base_dir, &remover);
  RemoveOrReport(junction_base_dir);
}

ClasspathJar::ClasspathJar(const std::wstring& launcher_path)
    : paths_(ClasspathJarPathsOrExit(
          launcher_path, MakeRandomAlphanumericOrExit(kRunSuffixLength))),
      lock_(paths_.junction_base_dir + L".lock") {}

std::unique_ptr<ClasspathJar> ClasspathJar::PrepareOrExit(
    const std::wstring& launcher_path,
    const std::vector<std::wstring>& classpath,
    const std::wstring* argument_file_text) {
  std::unique_ptr<ClasspathJar> jar(new ClasspathJar(launcher_path));
  const ClasspathJarPaths& paths = jar->paths_;
  if (argument_file_text != nullptr) {
    // The jar's name with the argument file's ending, which the code page
    // holds as it holds the jar's.
    std::wstring& path = jar->paths_.jar;
    if (tessel_util::HeldInCodePage(path, CP_ACP)) {
      path.resize(path.size() - (std::size(kJarEnding) - 1));
      path += kArgumentFileEnding;
      DeleteLeftOverRunFiles(paths, false);
      jar->WriteArgumentFileOrExit(*argument_file_text);
      return jar;
    }
    Trace("classpath for ", path, ": jar (ANSI code page)");
  }
  if (jar->lock_.ExclusiveNowOrSharedOrExit()) {
    RemoveJunctionBaseDirOrExit(paths.junction_base_dir);
    DeleteLeftOverRunFiles(paths, true);
    jar->lock_.ShareOrExit();
  }
  // Made even when no entry needs a junction; it may exist already.
  MakeDirectoriesOrExit(paths.junction_base_dir, kJunctionBaseDirMode);
  ClassPathBuilder class_path(paths);
  for (const std::wstring& entry : classpath) class_path.AddOrExit(entry);
  jar->manifest_text_ = JarManifestTextOfClassPath(class_path.text());
  const size_t size = jar->manifest_text_.size();
  if (size > kMaxJarManifestSize) {
    ExitWithLauncherError("CreateClasspathJar failed: the jar manifest would "
                          "hold ", size, " bytes, more than the ",
                          kMaxJarManifestSize, " that the JVM reads");
  }
  return jar;
}

void ClasspathJar::WriteArgumentFileOrExit(const std::wstring& classpath) {
  // The JDK's own syntax ("java Command-Line Argument Files", the java
  // tool's reference): blanks split arguments outside quotes; inside them
  // a backslash escapes the next byte. The value is quoted and every '\\'
  // and '"' escaped in the code page's bytes, so that a double-byte
  // character whose second byte is a backslash (0x5C in code page 932)
  // stays whole.
  std::string bytes;
  tessel_util::ToCodePage(classpath, CP_ACP, &bytes);
  std::string text = "-classpath \"";
  const size_t start = text.size();
  // Written in place: a classpath of 10,000 entries has as many bytes as a
  // byte-by-byte append has calls.
  text.resize(start + 2 * bytes.size() + 1);
  char* out = &text[start];
  for (const char byte : bytes) {
    if (byte == '\\' || byte == '"') *out++ = '\\';
    *out++ = byte;
  }
  *out++ = '"';
  text.resize(static_cast<size_t>(out - text.data()));
  WriteWholeFileOrExit(paths_.jar, text,
                       "Couldn't write the argument file ", &argument_file_);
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
  command.arguments.push_back(L"cvfm"s);  // size: see the README
  // Escaped, so that a launcher under a path with a blank still names one
  // jar and one manifest; a plain path stays as it is.
  command.arguments.push_back(EscapeCommandLineArgument(paths_.jar, Backslashes::kAsTheRuntimeReads));
  command.arguments.push_back(EscapeCommandLineArgument(paths_.manifest, Backslashes::kAsTheRuntimeReads));
  command.environment = std::move(environment);
  command.no_window = true;
  return command;
}

void ClasspathJar::DeleteManifest() const { DeleteOwnFile(paths_.manifest); }

void ClasspathJar::RemoveAfterRunOrExit() {
  // Closed first: the handle shares no deletion, not even its own.
  argument_file_.reset();
  DeleteOwnFile(paths_.jar);
  const bool last_run = lock_.ExclusiveNowFromShared();
  if (last_run) RemoveJunctionBaseDirOrExit(paths_.junction_base_dir);
  lock_.Close(last_run ? JunctionLock::LockFile::kDelete
                       : JunctionLock::LockFile::kKeep);
}

}  // namespace korvat::launcher
