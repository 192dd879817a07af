// The Native kind: any program, named absolute or found in the runfiles,
// with the leading arguments and variables that the launch info lists.
#include "launcher/native_program/native_launcher.h"

#include <string_view>
#include <utility>

#include "launcher/launcher_error.h"
#include "launcher/run/argument_escaping.h"
#include "launcher/runfiles/runfiles.h"
#include "native/windows/text.h"
#include "util/path_windows.h"

namespace korvat::launcher {
namespace {

// Reads the decimal digits at `*at`, leaving `*at` at the first other
// character. False when there are none, or they make a number above
// `most`.
bool ReadNumber(const wchar_t** at, size_t most, size_t* number) {
  const wchar_t* const start = *at;
  size_t value = 0;
  for (; **at >= L'0' && **at <= L'9'; ++*at) {
    value = value * 10 + (**at - L'0');
    if (value > most) return false;
  }
  *number = value;
  return *at != start;
}

// `prefix` followed by `number` in decimal: "argument_" and 2 make
// "argument_2".
std::string NumberedKey(const char* prefix, size_t number) {
  std::string key = prefix;
  key += native::DecimalText(number);
  return key;
}

[[noreturn]] void ExitForInvalidValue(std::string_view key, const std::wstring& value,
                                      const char* expected) {
  ExitWithLauncherError("Invalid value \"", value, "\" of key \"", Narrow(key),
                        "\" in launch data: expected ", Narrow(expected));
}

// Appends the values of the keys `prefix`1 to `prefix`N to `*values`, N
// the value of the key `count_key` (0 when it is missing); returns N.
size_t AppendNumberedValuesOrExit(const LaunchInfoTable& launch_info,
                                  const char* count_key, const char* prefix,
                                  std::vector<std::wstring>* values) {
  size_t count = 0;
  const auto entry = launch_info.find(count_key);
  if (entry != launch_info.end()) {
    const wchar_t* at = entry->second.c_str();
    if (!ReadNumber(&at, kMaxNumberedValues, &count) || *at != L'\0') {
      ExitForInvalidValue(count_key, entry->second, "a decimal number from 0 to 10000");
    }
  }
  for (size_t number = 1; number <= count; ++number) {
    values->push_back(LaunchInfoValueOrExit(launch_info, NumberedKey(prefix, number)));
  }
  return count;
}

// Sets picked[n - 1] to &texts[n - 1] for each number n of the
// ","-separated list in the key `key` (none when it is missing or empty),
// each from 1 to `count`.
void PickListedOrExit(const LaunchInfoTable& launch_info, const char* key,
                      const char* expected, std::wstring* texts,
                      size_t count, std::wstring** picked) {
  const auto entry = launch_info.find(key);
  if (entry == launch_info.end() || entry->second.empty()) return;
  for (const wchar_t* at = entry->second.c_str();; ++at) {
    size_t number = 0;
    if (!ReadNumber(&at, count, &number) || number == 0 ||
        (*at != L',' && *at != L'\0')) {
      ExitForInvalidValue(key, entry->second, expected);
    }
    picked[number - 1] = &texts[number - 1];
    if (*at == L'\0') return;
  }
}

// The leading argument `argument` for the command line. The word
// "--print_launcher_command" among a command's arguments makes the runner
// print the command instead: as a leading argument it is the program's, so
// it goes in quotes, which the program's C runtime reads as the same word.
std::wstring LeadingArgument(const std::wstring& argument) {
  std::wstring escaped =
      EscapeCommandLineArgument(argument, Backslashes::kAsTheRuntimeReads);
  if (escaped == L"--print_launcher_command") escaped = L'"' + escaped + L'"';
  return escaped;
}

}  // namespace

ChildCommand NativeCommandOrExit(const LaunchInfoTable& launch_info,
                                 const Runfiles& runfiles,
                                 const std::vector<std::wstring>& arguments) {
  ChildCommand command;
  // The program, the leading arguments, then the variables' values, each of
  // which may be a runfiles path.
  std::vector<std::wstring> texts = {LaunchInfoValueOrExit(launch_info, "program")};
  const size_t argument_count =
      AppendNumberedValuesOrExit(launch_info, "argument_count", "argument_", &texts);
  const size_t variable_count = AppendNumberedValuesOrExit(
      launch_info, "environment_count", "environment_", &texts);
  std::wstring* const variables = &texts[1 + argument_count];
  for (size_t j = 0; j < variable_count; ++j) {
    std::wstring& variable = variables[j];
    const size_t equals = variable.find(L'=');
    if (equals == 0 || equals == std::wstring::npos) {
      ExitForInvalidValue(NumberedKey("environment_", j + 1), variable, "NAME=VALUE");
    }
    command.environment.push_back({variable.substr(0, equals), std::wstring()});
    variable = variable.substr(equals + 1);
  }
  // Those that are runfiles paths, all found in one pass over the manifest.
  std::vector<std::wstring*> paths(texts.size());
  paths[0] = &texts[0];
  PickListedOrExit(launch_info, "runfiles_arguments",
                   "numbers from 1 to \"argument_count\", separated by \",\"",
                   &texts[1], argument_count, &paths[1]);
  PickListedOrExit(launch_info, "runfiles_environment",
                   "numbers from 1 to \"environment_count\", separated by \",\"",
                   variables, variable_count, &paths[1 + argument_count]);
  // Never the current directory's file or one along "PATH": either could
  // be a decoy of the same name.
  FindEachInRunfilesOrExit(runfiles, paths.data(), paths.size(), NotInRunfiles::kExit);
  command.executable = std::move(texts[0]);
  for (size_t i = 1; i <= argument_count; ++i) {
    command.arguments.push_back(LeadingArgument(texts[i]));
  }
  for (size_t i = 1; i < arguments.size(); ++i) {
    command.arguments.push_back(
        EscapeCommandLineArgument(arguments[i], Backslashes::kAsTheRuntimeReads));
  }
  for (size_t j = 0; j < variable_count; ++j) {
    command.environment[j].second = std::move(variables[j]);
  }
  return command;
}

uint32_t NativeBinaryLauncher::LaunchTarget() {
  return RunChildProcessOrExit(NativeCommandOrExit(launch_info(), runfiles(), Arguments()));
}

}  // namespace korvat::launcher
