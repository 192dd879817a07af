#include "launcher/launcher_error.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "launcher/console_text.h"
#include "util/last_error.h"

namespace korvat::launcher {
namespace {

void WriteReport(const wchar_t* format, va_list args) {
  std::wstring line = L"LAUNCHER ERROR: ";
  line += FormatWideMessage(format, args);
  line += L'\n';
  WriteWideText(stderr, line);
}

}  // namespace

void PrintLauncherError(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  WriteReport(format, args);
  va_end(args);
}

void ExitWithLauncherError(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  WriteReport(format, args);
  va_end(args);
  std::exit(kLauncherErrorExitCode);
}

std::string DescribeLastError() {
  const DWORD code = GetLastError();
  if (code == 0) return std::string();
  return tessel_util::ErrorCodeMessage(code);
}

}  // namespace korvat::launcher
