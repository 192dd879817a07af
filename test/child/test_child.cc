// Stands in for the programs the launcher starts (the Python interpreter,
// bash, java and the jar tool) and reports what it was given.
//
// TEST_CHILD_RECORD     file to write the record to (UTF-16LE, fields
//                       "name" NUL "value" NUL): "command_line" (as
//                       GetCommandLineW gives it), "program" (its own
//                       file), "pid" (its process id, decimal), one "arg"
//                       per parsed argument, "cwd", "spawned_pid" (see
//                       TEST_CHILD_SPAWN), one "narrow_arg" per argument
//                       of GetCommandLineA split by the C runtime's
//                       rules, as java.exe reads it (widened back from
//                       the ANSI code page), and "env:NAME" for every NAME in
//                       TEST_CHILD_ENV (';'-separated), or "unset:NAME".
// TEST_CHILD_SPAWN      a command line to start before recording, as a
//                       detached process that inherits no handles and this
//                       environment less TEST_CHILD_SPAWN and
//                       TEST_CHILD_RECORD (TEST_CHILD_SLEEP_MS stays); its
//                       process id is recorded as "spawned_pid" (0 when
//                       none was started).
// TEST_CHILD_EXIT_CODE  exit code, decimal or 0x-hexadecimal, any 32 bits.
// TEST_CHILD_KEEP_MANIFEST  as a jar tool ("cvfm JAR MANIFEST"): copy the
//                       manifest there and create an empty JAR.
// TEST_CHILD_JAR_TOOL_RECORD  as a jar tool: the record goes here instead
//                       of TEST_CHILD_RECORD (which the JVM's run writes).
// TEST_CHILD_KEEP_CLASSPATH  as a JVM ("-classpath JAR ..." or "@FILE ..."):
//                       copy the classpath jar or the argument file there
//                       (it is deleted after the run).
// TEST_CHILD_SLEEP_MS   wait this long before exiting.
// TEST_CHILD_IGNORE_INTERRUPTS  when set, survive Ctrl+C and Ctrl+Break.
// TEST_CHILD_EVENT_EXIT_CODE  answer every console event (Ctrl+C, Ctrl+Break,
//                       close, log-off, shutdown) by exiting with this code
//                       300 ms later, as a program whose handlers take a
//                       while (a JVM's shutdown hooks).
// TEST_CHILD_STDOUT     text to write to standard output.
// TEST_CHILD_ECHO       when set, write the command line and the parsed
//                       arguments to standard output.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#ifdef __MINGW32__
int _dowildcard = 0;
#endif

namespace {

// GetCommandLineA split as the C runtime splits a narrow command line
// (java.exe's main takes its arguments so): the program's name up to a
// blank or within quotes; then blanks and tabs separate arguments outside
// quotes, 2n backslashes and a quote give n backslashes and open or close
// the quotes, 2n+1 give n and a literal quote, other backslashes stay.
// Under Wine the runtime's own narrow arguments are made from the UTF-16
// line, so the split is done here.
std::vector<std::string> SplitNarrowCommandLine(const char* line) {
  std::vector<std::string> args;
  std::string arg;
  if (*line == '"') {
    for (++line; *line != '\0' && *line != '"'; ++line) arg += *line;
    if (*line == '"') ++line;
  } else {
    for (; *line != '\0' && *line != ' ' && *line != '\t'; ++line) arg += *line;
  }
  args.push_back(arg);
  for (;;) {
    while (*line == ' ' || *line == '\t') ++line;
    if (*line == '\0') return args;
    arg.clear();
    bool quoted = false;
    for (; *line != '\0' && (quoted || (*line != ' ' && *line != '\t')); ++line) {
      size_t backslashes = 0;
      while (*line == '\\') {
        ++backslashes;
        ++line;
      }
      if (*line == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
        } else {
          quoted = !quoted;
        }
      } else {
        arg.append(backslashes, '\\');
        if (*line == '\0') break;
        if (!quoted && (*line == ' ' || *line == '\t')) break;
        arg += *line;
      }
    }
    args.push_back(arg);
  }
}

BOOL WINAPI IgnoreInterrupt(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// TEST_CHILD_EVENT_EXIT_CODE, read at start.
UINT event_exit_code = 0;

BOOL WINAPI ExitOnEvent(DWORD) {
  Sleep(300);
  ExitProcess(event_exit_code);
}

bool Lookup(const wchar_t* name, std::wstring* value) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return false;
  std::wstring buffer(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, &buffer[0], size);
  buffer.resize(length);
  *value = buffer;
  return true;
}

void AddField(std::wstring* record, const std::wstring& name,
              const std::wstring& value) {
  *record += name;
  *record += L'\0';
  *record += value;
  *record += L'\0';
}

