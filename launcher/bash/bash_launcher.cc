// The Bash kind: the script beside the launcher run by "bash -c", with
// bash's folder put first on "PATH" as an absolute path, or bash.exe found
// along "PATH" when the launch info names no existing file.
#include "launcher/bash/bash_launcher.h"

#include <utility>

#include "launcher/run/argument_escaping.h"
#include "launcher/run/environment.h"
#include "launcher/interpreter.h"
#include "launcher/paths.h"

namespace korvat::launcher {
namespace {

// `word` as one literal bash word: enclosed in single quotes, each `'`
// written as `'\''`.
std::wstring BashSingleQuote(const std::wstring& word) {
  std::wstring quoted = L"'";
  for (wchar_t c : word) {
    if (c == L'\'') {
      quoted += L"'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += L'\'';
  return quoted;
}

}  // namespace

ChildCommand BashCommandOrExit(const LaunchInfoTable& launch_info,
                               const Runfiles& runfiles,
                               const std::vector<std::wstring>& arguments) {
  ChildCommand command;
  command.executable = LaunchInfoValueOrExit(launch_info, "bash_bin_path");
  if (ResolveInterpreterOrExit(runfiles, L"bash.exe", &command.executable)) {
    // Absolute, so that a script that changes its directory still finds
    // the tools beside bash.
    std::wstring path = AbsoluteNormalPathOrExit(
        ExtractDirname(command.executable), "Couldn't convert ");
    path += L';';
    std::wstring old_path;
    LookupEnvironmentVariable(L"PATH", &old_path);
    path += old_path;
    command.environment.push_back({L"PATH", std::move(path)});
  }
  // bash evaluates its -c string: every word is single-quoted so that
  // `$(...)`, backquotes, `;`, `|`, redirections and globs in the user's
  // arguments stay literal text.
  std::wstring script = BashSingleQuote(StripExeExtension(arguments[0]));
  for (size_t i = 1; i < arguments.size(); ++i) {
    script += L' ';
    script += BashSingleQuote(arguments[i]);
  }
  std::wstring escaped =
      EscapeCommandLineArgument(script, Backslashes::kAllDoubled);
  // The command string is always one quoted argument, blank or not (the
  // escaping quotes it only for a blank).
  if (script.find(L' ') == std::wstring::npos) escaped = L'"' + escaped + L'"';
  // One word at a time, through the copying push_back that the program has
  // already: assigning a list, or moving in, would each bring a member of
  // their own.
  const std::wstring dash_c = L"-c";
  command.arguments.push_back(dash_c);
  command.arguments.push_back(escaped);
  return command;
}

uint32_t BashBinaryLauncher::LaunchTarget() {
  return RunChildProcessOrExit(BashCommandOrExit(launch_info(), runfiles(), Arguments()));
}

}  // namespace korvat::launcher
