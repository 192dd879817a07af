// The Java kind's run: the plan, the printed java path or the classpath jar
// and the JVM, and the clean-up after it.
#include "launcher/java/java_launcher.h"

#include "launcher/java/java_plan.h"
#include "launcher/java/jvm_command.h"
#include "launcher/launcher_error.h"
#include "launcher/run/console_events.h"
#include "launcher/run/console_text.h"

namespace korvat::launcher {

uint32_t JavaBinaryLauncher::LaunchTarget() {
  const JavaPlan plan = ReadJavaPlanOrExit(Arguments(), launch_info(), runfiles());
  if (plan.print_javabin) {
    WriteWideText(StandardStream::kOutput, plan.java + L'\n');
    return 0;
  }
  std::unique_ptr<ClasspathJar> jar;
  if (plan.needs_classpath_jar) jar = MakeClasspathJarOrExit(plan);
  const uint32_t exit_code = RunChildProcessOrExit(
      JvmCommand(plan, jar ? jar->paths().jar : ClasspathText(plan.classpath)));
  if (jar) jar->RemoveAfterRunOrExit();
  return exit_code;
}

std::unique_ptr<ClasspathJar> JavaBinaryLauncher::MakeClasspathJarOrExit(
    const JavaPlan& plan) const {
  std::unique_ptr<ClasspathJar> jar =
      ClasspathJar::PrepareOrExit(Arguments()[0], plan.classpath);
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
