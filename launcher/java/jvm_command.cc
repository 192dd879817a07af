// The JVM's arguments in their order, escaped, and the command around them.
#include "launcher/java/jvm_command.h"

#include <utility>

#include "launcher/run/argument_escaping.h"
#include "launcher/trace.h"
#include "native/windows/text.h"
#include "util/code_page.h"

namespace korvat::launcher {
namespace {

using std::string_literals::operator""s;

// Escaped as java.exe reads it: it turns its command line into the ANSI
// code page first, mapping a character without an exact counterpart to a
// "best fit" before JDK 24 (JDK-8337506): the fullwidth quotation mark
// U+FF02 to '"', which would end a quoted argument. Each such character
// becomes '?' before the quoting, as JDK 24 and later make it.
void AddEscaped(const std::wstring& argument,
                std::vector<std::wstring>* arguments) {
  arguments->push_back(EscapeCommandLineArgument(
      tessel_util::ThroughCodePage(argument, CP_ACP),
      Backslashes::kAsTheRuntimeReads));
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

// "-agentlib:jdwp=transport=dt_socket,server=y,suspend=S,address=P" and
// ",quiet=y" for a persistent test runner.
std::wstring DebuggerAgentOption(const std::wstring& port,
                                 const JvmEnvironment& environment) {
  // size: the words as narrow literals, widened into the text.
  std::wstring option;
  native::AppendWidenedBytes(
      &option, "-agentlib:jdwp=transport=dt_socket,server=y,suspend=");
  option += environment.debug_suspend;
  native::AppendWidenedBytes(&option, ",address=");
  option += port;
  if (environment.persistent_test_runner) {
    native::AppendWidenedBytes(&option, ",quiet=y");
  }
  return option;
}

}  // namespace

std::wstring ClasspathText(const std::vector<std::wstring>& entries) {
  std::wstring text;
  for (const std::wstring& entry : entries) {
    text += entry;
    text += L';';
  }
  return text;
}

bool ExceedsClasspathLimit(size_t length, int32_t classpath_limit) {
  const bool needed = static_cast<uint64_t>(length) >
                      static_cast<uint64_t>(static_cast<int64_t>(classpath_limit));
  Trace("classpath of ", length,
        needed ? " characters, over the limit" : " characters");
  return needed;
}


std::vector<std::wstring> JvmArguments(
    const JavaWrapperOptions& options, const JvmEnvironment& environment,
    const std::wstring& classpath_argument, bool argument_file,
    const std::wstring& jvm_flags, const std::wstring& start_class,
    const std::vector<std::wstring>& program_arguments) {
  std::vector<std::wstring> arguments;
  if (argument_file) {
    // "@FILE" holds the option and its value.
    std::wstring file = L"@"s;  // size: see the README
    file += classpath_argument;
    AddEscaped(file, &arguments);
  } else {
    arguments.push_back(L"-classpath"s);  // size: see the README
    AddEscaped(classpath_argument, &arguments);
  }
  if (!options.jvm_debug_port.empty()) {
    AddEscaped(DebuggerAgentOption(options.jvm_debug_port, environment),
               &arguments);
  }
  // "JVM_FLAGS" and then the launch info's, split into one list.
  std::vector<std::wstring> flags;
  AppendPieces(environment.jvm_flags, L' ', &flags);
  AppendPieces(jvm_flags, L' ', &flags);
  AddFlags(flags, &arguments);
  if (!environment.tmpdir.empty()) {
    std::wstring option;
    native::AppendWidenedBytes(&option, "-Djava.io.tmpdir=");
    option += environment.tmpdir;
    AddEscaped(option, &arguments);
  }
  AddFlags(options.wrapper_jvm_flags, &arguments);
  if (!options.main_advice.empty()) AddEscaped(options.main_advice, &arguments);
  AddEscaped(start_class, &arguments);
  for (const std::wstring& argument : program_arguments) {
    AddEscaped(argument, &arguments);
  }
  return arguments;
}

EnvironmentChanges JavaRunfilesVariable(const JavaPlan& plan) {
  // size: one pair moved in, not an initializer list's copies.
  EnvironmentChanges changes;
  changes.push_back({L"JAVA_RUNFILES"s, plan.java_runfiles});
  return changes;
}

ChildCommand JvmCommand(const JavaPlan& plan,
                        const std::wstring& classpath_argument,
                        bool argument_file) {
  return {plan.java,
          JvmArguments(plan.options, plan.environment, classpath_argument,
                       argument_file,
                       plan.jvm_flags, plan.start_class, plan.program_arguments),
          JavaRunfilesVariable(plan)};
}

}  // namespace korvat::launcher
