// Runs a Java target: applies the wrapper options, resolves the java
// executable and the classpath through the runfiles, passes an over-long
// classpath through a classpath jar, runs the JVM with its arguments in
// their fixed order, and removes the jar and its junctions afterwards.
#ifndef KORVAT_LAUNCHER_JAVA_JAVA_LAUNCHER_H_
#define KORVAT_LAUNCHER_JAVA_JAVA_LAUNCHER_H_

#include <memory>
#include <string>

#include "launcher/binary_launcher_base.h"
#include "launcher/java/classpath_jar.h"
#include "launcher/java/java_plan.h"

namespace korvat::launcher {

class JavaBinaryLauncher : public BinaryLauncherBase {
 public:
  using BinaryLauncherBase::BinaryLauncherBase;
  uint32_t LaunchTarget() override;

 private:
  // The classpath jar of `plan`: written in process, or by the jar tool
  // (run with "JAVA_RUNFILES" set) when the plan names one; or for JDK 9
  // and later the argument file of `classpath_text`
  // (ClasspathJar::PrepareOrExit). Ends the process on failure.
  std::unique_ptr<ClasspathJar> MakeClasspathJarOrExit(
      const JavaPlan& plan, const std::wstring& classpath_text) const;
};

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_JAVA_JAVA_LAUNCHER_H_
