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
  std::wstring option = L"-agentlib:jdwp=transport=dt_socket,server=y,suspend=";
  option += environment.debug_suspend;
  option += L",address=";
  option += port;
  if (environment.persistent_test_runner) option += L",quiet=y";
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
  std::wstring classpath = classpath_argument;
  // "@FILE" holds the option and its value.
  if (argument_file) {
    native::PrependText(&classpath, L"@");
  } else {
    arguments.push_back(L"-classpath"s);  // size: see the README
  }
  AddEscaped(classpath, &arguments);
  if (!options.jvm_debug_port.empty()) {
    AddEscaped(DebuggerAgentOption(options.jvm_debug_port, environment),
               &arguments);
  }
  AddFlags(SplitPieces(environment.jvm_flags, L' '), &arguments);
  AddFlags(SplitPieces(jvm_flags, L' '), &arguments);
  if (!environment.tmpdir.empty()) {
    AddEscaped(L"-Djava.io.tmpdir=" + environment.tmpdir, &arguments);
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
  return {{L"JAVA_RUNFILES", plan.java_runfiles}};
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
