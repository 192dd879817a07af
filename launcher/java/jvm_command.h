// The JVM's command line for a Java target: the classpath text built from
// the launch info (or the single deploy jar), the choice between passing it
// on the command line and through a classpath jar, the debugger agent, and
// the arguments in their fixed order, escaped for the command line.
#ifndef KORVAT_LAUNCHER_JVM_COMMAND_H_
#define KORVAT_LAUNCHER_JVM_COMMAND_H_

#include <cstddef>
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

// Reads the variables above; ends the process when "TEST_TMPDIR" cannot be
// made an absolute path.
JvmEnvironment ReadJvmEnvironmentOrExit();

// Every entry followed by ";": the deploy jar beside the launcher
// (`launcher_path` without ".exe", then "_deploy.jar") with "--singlejar",
// else the main advice classpath as it is and each launch-info "classpath"
// entry through the runfiles. Ends the process when the deploy jar is
// missing or an entry cannot be resolved.
std::wstring ClasspathTextOrExit(const JavaWrapperOptions& options,
                                 const LaunchInfoTable& launch_info,
                                 const Runfiles& runfiles,
                                 const std::wstring& launcher_path);

// Whether a classpath text of `length` code units goes through a classpath
// jar: longer than the limit, read as unsigned after sign extension, so a
// negative limit never uses one.
bool NeedsClasspathJar(size_t length, int32_t classpath_limit);

// "-agentlib:jdwp=transport=dt_socket,server=y,suspend=S,address=P" and
// ",quiet=y" for a persistent test runner.
std::wstring DebuggerAgentOption(const std::wstring& port,
                                 const JvmEnvironment& environment);

// The JVM's escaped arguments: "-classpath", `classpath_argument`, the
// debugger agent, the flags of "JVM_FLAGS", of the launch info's
// `jvm_flags`, the tmpdir flag, the wrapper's flags, the main advice, the
// start class and the program's arguments.
std::vector<std::wstring> JvmArguments(
    const JavaWrapperOptions& options, const JvmEnvironment& environment,
    const std::wstring& classpath_argument, const std::wstring& jvm_flags,
    const std::wstring& start_class,
    const std::vector<std::wstring>& program_arguments);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_JVM_COMMAND_H_
