// The Java kind's run: the plan, the printed java path or the classpath jar
// or argument file and the JVM, and the clean-up after it.
#include "launcher/java/java_launcher.h"

#include "launcher/files.h"
#include "launcher/java/java_plan.h"
#include "launcher/java/jvm_command.h"
#include "launcher/launcher_error.h"
#include "launcher/run/console_text.h"
#include "native/windows/text.h"
#include "util/code_page.h"

namespace korvat::launcher {

uint32_t JavaBinaryLauncher::LaunchTarget() {
  const JavaPlan plan = ReadJavaPlanOrExit(Arguments(), launch_info(), runfiles());
  if (plan.print_javabin) {
    WriteWideText(StandardStream::kOutput, plan.java + L'\n');
    return 0;
  }
  // The jar or the argument file, and their clean-up.
  const ClasspathRoute route = plan.classpath_route;
  const std::unique_ptr<ClasspathJar> files =
      route == ClasspathRoute::kJar ? MakeClasspathJarOrExit(plan)
      : route == ClasspathRoute::kArgumentFile
          ? ClasspathJar::WriteArgumentFileOrExit(Arguments()[0],
                                                  ClasspathText(plan.classpath))
          : nullptr;
  std::wstring classpath_argument = ClasspathText(plan.classpath);
  if (route == ClasspathRoute::kJar) classpath_argument = files->paths().jar;
  if (route == ClasspathRoute::kArgumentFile) {
    classpath_argument = files->paths().argument_file;
    // java.exe reads "@FILE" in the ANSI code page too: a path that it
    // cannot hold is named by its short (8.3) form, where the volume has
    // one. (So would the classpath jar's path need to be.)
    if (!tessel_util::HeldInCodePage(classpath_argument, CP_ACP)) {
      ShortPath(files->paths().argument_file, &classpath_argument);
    }
    native::PrependText(&classpath_argument, L"@");
  }
  const uint32_t exit_code =
      RunChildProcessOrExit(JvmCommand(plan, classpath_argument));
  if (files) files->RemoveAfterRunOrExit();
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
  if (RunChildProcessOrExit(jar->JarToolCommand(
          plan.jar_tool, JavaRunfilesVariable(plan))) != 0) {
    ExitWithLauncherError("Couldn't create classpath jar: ", jar->paths().jar);
  }
  jar->DeleteManifest();
  return jar;
}

}  // namespace korvat::launcher
