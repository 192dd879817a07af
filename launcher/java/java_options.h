// The Java kind's wrapper options: the options addressed to the launcher
// itself in front of the program's arguments (a debugger agent, JVM flags,
// a main advice class, the single deploy jar, printing the java path, the
// classpath limit, the JVM's version), and the splitting rule its flag texts share.
#ifndef KORVAT_LAUNCHER_JAVA_JAVA_OPTIONS_H_
#define KORVAT_LAUNCHER_JAVA_JAVA_OPTIONS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvat::launcher {

struct JavaWrapperOptions {
  // Empty: no debugger agent.
  std::wstring jvm_debug_port;
  // Empty: none.
  std::wstring main_advice;
  std::wstring main_advice_classpath;
  std::vector<std::wstring> wrapper_jvm_flags;
  bool singlejar = false;
  bool print_javabin = false;
  // In UTF-16 code units; negative: never a classpath jar.
  int32_t classpath_limit = 7000;
  // "--java_version=": the JVM's feature release as given; empty: not
  // given.
  std::wstring java_version;
};

// True, with `*value` the rest of `argument` (one pair of enclosing double
// quotes removed), when `argument` begins with the ASCII `prefix`; false
// and `*value` untouched otherwise.
bool MatchOptionPrefix(const std::wstring& argument, std::string_view prefix,
                       std::wstring* value);

// Applies `option` when it is a wrapper option and returns true; returns
// false and changes nothing otherwise. Ends the process for a classpath
// limit that is no decimal number in the signed 32-bit range. "--debug"
// reads "DEFAULT_JVM_DEBUG_PORT" from the process environment.
bool ApplyWrapperOptionOrExit(const std::wstring& option,
                              JavaWrapperOptions* options);

// The program's arguments: the launcher's `arguments` after argv[0], with
// the wrapper options in front of the first program argument applied to
// `options` and removed, and every "--wrapper_script_flag=" argument
// applied and removed wherever it stands. Ends the process for an invalid
// "--wrapper_script_flag=" value.
std::vector<std::wstring> CollectProgramArgumentsOrExit(
    const std::vector<std::wstring>& arguments, JavaWrapperOptions* options);

// The pieces of `text` that each end at `separator` (an empty piece
// included), and the rest after the last separator when it is not empty.
std::vector<std::wstring> SplitPieces(const std::wstring& text,
                                      wchar_t separator);
}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_JAVA_JAVA_OPTIONS_H_