// Starts `command_line` detached and returns its process id, or 0.
DWORD SpawnDetached(const std::wstring& command_line) {
  std::wstring record;
  const bool recording = Lookup(L"TEST_CHILD_RECORD", &record);
  SetEnvironmentVariableW(L"TEST_CHILD_RECORD", nullptr);
  SetEnvironmentVariableW(L"TEST_CHILD_SPAWN", nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  std::wstring buffer = command_line;
  DWORD pid = 0;
  if (CreateProcessW(nullptr, &buffer[0], nullptr, nullptr, FALSE,
                     DETACHED_PROCESS, nullptr, nullptr, &startup, &process)) {
    pid = process.dwProcessId;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  if (recording) SetEnvironmentVariableW(L"TEST_CHILD_RECORD", record.c_str());
  return pid;
}

void WriteRecord(const std::wstring& path, int argc, wchar_t** argv,
                 DWORD spawned_pid) {
  std::wstring record;
  AddField(&record, L"command_line", GetCommandLineW());
  wchar_t program[32768];
  const DWORD length = GetModuleFileNameW(nullptr, program, 32768);
  AddField(&record, L"program", std::wstring(program, length));
  AddField(&record, L"pid", std::to_wstring(GetCurrentProcessId()));
  for (int i = 0; i < argc; ++i) AddField(&record, L"arg", argv[i]);
  wchar_t cwd[32768];
  GetCurrentDirectoryW(32768, cwd);
  AddField(&record, L"cwd", cwd);
  for (const std::string& arg : SplitNarrowCommandLine(GetCommandLineA())) {
    std::wstring wide(arg.size(), L'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(
        CP_ACP, 0, arg.data(), static_cast<int>(arg.size()), &wide[0],
        static_cast<int>(arg.size()))));
    AddField(&record, L"narrow_arg", wide);
  }
  AddField(&record, L"spawned_pid", std::to_wstring(spawned_pid));
  std::wstring names;
  if (Lookup(L"TEST_CHILD_ENV", &names)) {
    size_t start = 0;
    while (start <= names.size()) {
      size_t end = names.find(L';', start);
      if (end == std::wstring::npos) end = names.size();
      const std::wstring name = names.substr(start, end - start);
      if (!name.empty()) {
        std::wstring value;
        if (Lookup(name.c_str(), &value)) {
          AddField(&record, L"env:" + name, value);
        } else {
          AddField(&record, L"unset:" + name, L"");
        }
      }
      start = end + 1;
    }
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ExitProcess(250);
  DWORD written = 0;
  WriteFile(file, record.data(), static_cast<DWORD>(record.size() * 2),
            &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring value;
  if (Lookup(L"TEST_CHILD_IGNORE_INTERRUPTS", &value)) {
    SetConsoleCtrlHandler(IgnoreInterrupt, TRUE);
  }
  if (Lookup(L"TEST_CHILD_EVENT_EXIT_CODE", &value)) {
    event_exit_code = static_cast<UINT>(std::wcstoul(value.c_str(), nullptr, 0));
    SetConsoleCtrlHandler(ExitOnEvent, TRUE);
  }
  DWORD spawned_pid = 0;
  if (Lookup(L"TEST_CHILD_SPAWN", &value)) spawned_pid = SpawnDetached(value);
  const bool jar_tool = argc >= 2 && std::wcscmp(argv[1], L"cvfm") == 0;
  if (jar_tool && Lookup(L"TEST_CHILD_JAR_TOOL_RECORD", &value)) {
    WriteRecord(value, argc, argv, spawned_pid);
  } else if (Lookup(L"TEST_CHILD_RECORD", &value)) {
    WriteRecord(value, argc, argv, spawned_pid);
  }
  if (Lookup(L"TEST_CHILD_KEEP_MANIFEST", &value) && argc >= 4 &&
      std::wcscmp(argv[1], L"cvfm") == 0) {
    CopyFileW(argv[3], value.c_str(), FALSE);
    HANDLE jar = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (jar != INVALID_HANDLE_VALUE) CloseHandle(jar);
  }
  if (Lookup(L"TEST_CHILD_KEEP_CLASSPATH", &value) && argc >= 3 &&
      std::wcscmp(argv[1], L"-classpath") == 0) {
    CopyFileW(argv[2], value.c_str(), FALSE);
  }
  if (Lookup(L"TEST_CHILD_KEEP_CLASSPATH", &value) && argc >= 2 &&
      argv[1][0] == L'@') {
    CopyFileW(argv[1] + 1, value.c_str(), FALSE);
  }
  if (Lookup(L"TEST_CHILD_ECHO", &value)) {
    std::wprintf(L"child command line: %ls\n", GetCommandLineW());
    for (int i = 1; i < argc; ++i) std::wprintf(L"child argv[%d]: %ls\n", i, argv[i]);
    std::fflush(stdout);
  }
  if (Lookup(L"TEST_CHILD_STDOUT", &value)) {
    std::fputws(value.c_str(), stdout);
    std::fflush(stdout);
  }
  if (Lookup(L"TEST_CHILD_SLEEP_MS", &value)) {
    Sleep(static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10)));
  }
  UINT exit_code = 0;
  if (Lookup(L"TEST_CHILD_EXIT_CODE", &value)) {
    exit_code = static_cast<UINT>(std::wcstoul(value.c_str(), nullptr, 0));
  }
  ExitProcess(exit_code);
}
