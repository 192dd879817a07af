// Reading one Java run's plan from the arguments, the launch info, the
// runfiles and the environment, each once and in the order of the run.
#include "launcher/java/java_plan.h"

#include <utility>

#include "launcher/files.h"
#include "launcher/java/jvm_command.h"
#include "launcher/launcher_error.h"
#include "launcher/paths.h"
#include "launcher/run/environment.h"

namespace korvat::launcher {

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

std::vector<std::wstring> ClasspathEntriesOrExit(
    const JavaWrapperOptions& options, const LaunchInfoTable& launch_info,
    const Runfiles& runfiles, const std::wstring& launcher_path) {
  std::vector<std::wstring> entries;
  if (options.singlejar) {
    // The deploy jar alone.
    std::wstring deploy_jar = StripExeExtension(launcher_path);
    deploy_jar += L"_deploy.jar";
    if (!IsExistingFileOrExit(deploy_jar.c_str())) {
      ExitWithLauncherError("Option --singlejar was passed, but ", deploy_jar,
                            " does not exist.\n  (You may need to build it "
                            "explicitly.)");
    }
    entries.push_back(std::move(deploy_jar));
    return entries;
  }
  if (!options.main_advice_classpath.empty()) {
    entries.push_back(options.main_advice_classpath);
  }
  // Every entry looked up at once: one pass over the manifest.
  RlocateEachOrExit(runfiles,
                    SplitPieces(LaunchInfoValueOrExit(launch_info, "classpath"), L';'),
                    WorkspacePrefix::kWith, &entries);
  return entries;
}

std::wstring JavaExecutableOrExit(const LaunchInfoTable& launch_info,
                                  const Runfiles& runfiles) {
  const std::wstring& value = LaunchInfoValueOrExit(launch_info, "java_bin_path");
  std::wstring java;
  if (!FindInRunfilesOrExit(runfiles, value, &java)) {
    // Absolute, or found by neither form: the value as it stands through
    // the runfiles, with its message when the manifest does not list it.
    java = RlocationOrExit(runfiles, value, WorkspacePrefix::kWithout);
  }
  return java;
}

JavaPlan ReadJavaPlanOrExit(const std::vector<std::wstring>& arguments,
                            const LaunchInfoTable& launch_info,
                            const Runfiles& runfiles) {
  JavaPlan plan;
  plan.program_arguments = CollectProgramArgumentsOrExit(arguments, &plan.options);
  if (!LookupEnvironmentVariable(L"JAVA_RUNFILES", &plan.java_runfiles)) {
    plan.java_runfiles = ExecutableRunfilesDirectory(arguments[0]);
  }
  plan.java = JavaExecutableOrExit(launch_info, runfiles);
  // With --print_javabin the start class is not needed, and may be missing.
  if (!plan.options.print_javabin) {
    plan.start_class = LaunchInfoValueOrExit(launch_info, "java_start_class");
  }
  plan.print_javabin =
      plan.options.print_javabin || plan.start_class == L"--print_javabin";
  if (plan.print_javabin) return plan;
  plan.classpath =
      ClasspathEntriesOrExit(plan.options, launch_info, runfiles, arguments[0]);
  plan.environment = ReadJvmEnvironmentOrExit();
  plan.jvm_flags = LaunchInfoValueOrExit(launch_info, "jvm_flags");
  // The length of the classpath text: every entry and its ";".
  size_t classpath_length = 0;
  for (const std::wstring& entry : plan.classpath) {
    classpath_length += entry.size() + 1;
  }
  plan.needs_classpath_jar =
      NeedsClasspathJar(classpath_length, plan.options.classpath_limit);
  const auto jar_bin_path = launch_info.find("jar_bin_path");
  if (plan.needs_classpath_jar && jar_bin_path != launch_info.end()) {
    plan.jar_tool =
        RlocationOrExit(runfiles, jar_bin_path->second, WorkspacePrefix::kWith);
  }
  return plan;
}

}  // namespace korvat::launcher
