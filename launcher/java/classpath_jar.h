// The classpath jar of one Java run whose classpath is too long for the
// command line: its file names beside the launcher, the junctions through
// which entries on other drives are reached, the jar manifest's Class-Path,
// the jar itself (written in process, or by the jar tool the launch info
// names), or the JVM's argument file in its place, and the clean-up after
// the JVM has ended.
#ifndef KORVAT_LAUNCHER_JAVA_CLASSPATH_JAR_H_
#define KORVAT_LAUNCHER_JAVA_CLASSPATH_JAR_H_

#include <memory>
#include <string>
#include <vector>

#include "launcher/run/child_command.h"
#include "launcher/java/junction_lock.h"
#include "util/scoped_handle.h"

namespace korvat::launcher {

// Jar manifests above this size are refused by current JVMs (17.0.8 and
// later), silently.
constexpr size_t kMaxJarManifestSize = 16000000;

struct ClasspathJarPaths {
  // The launcher's directory, absolute, normalised, lower-cased; its final
  // path when the directory is reached through a junction or link.
  std::wstring manifest_jar_dir;
  // The manifest jar directory + "\" + the launcher's file name + ".j".
  std::wstring junction_base_dir;
  // The launcher's path without ".exe", in the final directory when that
  // differs: the start of every jar and manifest name of its runs.
  std::wstring run_file_stem;
  // run_file_stem + "-" + the run suffix + "-classpath.jar" (or
  // "-classpath.args" for the argument file in the jar's place) and
  // ".jar_manifest".
  std::wstring jar;
  std::wstring manifest;
};

// The paths for the launcher at `launcher_path` (as it was started) and a
// ten-character `run_suffix`. Ends the process when a directory cannot be
// normalised.
ClasspathJarPaths ClasspathJarPathsOrExit(const std::wstring& launcher_path,
                                          const std::wstring& run_suffix);

// Removes every junction (and file) below `junction_base_dir`, never what
// they point to, emptied plain folders, and then the directory; each
// failure is reported and passed over. A path that cannot be made absolute
// ends the process.
void RemoveJunctionBaseDirOrExit(const std::wstring& junction_base_dir);

class ClasspathJar {
 public:
  // Clears what earlier runs of this launcher left behind when no other run
  // is live, makes the junction base directory and the junctions that the
  // `classpath` entries need, and builds the jar manifest. Ends the process
  // on any failure of its own.
  //
  // With `argument_file_text`, the classpath text (which the ANSI code page
  // holds), for JDK 9 and later: the JVM's argument file in place of the
  // jar, "-classpath" and that text in the JDK's own syntax and that code
  // page, as java.exe reads it, unless the code page cannot hold the file's
  // own path either; then the jar, written in process. The argument file
  // needs no junctions and no lock: kept open, shared for reading only, it
  // cannot be deleted while the run lives, and the argument files that
  // killed runs left are cleared first.
  static std::unique_ptr<ClasspathJar> PrepareOrExit(
      const std::wstring& launcher_path,
      const std::vector<std::wstring>& classpath,
      const std::wstring* argument_file_text = nullptr);

  const ClasspathJarPaths& paths() const { return paths_; }
  const std::string& manifest_text() const { return manifest_text_; }
  // Whether the classpath went through the argument file.
  bool wrote_argument_file() const { return argument_file_ != nullptr; }

  // Writes the jar itself (a stored ZIP with the manifest).
  void WriteJarOrExit() const;
  // Writes the jar manifest for the jar tool.
  void WriteManifestOrExit() const;
  // The jar tool's command: "cvfm", the jar and the manifest, no window,
  // and `environment`.
  ChildCommand JarToolCommand(const std::wstring& jar_tool,
                              EnvironmentChanges environment) const;
  void DeleteManifest() const;

  // After the JVM: deletes the jar or the argument file, and removes the
  // junctions and the lock file unless another run still uses them. Ends
  // the process only as RemoveJunctionBaseDirOrExit does.
  void RemoveAfterRunOrExit();

 private:
  // Takes the paths for `launcher_path` and a fresh run suffix. Ends the
  // process when the paths cannot be made.
  explicit ClasspathJar(const std::wstring& launcher_path);
  // Writes the argument file of the `classpath` text and keeps it open.
  // Ends the process when it cannot be written.
  void WriteArgumentFileOrExit(const std::wstring& classpath);

  ClasspathJarPaths paths_;
  std::string manifest_text_;
  JunctionLock lock_;
  // The argument file, open while the run lives; null for a jar.
  tessel_util::ScopedHandle argument_file_;
};

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_JAVA_CLASSPATH_JAR_H_
