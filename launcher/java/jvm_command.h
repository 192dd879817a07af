// The JVM's command line for a Java run: the classpath text of its entries,
// whether it is too long for the command line, the debugger agent, and the
// arguments in their fixed order, escaped as java.exe reads them.
#ifndef KORVAT_LAUNCHER_JAVA_JVM_COMMAND_H_
#define KORVAT_LAUNCHER_JAVA_JVM_COMMAND_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/java/java_options.h"
#include "launcher/java/java_plan.h"
#include "launcher/run/child_command.h"

namespace korvat::launcher {

// Every entry followed by ";".
std::wstring ClasspathText(const std::vector<std::wstring>& entries);

// Whether a classpath text of `length` code units is too long for the
// command line: longer than the limit, read as unsigned after sign
// extension, so that a negative limit never sends it elsewhere.
bool ExceedsClasspathLimit(size_t length, int32_t classpath_limit);

// The JVM's arguments, each escaped as java.exe reads it (every character
// that the ANSI code page cannot hold exactly as '?'): "-classpath" and
// `classpath_argument`, or that alone ("@FILE") for an `argument_file`, the
// debugger agent, the flags of "JVM_FLAGS", of the launch info's
// `jvm_flags`, the tmpdir flag, the wrapper's flags, the main advice, the
// start class and the program's arguments.
std::vector<std::wstring> JvmArguments(
    const JavaWrapperOptions& options, const JvmEnvironment& environment,
    const std::wstring& classpath_argument, bool argument_file,
    const std::wstring& jvm_flags, const std::wstring& start_class,
    const std::vector<std::wstring>& program_arguments);

// "JAVA_RUNFILES" as the plan has it: what the JVM and the jar tool get.
EnvironmentChanges JavaRunfilesVariable(const JavaPlan& plan);

// The JVM's command for `plan` with `classpath_argument` (the classpath
// text, the classpath jar, or for an `argument_file` "@" and its path),
// "JAVA_RUNFILES" set for it.
ChildCommand JvmCommand(const JavaPlan& plan,
                        const std::wstring& classpath_argument,
                        bool argument_file);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_JAVA_JVM_COMMAND_H_
