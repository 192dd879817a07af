/*
 * Runs a Java target from its launch info and returns the JVM's exit code, or prints the java path
 * and returns 0. Wrapper options are taken off the arguments first, since they decide between
 * printing and running and how the classpath is passed. A classpath over the limit is put in a
 * jar, which has to exist before the JVM starts and is removed after it ends.
 */
#include "launcher/java_launcher.h"

#include <cstdio>

#include "launcher/console_text.h"
#include "launcher/environment.h"
#include "launcher/java_options.h"
#include "launcher/jvm_command.h"
#include "launcher/launcher_error.h"

namespace korvat::launcher {

uint32_t JavaBinaryLauncher::LaunchTarget() {
  JavaWrapperOptions options;
  const std::vector<std::wstring> program_arguments =
      CollectProgramArgumentsOrExit(Arguments(), &options);
  std::wstring java_runfiles;
  if (!LookupEnvironmentVariable(L"JAVA_RUNFILES", &java_runfiles)) {
    java_runfiles = ExecutableRunfilesDirectory(Arguments()[0]);
  }
  const EnvironmentChanges environment = {{L"JAVA_RUNFILES", java_runfiles}};
  const std::wstring java = RlocationOrExit(
      runfiles(), LaunchInfoValueOrExit(launch_info(), "java_bin_path"), false);
  // The option is tested first, so with --print_javabin a launch info without "java_start_class"
  // does not end the process.
  if (options.print_javabin ||
      LaunchInfoValueOrExit(launch_info(), "java_start_class") ==
          L"--print_javabin") {
    WriteWideText(stdout, java + L"\n");
    return 0;
  }
  const std::wstring classpath = ClasspathTextOrExit(
      options, launch_info(), runfiles(), Arguments()[0]);
  const JvmEnvironment jvm_environment = ReadJvmEnvironmentOrExit();
  std::unique_ptr<ClasspathJar> jar;
  if (NeedsClasspathJar(classpath.size(), options.classpath_limit)) {
    jar = CreateClasspathJarOrExit(classpath, environment);
  }
  ChildCommand jvm;
  jvm.executable = java;
  // The jar's path stands in for the whole classpath text, which keeps the command line short.
  jvm.arguments = JvmArguments(
      options, jvm_environment, jar ? jar->paths().jar : classpath,
      LaunchInfoValueOrExit(launch_info(), "jvm_flags"),
      LaunchInfoValueOrExit(launch_info(), "java_start_class"),
      program_arguments);
  jvm.environment = environment;
  const uint32_t exit_code = RunChildProcessOrExit(std::move(jvm));
  // Only after the child has ended, because the JVM loads its classes through this jar.
  if (jar) jar->RemoveAfterRun();
  return exit_code;
}

std::unique_ptr<ClasspathJar> JavaBinaryLauncher::CreateClasspathJarOrExit(
    const std::wstring& classpath, const EnvironmentChanges& environment) {
  std::unique_ptr<ClasspathJar> jar =
      ClasspathJar::PrepareOrExit(Arguments()[0], classpath);
  // Without a jar tool the launcher writes the jar itself, which spares a
  // JVM start (a quarter of a second and more) on every such launch.
  if (launch_info().find("jar_bin_path") == launch_info().end()) {
    jar->WriteJarOrExit();
    return jar;
  }
  const std::wstring jar_tool = RlocationOrExit(
      runfiles(), LaunchInfoValueOrExit(launch_info(), "jar_bin_path"), true);
  jar->WriteManifestOrExit();
  ChildCommand command = jar->JarToolCommand(jar_tool);
  command.environment = environment;
  // The tool gets the same JAVA_RUNFILES as the JVM, and any exit code but 0 ends the launch here.
  if (RunChildProcessOrExit(std::move(command)) != 0) {
    ExitWithLauncherError(L"Couldn't create classpath jar: ", jar->paths().jar);
  }
  // The manifest is the tool's input, so it has to stay until the tool has finished.
  jar->DeleteManifest();
  return jar;
}

}  // namespace korvat::launcher
