#include "launcher/bash_launcher.h"

#include "launcher/argument_escaping.h"
#include "launcher/environment.h"
#include "launcher/path_helpers.h"

namespace korvat::launcher {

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

uint32_t BashBinaryLauncher::LaunchTarget() {
  std::wstring bash = LaunchInfoValue("bash_bin_path");
  if (IsExistingFile(bash.c_str())) {
    std::wstring path;
    LookupEnvironmentVariable(L"PATH", &path);
    AssignEnvironmentVariable(L"PATH", ExtractDirname(bash) + L";" + path);
  } else {
    bash = L"bash.exe";
  }
  // bash evaluates its -c string: every word is single-quoted so that
  // `$(...)`, backquotes, `;`, `|`, redirections and globs in the user's
  // arguments stay literal text.
  const std::vector<std::wstring>& arguments = Arguments();
  std::wstring command = BashSingleQuote(StripExeExtension(arguments[0]));
  for (size_t i = 1; i < arguments.size(); ++i) {
    command += L' ';
    command += BashSingleQuote(arguments[i]);
  }
  std::wstring escaped = EscapeCommandLineArgument(command, true);
  // The command string is always one quoted argument, blank or not (the
  // escaping quotes it only for a blank).
  if (command.find(L' ') == std::wstring::npos) escaped = L'"' + escaped + L'"';
  return RunChildProcess(bash, {L"-c", escaped}, false);
}

}  // namespace korvat::launcher
