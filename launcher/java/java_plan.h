// One Java run, read once: the wrapper options and program arguments, the
// resolved java executable, the classpath entries, the JVM flags, what the
// JVM takes from the environment, and whether the classpath goes through a
// classpath jar or an argument file. The JVM command and the classpath jar
// are built from this value alone.
#ifndef KORVAT_LAUNCHER_JAVA_JAVA_PLAN_H_
#define KORVAT_LAUNCHER_JAVA_JAVA_PLAN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/java/java_options.h"
#include "launcher/launch_info.h"
#include "launcher/runfiles/runfiles.h"

namespace korvat::launcher {

// What the JVM's arguments take from the process environment.
struct JvmEnvironment {
  // "JVM_FLAGS", split at spaces.
  std::wstring jvm_flags;
  // "DEFAULT_JVM_DEBUG_SUSPEND", or "y".
  std::wstring debug_suspend = L"y";
  // "PERSISTENT_TEST_RUNNER" is exactly "true".
  bool persistent_test_runner = false;
  // "TEST_TMPDIR" when it names an existing directory, else empty.
  std::wstring tmpdir;
};

// How the classpath reaches the JVM. java.exe turns its command line into
// the ANSI code page before it reads it (JDK-8368853), as it reads an
// argument file, so only a classpath that the code page holds may go on the
// command line (up to the limit) or through an argument file (JDK 9 and
// later read them); every other one goes through a classpath jar, whose
// manifest holds UTF-8.
enum class ClasspathRoute { kCommandLine, kArgumentFile, kJar };

struct JavaPlan {
  JavaWrapperOptions options;
  std::vector<std::wstring> program_arguments;
  // "JAVA_RUNFILES", or the runfiles directory beside the launcher: what
  // the JVM and the jar tool get.
  std::wstring java_runfiles;
  // "java_bin_path" through the runfiles.
  std::wstring java;
  // Only the java executable is printed: "--print_javabin", or a start
  // class of that text. Nothing below is read then.
  bool print_javabin = false;
  std::wstring start_class;
  // The deploy jar alone with "--singlejar", else the main advice
  // classpath as it is and each launch-info "classpath" entry through the
  // runfiles.
  std::vector<std::wstring> classpath;
  // The launch info's "jvm_flags".
  std::wstring jvm_flags;
  JvmEnvironment environment;
  // The JVM's feature release (8, 11, 17, 21, 25; 0: unknown):
  // "--java_version=", else the launch info's "java_version", else, when
  // the classpath cannot go on the command line as it is, the JDK's
  // "release" file.
  uint32_t java_version = 0;
  ClasspathRoute classpath_route = ClasspathRoute::kCommandLine;
  // "jar_bin_path" through the runfiles, when the classpath goes through a
  // jar and the launch info names one; else empty, and the launcher writes the
  // jar itself.
  std::wstring jar_tool;
};

// Reads the plan of the launcher started with `arguments` (its own path
// first). Ends the process on an invalid wrapper option, a missing key, a
// runfiles path that cannot be resolved, a missing deploy jar or a
// "TEST_TMPDIR" that cannot be made an absolute path.
JavaPlan ReadJavaPlanOrExit(const std::vector<std::wstring>& arguments,
                            const LaunchInfoTable& launch_info,
                            const Runfiles& runfiles);

// The java executable that "java_bin_path" names: an absolute value as it
// is; a relative one as the first of its runfiles paths that the runfiles
// hold (FindInRunfilesOrExit), else the value itself through the runfiles.
// Ends the process when the key is missing, or the manifest lists none of
// them.
std::wstring JavaExecutableOrExit(const LaunchInfoTable& launch_info,
                                  const Runfiles& runfiles);

// Reads the variables of JvmEnvironment; ends the process when
// "TEST_TMPDIR" cannot be made an absolute path.
JvmEnvironment ReadJvmEnvironmentOrExit();

// The deploy jar beside the launcher (`launcher_path` without ".exe", then
// "_deploy.jar") with "--singlejar", else the main advice classpath as it
// is and each launch-info "classpath" entry through the runfiles. Ends the
// process when the deploy jar is missing or an entry cannot be resolved.
std::vector<std::wstring> ClasspathEntriesOrExit(
    const JavaWrapperOptions& options, const LaunchInfoTable& launch_info,
    const Runfiles& runfiles, const std::wstring& launcher_path);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_JAVA_JAVA_PLAN_H_
