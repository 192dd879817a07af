// Stands in for the interpreter in the launch benchmark: exits at once with
// code 0, so that a launch costs what the launcher costs. With
// KORVAT_BENCH_PARENT_MEMORY set it first reads the peak working set of the
// process that started it (which is waiting for it) and exits with that
// figure in KiB instead.
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

namespace {

DWORD ParentProcessId() {
  const DWORD self = GetCurrentProcessId();
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  DWORD parent = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  CloseHandle(snapshot);
  return parent;
}

// 0 when the figure cannot be read.
DWORD ParentPeakWorkingSetKiB() {
  const DWORD parent_id = ParentProcessId();
  if (parent_id == 0) return 0;
  const HANDLE parent = OpenProcess(
      PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, parent_id);
  if (parent == nullptr) return 0;
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  const BOOL read = K32GetProcessMemoryInfo(parent, &counters, sizeof(counters));
  CloseHandle(parent);
  return read ? static_cast<DWORD>(counters.PeakWorkingSetSize / 1024) : 0;
}

}  // namespace

int wmain() {
  if (GetEnvironmentVariableW(L"KORVAT_BENCH_PARENT_MEMORY", nullptr, 0) == 0) {
    return 0;
  }
  return static_cast<int>(ParentPeakWorkingSetKiB());
}
