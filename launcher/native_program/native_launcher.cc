// The Native kind: any program, named absolute or found in the runfiles,
// with the leading arguments and variables that the launch info lists.
#include "launcher/native_program/native_launcher.h"

#include <string>
#include <string_view>
#include <utility>

#include "launcher/launcher_error.h"
#include "launcher/run/argument_escaping.h"
#include "launcher/runfiles/runfiles.h"
#include "native/windows/text.h"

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

// A value that is not what its key takes: a count that is no number from 0
// to kMaxNumberedValues, a list with other than such numbers, a variable
// without "=" or name.
[[noreturn]] void ExitForInvalidValue(std::string_view key, const std::wstring& value) {
  ExitWithLauncherError("Invalid value \"", value, "\" of key \"", Narrow(key),
                        "\" from launch data.");
}

// Appends the values of the keys `prefix`1 to `prefix`N to `*values`, N
// the value of the key `count_key` (0 when it is missing); returns N. With
// `variables`, each value must be "NAME=VALUE" with a name, and is
// appended as two texts, NAME and VALUE.
size_t AppendNumberedValuesOrExit(const LaunchInfoTable& launch_info,
                                  const char* count_key, const char* prefix,
                                  bool variables, std::vector<std::wstring>* values) {
  size_t count = 0;
  const auto entry = launch_info.find(count_key);
  if (entry != launch_info.end()) {
    const wchar_t* at = entry->second.c_str();
    if (!ReadNumber(&at, kMaxNumberedValues, &count) || *at != L'\0') {
      ExitForInvalidValue(count_key, entry->second);
    }
  }
  for (size_t number = 1; number <= count; ++number) {
    const std::string key = NumberedKey(prefix, number);
    const std::wstring& value = LaunchInfoValueOrExit(launch_info, key);
    if (!variables) {
      values->push_back(value);
      continue;
    }
    const size_t equals = value.find(L'=');
    // Refused: "=" first (no name, equals - 1 wraps round), or none at all
    // (npos - 1 is as large as ever).
    if (equals - 1 >= value.size()) ExitForInvalidValue(key, value);
    values->push_back(value.substr(0, equals));
    values->push_back(value.substr(equals + 1));
  }
  return count;
}

// Sets picked[i] to &texts[i], i = (n - 1) * `stride`, for each number n
// of the ","-separated list in the key `key` (none when it is missing or
// empty), each from 1 to `count`.
void PickListedOrExit(const LaunchInfoTable& launch_info, const char* key,
                      std::wstring* texts, size_t count, size_t stride,
                      std::wstring** picked) {
  const auto entry = launch_info.find(key);
  if (entry == launch_info.end() || entry->second.empty()) return;
  for (const wchar_t* at = entry->second.c_str();; ++at) {
    size_t number = 0;
    if (!ReadNumber(&at, count, &number) || number == 0 ||
        (*at != L',' && *at != L'\0')) {
      ExitForInvalidValue(key, entry->second);
    }
    const size_t i = (number - 1) * stride;
    picked[i] = &texts[i];
    if (*at == L'\0') return;
  }
}

}  // namespace

ChildCommand NativeCommandOrExit(const LaunchInfoTable& launch_info,
                                 const Runfiles& runfiles,
                                 const std::vector<std::wstring>& arguments) {
  ChildCommand command;
  // The program, the leading arguments, then each variable's name and
  // value; the program, the arguments and the values may be runfiles paths.
  std::vector<std::wstring> texts;
  texts.push_back(LaunchInfoValueOrExit(launch_info, "program"));
  const size_t argument_count = AppendNumberedValuesOrExit(
      launch_info, "argument_count", "argument_", false, &texts);
  const size_t variable_count = AppendNumberedValuesOrExit(
      launch_info, "environment_count", "environment_", true, &texts);
  std::wstring* const variables = &texts[1 + argument_count];
  // Those that are, all found in one pass over the manifest.
  std::vector<std::wstring*> paths(texts.size());
  paths[0] = &texts[0];
  PickListedOrExit(launch_info, "runfiles_arguments", &texts[1], argument_count, 1, &paths[1]);
  PickListedOrExit(launch_info, "runfiles_environment", variables + 1, variable_count, 2,
                   &paths[2 + argument_count]);
  // Never the current directory's file or one along "PATH": either could
  // be a decoy of the same name.
  FindEachInRunfilesOrExit(runfiles, paths.data(), paths.size(), NotInRunfiles::kExit);
  command.executable = std::move(texts[0]);
  AppendEscapedArguments(&texts[1], &texts[1 + argument_count], &command.arguments);
  // The word "--print_launcher_command" among a command's arguments makes
  // the runner print the command instead: as a leading argument it is the
  // program's, so it goes in quotes, which the program's C runtime reads as
  // the same word.
  for (std::wstring& argument : command.arguments) {
    if (argument == L"--print_launcher_command") argument.insert(0, 1, L'"') += L'"';
  }
  AppendEscapedArguments(arguments.data() + 1, arguments.data() + arguments.size(),
                         &command.arguments);
  for (size_t j = 0; j < 2 * variable_count; j += 2) {
    command.environment.push_back({std::move(variables[j]), std::move(variables[j + 1])});
  }
  return command;
}

uint32_t NativeBinaryLauncher::LaunchTarget() {
  return RunChildProcessOrExit(NativeCommandOrExit(launch_info(), runfiles(), Arguments()));
}

}  // namespace korvat::launcher
