/*
 * Builds the parts of a JVM command line from the environment, the wrapper's options and the
 * launch info. The classpath text has to be settled first, since JvmArguments takes it as one
 * finished argument and joins it with the flags, the start class and the program's arguments.
 * Failed checks of paths and launch info end the process instead of coming back as errors.
 */
#include "launcher/jvm_command.h"

#include "launcher/argument_escaping.h"
#include "launcher/environment.h"
#include "launcher/launcher_error.h"
#include "launcher/path_helpers.h"

namespace korvat::launcher {
namespace {

// A flag that splitting left empty (where two spaces meet) stays an empty
// text between two blanks, which no program reads as an argument; quoted,
// the JVM would take it for the name of the main class.
std::wstring EscapeFlag(const std::wstring& flag) {
  return flag.empty() ? flag : EscapeCommandLineArgument(flag, false);
}

void AddFlags(const std::vector<std::wstring>& flags,
              std::vector<std::wstring>* arguments) {
  for (const std::wstring& flag : flags) arguments->push_back(EscapeFlag(flag));
}

}  // namespace

JvmEnvironment ReadJvmEnvironmentOrExit() {
  JvmEnvironment environment;
  LookupEnvironmentVariable(L"JVM_FLAGS", &environment.jvm_flags);
  LookupEnvironmentVariable(L"DEFAULT_JVM_DEBUG_SUSPEND",
                            &environment.debug_suspend);
  std::wstring value;
  // Only the exact text "true" counts: "TRUE" or "1" leaves this off.
  environment.persistent_test_runner =
      LookupEnvironmentVariable(L"PERSISTENT_TEST_RUNNER", &value) &&
      value == L"true";
  // A value that names no existing directory is passed over, and JvmArguments then adds no
  // java.io.tmpdir.
  if (LookupEnvironmentVariable(L"TEST_TMPDIR", &value) &&
      IsExistingDirectoryOrExit(value.c_str())) {
    environment.tmpdir = value;
  }
  return environment;
}

std::wstring ClasspathTextOrExit(const JavaWrapperOptions& options,
                                 const LaunchInfoTable& launch_info,
                                 const Runfiles& runfiles,
                                 const std::wstring& launcher_path) {
  if (options.singlejar) {
    // For example, "C:\bin\app.exe" gives "C:\bin\app_deploy.jar".
    const std::wstring deploy_jar =
        StripExeExtension(launcher_path) + L"_deploy.jar";
    if (!IsExistingFileOrExit(deploy_jar.c_str())) {
      ExitWithLauncherError(L"Option --singlejar was passed, but ", deploy_jar,
                            L" does not exist.\n  (You may need to build it "
                            L"explicitly.)");
    }
    return deploy_jar + L";";
  }
  std::wstring classpath;
  // The JVM searches the classpath from left to right, so classes found here win over those of the
  // same name in the launch info's entries.
  if (!options.main_advice_classpath.empty()) {
    classpath += options.main_advice_classpath + L";";
  }
  for (const std::wstring& entry :
       SplitPieces(LaunchInfoValueOrExit(launch_info, "classpath"), L';')) {
    classpath += RlocationOrExit(runfiles, entry, true) + L";";
  }
  return classpath;
}

// The limit is sign-extended before it becomes unsigned, so -1 turns into the largest 64-bit value
// and no length exceeds it. A length equal to the limit still fits: with 7000, only 7001 and up
// need the jar.
bool NeedsClasspathJar(size_t length, int32_t classpath_limit) {
  return static_cast<uint64_t>(length) >
         static_cast<uint64_t>(static_cast<int64_t>(classpath_limit));
}

// Port 5005 with suspend "n" ends in "suspend=n,address=5005". For a persistent test runner,
// quiet=y keeps the agent from printing its listening line.
std::wstring DebuggerAgentOption(const std::wstring& port,
                                 const JvmEnvironment& environment) {
  std::wstring option =
      L"-agentlib:jdwp=transport=dt_socket,server=y,suspend=" +
      environment.debug_suspend + L",address=" + port;
  if (environment.persistent_test_runner) option += L",quiet=y";
  return option;
}

// Order matters: the JVM reads options up to the first word that is not one. Of a -D property
// given twice it keeps the last, so a wrapper flag can override the java.io.tmpdir set here.
std::vector<std::wstring> JvmArguments(
    const JavaWrapperOptions& options, const JvmEnvironment& environment,
    const std::wstring& classpath_argument, const std::wstring& jvm_flags,
    const std::wstring& start_class,
    const std::vector<std::wstring>& program_arguments) {
  std::vector<std::wstring> arguments = {
      L"-classpath", EscapeCommandLineArgument(classpath_argument, false)};
  if (!options.jvm_debug_port.empty()) {
    arguments.push_back(EscapeCommandLineArgument(
        DebuggerAgentOption(options.jvm_debug_port, environment), false));
  }
  AddFlags(SplitPieces(environment.jvm_flags, L' '), &arguments);
  AddFlags(SplitPieces(jvm_flags, L' '), &arguments);
  if (!environment.tmpdir.empty()) {
    arguments.push_back(EscapeCommandLineArgument(
        L"-Djava.io.tmpdir=" + environment.tmpdir, false));
  }
  AddFlags(options.wrapper_jvm_flags, &arguments);
  // Standing before the start class, this is what the JVM starts, and the start class becomes its
  // first argument.
  if (!options.main_advice.empty()) {
    arguments.push_back(EscapeCommandLineArgument(options.main_advice, false));
  }
  arguments.push_back(EscapeCommandLineArgument(start_class, false));
  for (const std::wstring& argument : program_arguments) {
    arguments.push_back(EscapeCommandLineArgument(argument, false));
  }
  return arguments;
}

}  // namespace korvat::launcher
