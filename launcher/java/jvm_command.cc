#include "launcher/java/jvm_command.h"

#include <utility>

#include "launcher/run/argument_escaping.h"
#include "launcher/run/environment.h"
#include "launcher/launcher_error.h"
#include "launcher/files.h"
#include "launcher/paths.h"

namespace korvat::launcher {
namespace {

using std::string_literals::operator""s;

void AddEscaped(const std::wstring& argument,
                std::vector<std::wstring>* arguments) {
  arguments->push_back(EscapeCommandLineArgument(argument, false));
}

// A flag that splitting left empty (where two spaces meet) stays an empty
// text between two blanks, which no program reads as an argument; quoted,
// the JVM would take it for the name of the main class.
void AddFlags(const std::vector<std::wstring>& flags,
              std::vector<std::wstring>* arguments) {
  for (const std::wstring& flag : flags) {
    if (flag.empty()) {
      arguments->push_back(std::wstring());
    } else {
      AddEscaped(flag, arguments);
    }
  }
}

}  // namespace

JvmEnvironment ReadJvmEnvironmentOrExit() {
  JvmEnvironment environment;
  LookupEnvironmentVariable(L"JVM_FLAGS", &environment.jvm_flags);
  LookupEnvironmentVariable(L"DEFAULT_JVM_DEBUG_SUSPEND",
                            &environment.debug_suspend);
  std::wstring value;
  environment.persistent_test_runner =
      LookupEnvironmentVariable(L"PERSISTENT_TEST_RUNNER", &value) &&
      value == L"true";
  if (LookupEnvironmentVariable(L"TEST_TMPDIR", &value) &&
      IsExistingDirectoryOrExit(value.c_str())) {
    environment.tmpdir = std::move(value);
  }
  return environment;
}

std::wstring ClasspathTextOrExit(const JavaWrapperOptions& options,
                                 const LaunchInfoTable& launch_info,
                                 const Runfiles& runfiles,
                                 const std::wstring& launcher_path) {
  std::wstring classpath;
  if (options.singlejar) {
    // The deploy jar alone.
    classpath = StripExeExtension(launcher_path);
    classpath += L"_deploy.jar";
    if (!IsExistingFileOrExit(classpath.c_str())) {
      ExitWithLauncherError("Option --singlejar was passed, but ", classpath,
                            " does not exist.\n  (You may need to build it "
                            "explicitly.)");
    }
    classpath += L';';
    return classpath;
  }
  if (!options.main_advice_classpath.empty()) {
    classpath += options.main_advice_classpath;
    classpath += L';';
  }
  for (const std::wstring& entry :
       SplitPieces(LaunchInfoValueOrExit(launch_info, "classpath"), L';')) {
    classpath += RlocationOrExit(runfiles, entry, true);
    classpath += L';';
  }
  return classpath;
}

bool NeedsClasspathJar(size_t length, int32_t classpath_limit) {
  return static_cast<uint64_t>(length) >
         static_cast<uint64_t>(static_cast<int64_t>(classpath_limit));
}

std::wstring DebuggerAgentOption(const std::wstring& port,
                                 const JvmEnvironment& environment) {
  std::wstring option = L"-agentlib:jdwp=transport=dt_socket,server=y,suspend=";
  option += environment.debug_suspend;
  option += L",address=";
  option += port;
  if (environment.persistent_test_runner) option += L",quiet=y";
  return option;
}

std::vector<std::wstring> JvmArguments(
    const JavaWrapperOptions& options, const JvmEnvironment& environment,
    const std::wstring& classpath_argument, const std::wstring& jvm_flags,
    const std::wstring& start_class,
    const std::vector<std::wstring>& program_arguments) {
  std::vector<std::wstring> arguments;
  arguments.push_back(L"-classpath"s);
  AddEscaped(classpath_argument, &arguments);
  if (!options.jvm_debug_port.empty()) {
    AddEscaped(DebuggerAgentOption(options.jvm_debug_port, environment),
               &arguments);
  }
  AddFlags(SplitPieces(environment.jvm_flags, L' '), &arguments);
  AddFlags(SplitPieces(jvm_flags, L' '), &arguments);
  if (!environment.tmpdir.empty()) {
    AddEscaped(L"-Djava.io.tmpdir=" + environment.tmpdir, &arguments);
  }
  AddFlags(options.wrapper_jvm_flags, &arguments);
  if (!options.main_advice.empty()) AddEscaped(options.main_advice, &arguments);
  AddEscaped(start_class, &arguments);
  for (const std::wstring& argument : program_arguments) {
    AddEscaped(argument, &arguments);
  }
  return arguments;
}

}  // namespace korvat::launcher
