// Runs a Java target: applies the wrapper options, resolves the java
// executable and the classpath through the runfiles, passes an over-long
// classpath through a classpath jar, runs the JVM with its arguments in
// their fixed order, and removes the jar and its junctions afterwards.
#ifndef KORVAT_LAUNCHER_JAVA_LAUNCHER_H_
#define KORVAT_LAUNCHER_JAVA_LAUNCHER_H_

#include <memory>
#include <string>

#include "launcher/binary_launcher_base.h"
#include "launcher/run/child_command.h"
#include "launcher/java/classpath_jar.h"

namespace korvat::launcher {

class JavaBinaryLauncher : public BinaryLauncherBase {
 public:
  using BinaryLauncherBase::BinaryLauncherBase;
  uint32_t LaunchTarget() override;

 private:
  // The classpath jar for `classpath`: written in process, or by the jar
  // tool (run with "JAVA_RUNFILES" set to `java_runfiles`) when the launch
  // info names one. Ends the process on failure.
  std::unique_ptr<ClasspathJar> CreateClasspathJarOrExit(
      const std::wstring& classpath, const std::wstring& java_runfiles);
};

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_JAVA_LAUNCHER_H_
