// The Native kind: any program, named absolute or found in the runfiles,
// with the leading arguments and variables that the launch info lists.
#include "launcher/native_program/native_launcher.h"

#include <cstring>
#include <memory>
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
[[noreturn]] void ExitForInvalidValue(const char* key, const std::wstring& value) {
  ExitWithLauncherError("Invalid value \"", value, "\" of key \"", Narrow(key),
                        "\" from launch data.");
}

// The numbers of the value of the key `key`, decimal, each at most
// `most`. Without `picked`, one number, the one returned (0 when the key is
// missing). With `picked`, a list of them separated by "," (none when the
// key is missing or empty), each from 1: for each number n, picked[n - 1]
// is set to the value of values[n - 1].
size_t ReadNumbersOrExit(const LaunchInfoTable& launch_info, const char* key, size_t most,
                         EnvironmentChanges* values, std::wstring** picked) {
  const auto entry = launch_info.find(key);
  if (entry == launch_info.end()) return 0;
  const std::wstring& text = entry->second;
  if (picked && text.empty()) return 0;
  // A count is a list of one number, which 0 is allowed to be.
  const wchar_t separator = picked ? L',' : L'\0';
  const size_t least = picked ? 1 : 0;
  for (const wchar_t* at = text.c_str();; ++at) {
    const wchar_t* const start = at;
    size_t number = 0;
    // Read no further than one digit past `most`, which bounds `number`.
    for (; *at >= L'0' && *at <= L'9' && number <= most; ++at) {
      number = number * 10 + (*at - L'0');
    }
    if (at == start || number > most || number < least ||
        (*at != L'\0' && *at != separator)) {
      ExitForInvalidValue(key, text);
    }
    if (picked) picked[number - 1] = &(*values)[number - 1].second;
    if (*at == L'\0') return number;
  }
}

// Appends the values of the keys PREFIX1 to PREFIXN to `*values`, N the
// value of the key `count_key`, PREFIX + "count" (0 when it is missing),
// each as a name and a value: with `variables` each must be "NAME=VALUE"
// with a name, else the value is the whole text (and the name not used).
void AppendNumberedValuesOrExit(const LaunchInfoTable& launch_info,
                                const char* count_key, bool variables,
                                EnvironmentChanges* values) {
  const size_t count =
      ReadNumbersOrExit(launch_info, count_key, kMaxNumberedValues, nullptr, nullptr);
  for (size_t number = 1; number <= count; ++number) {
    // The key, written from its last digit back.
    char buffer[32];
    char* const end = buffer + sizeof buffer - 1;
    *end = '\0';
    char* key = end;
    for (size_t rest = number; rest != 0; rest /= 10) *--key = static_cast<char>('0' + rest % 10);
    const size_t prefix_size = std::strlen(count_key) - (sizeof "count" - 1);
    key = static_cast<char*>(std::memcpy(key - prefix_size, count_key, prefix_size));
    const std::string_view name(key, static_cast<size_t>(end - key));
    const std::wstring& value = LaunchInfoValueOrExit(launch_info, name);
    // NAME ends before the "=" and VALUE starts after it; an argument has
    // no "=", and is the whole text of both (NAME is not used).
    size_t equals = std::wstring::npos;
    if (variables) {
      equals = value.find(L'=');
      // Refused: "=" first (no name, equals - 1 wraps round), or none at
      // all (npos - 1 is as large as ever).
      if (equals - 1 >= value.size()) ExitForInvalidValue(key, value);
    }
    values->push_back({value.substr(0, equals), value.substr(equals + 1)});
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
  AppendNumberedValuesOrExit(launch_info, "argument_count", false, &leading);
  AppendNumberedValuesOrExit(launch_info, "environment_count", true, &command.environment);
  // The program and those that are runfiles paths, all found in one pass
  // over the manifest; never the current directory's file or one along
  // "PATH": either could be a decoy of the same name.
  const size_t count = 1 + leading.size() + command.environment.size();
  const std::unique_ptr<std::wstring*[]> paths(new std::wstring*[count]());
  paths[0] = &command.executable;
  ReadNumbersOrExit(launch_info, "runfiles_arguments", leading.size(), &leading, &paths[1]);
  ReadNumbersOrExit(launch_info, "runfiles_environment", command.environment.size(),
                    &command.environment, &paths[1 + leading.size()]);
  FindEachInRunfilesOrExit(runfiles, paths.get(), count, NotInRunfiles::kExit);
  for (const auto& argument : leading) {
    AppendEscapedArguments(&argument.second, &argument.second + 1, &command.arguments);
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
