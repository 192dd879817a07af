// The Native kind: any program, named absolute or found in the runfiles,
// with the leading arguments and variables that the launch info lists.
#include "launcher/native_program/native_launcher.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "launcher/launcher_error.h"
#include "launcher/run/argument_escaping.h"
#include "launcher/runfiles/runfiles.h"
#include "native/windows/text.h"

namespace korvat::launcher {
namespace {

// A value that is not what its key takes: a count that is no number from 0
// to kMaxNumberedValues, a list with other than such numbers, a variable
// without "=" or name.
[[noreturn]] void ExitForInvalidValue(std::string_view key, const std::wstring& value) {
  ExitWithLauncherError("Invalid value \"", value, "\" of key \"", Narrow(key),
                        "\" from launch data.");
}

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

// Appends the values of the keys `prefix`1 to `prefix`N to `*values`, N
// the value of the key `count_key` (0 when it is missing), each as a name
// and a value: with `variables` each must be "NAME=VALUE" with a name,
// else the value is the whole text (and the name not used).
void AppendNumberedValuesOrExit(const LaunchInfoTable& launch_info,
                                const char* count_key, const char* prefix,
                                bool variables, EnvironmentChanges* values) {
  size_t count = 0;
  const auto entry = launch_info.find(count_key);
  if (entry != launch_info.end()) {
    const wchar_t* at = entry->second.c_str();
    if (!ReadNumber(&at, kMaxNumberedValues, &count) || *at != L'\0') {
      ExitForInvalidValue(count_key, entry->second);
    }
  }
  for (size_t number = 1; number <= count; ++number) {
    // The key, written from its last digit back.
    char buffer[32];
    char* const end = buffer + sizeof buffer;
    char* key = end;
    for (size_t rest = number; rest != 0; rest /= 10) *--key = static_cast<char>('0' + rest % 10);
    const size_t prefix_size = std::strlen(prefix);
    key = static_cast<char*>(std::memcpy(key - prefix_size, prefix, prefix_size));
    const std::string_view name(key, static_cast<size_t>(end - key));
    const std::wstring& value = LaunchInfoValueOrExit(launch_info, name);
    // NAME ends before the "=" and VALUE starts after it; an argument has
    // no "=", and is the whole text of both (NAME is not used).
    size_t equals = std::wstring::npos;
    if (variables) {
      equals = value.find(L'=');
      // Refused: "=" first (no name, equals - 1 wraps round), or none at
      // all (npos - 1 is as large as ever).
      if (equals - 1 >= value.size()) ExitForInvalidValue(name, value);
    }
    values->push_back({value.substr(0, equals), value.substr(equals + 1)});
  }
}

// Sets picked[n - 1] to the value of values[n - 1] for each number n of the
// ","-separated list in the key `key` (none when it is missing or empty),
// each from 1 to the number of `values`.
void PickListedOrExit(const LaunchInfoTable& launch_info, const char* key,
                      EnvironmentChanges& values, std::wstring** picked) {
  const auto entry = launch_info.find(key);
  if (entry == launch_info.end() || entry->second.empty()) return;
  const std::wstring& list = entry->second;
  for (const wchar_t* at = list.c_str();; ++at) {
    size_t number = 0;
    if (!ReadNumber(&at, values.size(), &number) || number == 0 ||
        (*at != L',' && *at != L'\0')) {
      ExitForInvalidValue(key, list);
    }
    picked[number - 1] = &values[number - 1].second;
    if (*at == L'\0') return;
  }
}

}  // namespace

ChildCommand NativeCommandOrExit(const LaunchInfoTable& launch_info,
                                 const Runfiles& runfiles,
                                 const std::vector<std::wstring>& arguments) {
  ChildCommand command;
  command.executable = LaunchInfoValueOrExit(launch_info, "program");
  // The leading arguments, each the value of a pair whose name is not used,
  // and the variables.
  EnvironmentChanges leading;
  AppendNumberedValuesOrExit(launch_info, "argument_count", "argument_", false, &leading);
  AppendNumberedValuesOrExit(launch_info, "environment_count", "environment_", true,
                             &command.environment);
  // The program and those that are runfiles paths, all found in one pass
  // over the manifest; never the current directory's file or one along
  // "PATH": either could be a decoy of the same name.
  std::vector<std::wstring*> paths(1 + leading.size() + command.environment.size());
  paths[0] = &command.executable;
  PickListedOrExit(launch_info, "runfiles_arguments", leading, &paths[1]);
  PickListedOrExit(launch_info, "runfiles_environment", command.environment,
                   &paths[1 + leading.size()]);
  FindEachInRunfilesOrExit(runfiles, paths.data(), paths.size(), NotInRunfiles::kExit);
  for (const auto& argument : leading) {
    command.arguments.push_back(
        EscapeCommandLineArgument(argument.second, Backslashes::kAsTheRuntimeReads));
    // The word "--print_launcher_command" among a command's arguments makes
    // the runner print the command instead: as a leading argument it is the
    // program's, so it goes in quotes, which the program's C runtime reads
    // as the same word.
    std::wstring& escaped = command.arguments.back();
    if (escaped == L"--print_launcher_command") escaped.insert(0, 1, L'"') += L'"';
  }
  AppendEscapedArguments(arguments.data() + 1, arguments.data() + arguments.size(),
                         &command.arguments);
  return command;
}

uint32_t NativeBinaryLauncher::LaunchTarget() {
  return RunChildProcessOrExit(NativeCommandOrExit(launch_info(), runfiles(), Arguments()));
}

}  // namespace korvat::launcher
