#include "launcher/java/java_launcher.h"

#include <cstdio>

#include "launcher/run/console_text.h"
#include "launcher/run/environment.h"
#include "launcher/java/java_options.h"
#include "launcher/java/jvm_command.h"
#include "launcher/launcher_error.h"

namespace korvat::launcher {
namespace {

// The variable that the JVM and the jar tool get.
EnvironmentChanges JavaRunfilesVariable(const std::wstring& java_runfiles) {
  return {{L"JAVA_RUNFILES", java_runfiles}};
}

}  // namespace

uint32_t JavaBinaryLauncher::LaunchTarget() {
  JavaWrapperOptions options;
  const std::vector<std::wstring> program_arguments =
      CollectProgramArgumentsOrExit(Arguments(), &options);
  std::wstring java_runfiles;
  if (!LookupEnvironmentVariable(L"JAVA_RUNFILES", &java_runfiles)) {
    java_runfiles = ExecutableRunfilesDirectory(Arguments()[0]);
  }
  std::wstring java = RlocationOrExit(
      runfiles(), LaunchInfoValueOrExit(launch_info(), "java_bin_path"), false);
  // With --print_javabin the start class is not needed, and may be missing.
  std::wstring start_class;
  if (!options.print_javabin) {
    start_class = LaunchInfoValueOrExit(launch_info(), "java_start_class");
  }
  if (options.print_javabin || start_class == L"--print_javabin") {
    java += L'\n';
    WriteWideText(StandardStream::kOutput, java);
    return 0;
  }
  const std::wstring classpath = ClasspathTextOrExit(
      options, launch_info(), runfiles(), Arguments()[0]);
  const JvmEnvironment jvm_environment = ReadJvmEnvironmentOrExit();
  const std::unique_ptr<ClasspathJar> jar =
      NeedsClasspathJar(classpath.size(), options.classpath_limit)
          ? CreateClasspathJarOrExit(classpath, java_runfiles)
          : nullptr;
  const uint32_t exit_code = RunChildProcessOrExit(
      {std::move(java),
       JvmArguments(options, jvm_environment,
                    jar ? jar->paths().jar : classpath,
                    LaunchInfoValueOrExit(launch_info(), "jvm_flags"),
                    start_class, program_arguments),
       JavaRunfilesVariable(java_runfiles)});
  if (jar) jar->RemoveAfterRun();
  return exit_code;
}

std::unique_ptr<ClasspathJar> JavaBinaryLauncher::CreateClasspathJarOrExit(
    const std::wstring& classpath, const std::wstring& java_runfiles) {
  std::unique_ptr<ClasspathJar> jar =
      ClasspathJar::PrepareOrExit(Arguments()[0], classpath);
  // Without a jar tool the launcher writes the jar itself, which spares a
  // JVM start (a quarter of a second and more) on every such launch.
  const auto jar_bin_path = launch_info().find("jar_bin_path");
  if (jar_bin_path == launch_info().end()) {
    jar->WriteJarOrExit();
    return jar;
  }
  const std::wstring jar_tool =
      RlocationOrExit(runfiles(), jar_bin_path->second, true);
  jar->WriteManifestOrExit();
  if (RunChildProcessOrExit(jar->JarToolCommand(
          jar_tool, JavaRunfilesVariable(java_runfiles))) != 0) {
    ExitWithLauncherError("Couldn't create classpath jar: ", jar->paths().jar);
  }
  jar->DeleteManifest();
  return jar;
}

}  // namespace korvat::launcher
