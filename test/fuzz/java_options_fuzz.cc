// Fuzz target: the Java kind's wrapper options and its classpath limit.
// The options and the program's arguments that the launcher takes from a
// command line are those of a model of the rules, written from the option
// table rather than from the code: options are read in front of the first
// program argument, "--wrapper_script_flag=" anywhere; the first matching
// option of the table decides; one pair of enclosing double quotes leaves a
// value; the limit is a decimal in the signed 32-bit range as the standard
// conversion reads it. Whether a classpath goes through a jar follows from
// the limit: longer than a limit of 0 or more, never for a negative one.
//
// Input: lines (LF); the first is the value of "DEFAULT_JVM_DEBUG_PORT"
// (empty: unset, "=": set to the empty text), each further line one
// argument after the launcher's own path (see UnitsOfBytes).
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include <windows.h>

#include "launcher/java/java_options.h"
#include "launcher/java/jvm_command.h"
#include "test/fuzz/fuzz_support.h"
#include "test/fuzz/win32/stand_in.h"

namespace korvat::fuzz {
namespace {

using launcher::JavaWrapperOptions;

struct Outcome {
  JavaWrapperOptions options;
  std::vector<std::wstring> program_arguments;
  bool ended = false;
  std::wstring message;  // of the launcher error that ended the run
};

bool MatchPrefix(const std::wstring& argument, const std::wstring& prefix,
                 std::wstring* value) {
  if (argument.size() < prefix.size() || argument.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  *value = argument.substr(prefix.size());
  if (value->size() >= 2 && value->front() == L'"' && value->back() == L'"') {
    *value = value->substr(1, value->size() - 2);
  }
  return true;
}

// The pieces that each end at a blank (empty ones too), and the rest when
// it is not empty.
void AppendFlags(const std::wstring& text, std::vector<std::wstring>* flags) {
  std::wstring piece;
  for (const wchar_t c : text) {
    if (c == L' ') {
      flags->push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) flags->push_back(piece);
}

// The C library's reading of a decimal, within the signed 32-bit range.
bool ReadLimit(const std::wstring& value, int32_t* limit) {
  const wchar_t* text = value.c_str();
  wchar_t* end = nullptr;
  errno = 0;
  const long long number = std::wcstoll(text, &end, 10);
  if (end == text || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return false;
  *limit = static_cast<int32_t>(number);
  return true;
}

enum class Applied { kYes, kNo, kEnded };

Applied ApplyOption(const std::wstring& option, const std::wstring* debug_port,
                    Outcome* outcome) {
  JavaWrapperOptions& o = outcome->options;
  std::wstring value;
  if (option == L"--debug") {
    o.jvm_debug_port = debug_port != nullptr ? *debug_port : L"5005";
  } else if (MatchPrefix(option, L"--debug=", &value)) {
    o.jvm_debug_port = value;
  } else if (MatchPrefix(option, L"--main_advice=", &value)) {
    o.main_advice = value;
  } else if (MatchPrefix(option, L"--main_advice_classpath=", &value)) {
    o.main_advice_classpath = value;
  } else if (MatchPrefix(option, L"--java_version=", &value)) {
    o.java_version = value;
  } else if (MatchPrefix(option, L"--jvm_flag=", &value)) {
    o.wrapper_jvm_flags.push_back(value);
  } else if (MatchPrefix(option, L"--jvm_flags=", &value)) {
    AppendFlags(value, &o.wrapper_jvm_flags);
  } else if (option == L"--singlejar") {
    o.singlejar = true;
  } else if (option == L"--print_javabin") {
    o.print_javabin = true;
  } else if (MatchPrefix(option, L"--classpath_limit=", &value)) {
    if (!ReadLimit(value, &o.classpath_limit)) {
      outcome->ended = true;
      outcome->message = L"invalid classpath limit '" + value +
                         L"': expected a decimal number from -2147483648 to 2147483647";
      return Applied::kEnded;
    }
  } else {
    return Applied::kNo;
  }
  return Applied::kYes;
}

Outcome Model(const std::vector<std::wstring>& arguments, const std::wstring* debug_port) {
  Outcome outcome;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    std::wstring value;
    if (MatchPrefix(argument, L"--wrapper_script_flag=", &value)) {
      const Applied applied = ApplyOption(value, debug_port, &outcome);
      if (applied == Applied::kEnded) return outcome;
      if (applied == Applied::kNo) {
        outcome.ended = true;
        outcome.message = L"invalid wrapper argument '" + argument + L"'";
        return outcome;
      }
    } else if (!outcome.program_arguments.empty()) {
      outcome.program_arguments.push_back(argument);
    } else {
      const Applied applied = ApplyOption(argument, debug_port, &outcome);
      if (applied == Applied::kEnded) return outcome;
      if (applied == Applied::kNo) outcome.program_arguments.push_back(argument);
    }
  }
  return outcome;
}

// A launcher error's line as standard error receives it: UTF-8, each line
// feed as CR LF.
std::string ErrorLine(const std::wstring& message) {
  std::wstring line = L"LAUNCHER ERROR: " + message + L"\n";
  std::wstring with_returns;
  for (const wchar_t c : line) {
    if (c == L'\n') with_returns += L'\r';
    with_returns += c;
  }
  return Utf8OfUnits(with_returns);
}

bool SameOptions(const JavaWrapperOptions& a, const JavaWrapperOptions& b) {
  return a.jvm_debug_port == b.jvm_debug_port && a.main_advice == b.main_advice &&
         a.main_advice_classpath == b.main_advice_classpath &&
         a.wrapper_jvm_flags == b.wrapper_jvm_flags && a.singlejar == b.singlejar &&
         a.print_javabin == b.print_javabin && a.classpath_limit == b.classpath_limit &&
         a.java_version == b.java_version;
}

std::string ShownOptions(const JavaWrapperOptions& o) {
  std::string text = "port " + Shown(o.jvm_debug_port) + " advice " + Shown(o.main_advice) +
                     " advice classpath " + Shown(o.main_advice_classpath) + " flags";
  for (const std::wstring& flag : o.wrapper_jvm_flags) text += " " + Shown(flag);
  return text + " singlejar " + std::to_string(o.singlejar) + " print " +
         std::to_string(o.print_javabin) + " limit " + std::to_string(o.classpath_limit) +
         " java version " + Shown(o.java_version);
}

void CheckClasspathLimit(int32_t limit) {
  const uint64_t magnitude =
      limit < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(limit)) : static_cast<uint64_t>(limit);
  for (const uint64_t length :
       {uint64_t{0}, uint64_t{1}, magnitude - 1, magnitude, magnitude + 1, uint64_t{7000},
        uint64_t{7001}, uint64_t{1} << 31, uint64_t{1} << 40}) {
    if (length > (uint64_t{1} << 40)) continue;  // 0 - 1
    const bool expected = limit >= 0 && length > static_cast<uint64_t>(limit);
    FUZZ_EXPECT(launcher::ExceedsClasspathLimit(static_cast<size_t>(length), limit) == expected,
                "length " << length << " limit " << limit);
  }
}

}  // namespace
}  // namespace korvat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvat::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> lines = SplitAt(input, '\n');
  StartProcess();
  // A variable's value is text up to a NUL; an empty one counts as unset.
  const std::wstring debug_port = lines[0] == "=" ? L"" : UnitsOfBytes(lines[0]).c_str();
  if (!lines[0].empty()) {
    SetEnvironmentVariableW(L"DEFAULT_JVM_DEBUG_PORT", debug_port.c_str());
  }
  const bool port_set = !debug_port.empty();
  std::vector<std::wstring> arguments = {L"C:\\fuzz\\app.exe"};
  for (size_t i = 1; i < lines.size(); ++i) arguments.push_back(UnitsOfBytes(lines[i]));

  const Outcome expected = Model(arguments, port_set ? &debug_port : nullptr);
  Outcome actual;
  int exit_code = 0;
  actual.ended = !RunProcess(
      [&] {
        actual.program_arguments =
            korvat::launcher::CollectProgramArgumentsOrExit(arguments, &actual.options);
      },
      &exit_code);
  if (expected.ended) {
    FUZZ_EXPECT(actual.ended && exit_code == 1 && StandardError() == ErrorLine(expected.message),
                Shown(StandardError()) << " instead of " << Shown(expected.message));
    return 0;
  }
  FUZZ_EXPECT(!actual.ended && StandardError().empty(), Shown(StandardError()));
  FUZZ_EXPECT(SameOptions(actual.options, expected.options),
              ShownOptions(actual.options) << " instead of " << ShownOptions(expected.options));
  FUZZ_EXPECT(actual.program_arguments == expected.program_arguments,
              actual.program_arguments.size() << " program arguments instead of "
                                               << expected.program_arguments.size());
  CheckClasspathLimit(actual.options.classpath_limit);
  return 0;
}
