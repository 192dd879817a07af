// The least a launcher can cost, for the launch benchmark to compare with:
// starts the program named by its one argument, waits for it and exits with
// its exit code.
#include <windows.h>

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) return 2;
  STARTUPINFOW startup_info{};
  startup_info.cb = sizeof(startup_info);
  PROCESS_INFORMATION process_info{};
  if (!CreateProcessW(argv[1], nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup_info, &process_info)) {
    return static_cast<int>(GetLastError());
  }
  CloseHandle(process_info.hThread);
  WaitForSingleObject(process_info.hProcess, INFINITE);
  DWORD exit_code = 1;
  GetExitCodeProcess(process_info.hProcess, &exit_code);
  CloseHandle(process_info.hProcess);
  return static_cast<int>(exit_code);
}
