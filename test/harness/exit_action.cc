#include "test/harness/exit_action.h"

#include <windows.h>

#include <cstdlib>

namespace korvat::test {
namespace {

// Names the action that this run of the test program was started for; read
// from the process environment during static initialisation.
constexpr wchar_t kActionVariable[] = L"KORVAT_TEST_EXIT_ACTION";

std::wstring RequestedAction() {
  wchar_t value[256];
  const DWORD length = GetEnvironmentVariableW(kActionVariable, value, 256);
  if (length == 0 || length >= 256) return std::wstring();
  return std::wstring(value, length);
}

std::wstring Widen(const char* ascii) {
  std::wstring wide;
  for (; *ascii != '\0'; ++ascii) wide += static_cast<wchar_t>(*ascii);
  return wide;
}

std::wstring TestProgram() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  return std::wstring(path, length);
}

}  // namespace

ExitAction::ExitAction(const char* name, void (*action)()) {
  if (RequestedAction() != Widen(name)) return;
  action();
  std::exit(0);
}

RunResult RunExitAction(const char* name) {
  RunOptions options;
  options.env[kActionVariable] = Widen(name);
  return RunProgram(TestProgram(), options);
}

}  // namespace korvat::test
