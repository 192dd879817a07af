// The Java kind's run: the plan, the printed java path or the classpath jar
// or argument file and the JVM, and the clean-up after it.
#include "launcher/java/java_launcher.h"

#include "launcher/java/java_plan.h"
#include "launcher/java/jvm_command.h"
#include "launcher/launcher_error.h"
#include "launcher/run/console_events.h"
#include "launcher/run/console_text.h"
#include "native/windows/text.h"

namespace korvat::launcher {

uint32_t JavaBinaryLauncher::LaunchTarget() {
  const JavaPlan plan = ReadJavaPlanOrExit(Arguments(), launch_info(), runfiles());
  if (plan.print_javabin) {
    WriteWideText(StandardStream::kOutput, plan.java + L'\n');
    return 0;
  }
  // The classpath text, the jar or "@" and the argument file; their
  // clean-up.
  std::wstring classpath_argument = ClasspathText(plan.classpath);
  std::unique_ptr<ClasspathJar> files;
  if (plan.classpath_route != ClasspathRoute::kCommandLine) {
    files = MakeClasspathJarOrExit(plan, classpath_argument);
    classpath_argument = files->paths().jar;
  }
  const uint32_t exit_code = RunChildProcessOrExit(JvmCommand(
      plan, classpath_argument, files && files->wrote_argument_file()));
  if (files) files->RemoveAfterRunOrExit();
  return exit_code;
}

std::unique_ptr<ClasspathJar> JavaBinaryLauncher::MakeClasspathJarOrExit(
    const JavaPlan& plan, const std::wstring& classpath_text) const {
  std::unique_ptr<ClasspathJar> jar = ClasspathJar::PrepareOrExit(
      Arguments()[0], plan.classpath,
      plan.classpath_route == ClasspathRoute::kArgumentFile ? &classpath_text
                                                            : nullptr);
  if (jar->wrote_argument_file()) return jar;
  // Without a jar tool the launcher writes the jar itself, which spares a
  // JVM start (a quarter of a second and more) on every such launch.
  if (plan.jar_tool.empty()) {
    jar->WriteJarOrExit();
    return jar;
  }
  jar->WriteManifestOrExit();
  // After a console event the JVM's start is stopped as the tool's was, and
  // the run's clean-up follows.
  if (RunChildProcessOrExit(jar->JarToolCommand(
          plan.jar_tool, JavaRunfilesVariable(plan))) != 0 &&
      !ConsoleEventArrived()) {
    ExitWithLauncherError("Couldn't create classpath jar: ", jar->paths().jar);
  }
  jar->DeleteManifest();
  return jar;
}

}  // namespace korvat::launcher
