#include "test/harness/harness.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "launcher/run/argument_escaping.h"

namespace korvat::test {
namespace {

// Two minutes, after which RunProgram ends the child by force.
constexpr DWORD kRunTimeoutMs = 120000;


// The environment block of this process with `changes` applied; names
// compare without case, as Windows compares them.
std::wstring EnvironmentBlock(
    const std::map<std::wstring, std::optional<std::wstring>>& changes) {
  // Keyed by the upper-cased name, with the spelling kept in the value, so a change to "Path"
  // replaces an inherited "PATH" instead of adding a second entry. The map's order also gives the
  // sorted block that Windows expects.
  std::map<std::wstring, std::pair<std::wstring, std::wstring>> vars;
  auto upper = [](std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(towupper(c));
    return s;
  };
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) {
    std::wstring entry = p;
    // The search starts at index 1 because Windows keeps per-drive directories in entries such as
    // "=C:=C:\work", where the name is "=C:" and its leading sign must not be taken for the
    // separator.
    const size_t equal = entry.find(L'=', 1);
    if (equal == std::wstring::npos) continue;
    const std::wstring name = entry.substr(0, equal);
    vars[upper(name)] = {name, entry.substr(equal + 1)};
  }
  FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : changes) {
    if (value) {
      vars[upper(name)] = {name, *value};
    } else {
      vars.erase(upper(name));
    }
  }
  std::wstring result;
  for (const auto& [key, pair] : vars) {
    result += pair.first + L"=" + pair.second;
    result += L'\0';
  }
  // Each entry already ends in a null, and this extra one ends the block. Without it
  // CreateProcessW would read on past the last variable.
  result += L'\0';
  return result;
}

Handle InheritableFile(const std::wstring& path, bool write) {
  // TRUE makes the handle inheritable, which a child needs to use it as a standard handle. Read
  // and write sharing lets others open the file while the child still writes to it.
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  return Handle(CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            write ? CREATE_ALWAYS : OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A command line given in the options is passed on untouched, so a test can send quoting that
// QuoteArgument would never produce; argv0 and args are then ignored.
std::wstring CommandLineFor(const std::wstring& program,
                           const RunOptions& options) {
  if (options.command_line) return *options.command_line;
  std::wstring command_line =
      QuoteArgument(options.argv0.empty() ? program : options.argv0);
  for (const auto& argument : options.args) {
    command_line += L" " + QuoteArgument(argument);
  }
  return command_line;
}

// Starts `program` with inheritable standard handles `in`, `out`, `err`.
bool StartWithHandles(const std::wstring& program, const RunOptions& options,
                      HANDLE in, HANDLE out, HANDLE err,
                      PROCESS_INFORMATION* process) {
  const std::wstring command_line = CommandLineFor(program, options);
  std::wstring environment = EnvironmentBlock(options.env);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  // CreateProcessW may write into its command line, so it gets a mutable, null-terminated copy and
  // not the const string.
  std::vector<wchar_t> buffer(command_line.begin(), command_line.end());
  buffer.push_back(L'\0');
  // Under parallel load Wine now and then refuses a start with
  // ERROR_INTERNAL_ERROR before the program has run at all (seen with
  // several large images started at once); such a start is tried again.
  for (int attempt = 0;; ++attempt) {
    if (CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, &environment[0],
                       options.cwd.empty() ? nullptr : options.cwd.c_str(),
                       &startup, process)) {
      return true;
    }
    const DWORD error = GetLastError();
    // Any other error fails at once. The refused start is tried at most five times, attempts 0 to
    // 4, with 50 ms between them.
    if (error != ERROR_INTERNAL_ERROR || attempt == 4) {
      ADD_FAILURE() << "cannot start " << Utf8(program) << ": error " << error;
      return false;
    }
    Sleep(50);
  }
}

}  // namespace

// Returns the directory without a trailing separator, which is why the callers below add their own
// backslash.
std::wstring ProgramDirectory() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring result(path, length);
  return result.substr(0, result.find_last_of(L"\\/"));
}

std::wstring LauncherExe() { return ProgramDirectory() + L"\\launcher.exe"; }
std::wstring LauncherwExe() { return ProgramDirectory() + L"\\launcherw.exe"; }
std::wstring LaunchInfoExe() {
  return ProgramDirectory() + L"\\launch_info.exe";
}
std::wstring TestChildExe() { return ProgramDirectory() + L"\\test_child.exe"; }

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  std::wstring base = temp;
  // GetTempPathW ends its result with a backslash; dropping it keeps the joined path from having
  // two.
  if (!base.empty() && base.back() == L'\\') base.pop_back();
  for (int attempt = 0;; ++attempt) {
    // The process id separates test programs running at once, the counter separates objects within
    // one program, and the tick count helps avoid a directory left by an earlier process with the
    // same id.
    path_ = base + L"\\korvat-" + std::to_wstring(GetCurrentProcessId()) +
            L"-" + std::to_wstring(GetTickCount()) + L"-" +
            std::to_wstring(counter++);
    // CreateDirectoryW fails when the name exists, so success proves that the directory is new.
    if (CreateDirectoryW(path_.c_str(), nullptr)) return;
    if (attempt > 100) {
      ADD_FAILURE() << "cannot make a temporary directory " << Utf8(path_);
      return;
    }
  }
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal here instead of throwing out of a destructor;
  // a file still held open does not fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(path_), ignored);
}

std::wstring TempDir::operator/(const std::wstring& relative) const {
  return path_ + L"\\" + relative;
}

ShareDir::ShareDir() {
  static std::atomic<int> counter{0};
  wchar_t prefix[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
  // Without a usable prefix both paths stay empty, which tells the test that there is no share and
  // the destructor that there is nothing to remove.
  if (length == 0 || length >= MAX_PATH) return;
  // Wine's drive Z: is the host's root.
  std::wstring shares = L"Z:" + std::wstring(prefix, length) +
                        L"\\dosdevices\\unc\\localhost";
  for (auto& c : shares) {
    if (c == L'/') c = L'\\';
  }
  const std::wstring name = L"korvat-" + std::to_wstring(GetCurrentProcessId()) +
                            L"-" + std::to_wstring(counter++);
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(shares + L"\\" + name),
                                      error);
  if (error) return;
  // Set only after the directory exists. Removal goes through local_, while tests use the share
  // name in path_.
  local_ = shares + L"\\" + name;
  path_ = L"\\\\localhost\\" + name;
}

ShareDir::~ShareDir() {
  if (local_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(local_), ignored);
}

std::wstring ShareDir::operator/(const std::wstring& relative) const {
  return path_ + L"\\" + relative;
}

void StampLauncher(const std::wstring& out,
                   const tools::LaunchInfoEntries& entries,
                   const std::wstring& base) {
  std::string block;
  std::string error;
  // A failed ASSERT returns from this function only, so no launcher is written from a bad block,
  // but the calling test carries on unless it checks for failure.
  ASSERT_TRUE(tools::EncodeLaunchInfo(entries, &block, &error)) << error;
  StampLauncherWithBlock(out, block, base);
}

void StampLauncherWithBlock(const std::wstring& out, const std::string& block,
                            const std::wstring& base) {
  std::string error;
  ASSERT_TRUE(tools::WriteStampedLauncher(base, out, block, &error)) << error;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  // CREATE_ALWAYS empties an existing file first, so the old contents never show behind shorter
  // new ones.
  Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(file.get(), INVALID_HANDLE_VALUE) << Utf8(path);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.get(), bytes.data(),
                        static_cast<DWORD>(bytes.size()), &written, nullptr));
}

std::set<std::wstring> NamesIn(const std::wstring& directory) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW((directory + L"\\*").c_str(), &data);
  // A directory that cannot be listed gives the same empty set as one without entries.
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.insert(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

std::string ReadFileBytes(const std::wstring& path) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // A file that cannot be opened reads as empty and raises no failure; ReadChildRecord relies on
  // this to tell that a child left no record.
  if (file.get() == INVALID_HANDLE_VALUE) return std::string();
  std::string bytes;
  char buffer[65536];
  DWORD read = 0;
  // At the end of the file ReadFile succeeds with zero bytes, so both conditions are needed to
  // stop.
  while (ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) &&
         read > 0) {
    bytes.append(buffer, read);
  }
  return bytes;
}

void MakeDirectory(const std::wstring& path) {
  std::error_code error;
  // Missing parents are made too, and a directory that already exists is not an error.
  std::filesystem::create_directories(std::filesystem::path(path), error);
  ASSERT_FALSE(error) << Utf8(path);
}

std::wstring QuoteArgument(const std::wstring& argument) {
  return launcher::EscapeCommandLineArgument(argument, launcher::Backslashes::kAsTheRuntimeReads);
}

RunResult RunProgram(const std::wstring& program, const RunOptions& options) {
  RunResult result;
  TempDir io;
  const std::wstring out_path = io / L"stdout";
  const std::wstring err_path = io / L"stderr";
  {
    // These handles live in an inner scope so that they are closed before the output is read and
    // before the TempDir removes the files.
    Handle out = InheritableFile(out_path, true);
    Handle err = InheritableFile(err_path, true);
    Handle in = InheritableFile(L"NUL", false);
    PROCESS_INFORMATION process{};
    if (!StartWithHandles(program, options, in.get(), out.get(), err.get(),
                          &process)) {
      // The failure is already reported; this code keeps the result from looking like a run that
      // ended with 0.
      result.exit_code = 0xFFFFFFFF;
      return result;
    }
    Handle process_handle(process.hProcess);
    Handle thread_handle(process.hThread);
    if (WaitForSingleObject(process.hProcess, kRunTimeoutMs) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 0xDEAD);
      // TerminateProcess only requests the end. Waiting again makes the exit code final, 0xDEAD if
      // the kill took effect, and lets the child's own file handles close.
      WaitForSingleObject(process.hProcess, INFINITE);
      ADD_FAILURE() << Utf8(program) << " did not end within the time limit";
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.exit_code = code;
  }
  result.out = ReadFileBytes(out_path);
  result.err = ReadFileBytes(err_path);
  return result;
}

Handle StartProgram(const std::wstring& program, const RunOptions& options) {
  Handle in = InheritableFile(L"NUL", false);
  Handle out = InheritableFile(L"NUL", true);
  PROCESS_INFORMATION process{};
  // Output and errors share one NUL handle. The child inherits its own copies, so these may close
  // when the function returns.
  if (!StartWithHandles(program, options, in.get(), out.get(), out.get(),
                        &process)) {
    return Handle();
  }
  CloseHandle(process.hThread);
  // Ownership passes to the caller, who can wait on the process or end it; closing the handle does
  // not stop the child.
  return Handle(process.hProcess);
}

ChildRecord ReadChildRecord(const std::wstring& path) {
  ChildRecord record;
  const std::string bytes = ReadFileBytes(path);
  if (bytes.empty()) return record;
  record.ran = true;
  std::wstring text(bytes.size() / 2, L'\0');
  memcpy(&text[0], bytes.data(), text.size() * 2);
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t name_end = text.find(L'\0', pos);
    const size_t value_end = text.find(L'\0', name_end + 1);
    if (name_end == std::wstring::npos || value_end == std::wstring::npos) break;
    const std::wstring name = text.substr(pos, name_end - pos);
    const std::wstring value = text.substr(name_end + 1, value_end - name_end - 1);
    pos = value_end + 1;
    if (name == L"command_line") {
      record.command_line = value;
    } else if (name == L"program") {
      record.program = value;
    } else if (name == L"pid") {
      record.pid = std::wcstoul(value.c_str(), nullptr, 10);
    } else if (name == L"spawned_pid") {
      record.spawned_pid = std::wcstoul(value.c_str(), nullptr, 10);
    } else if (name == L"narrow_arg") {
      record.narrow_args.push_back(value);
    } else if (name == L"arg") {
      record.args.push_back(value);
    } else if (name == L"cwd") {
      record.cwd = value;
    } else if (name.rfind(L"env:", 0) == 0) {
      record.env[name.substr(4)] = value;
    } else if (name.rfind(L"unset:", 0) == 0) {
      record.env[name.substr(6)] = std::nullopt;
    }
  }
  return record;
}

std::vector<std::string> LinesOf(const std::string& output) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find("\r\n", start);
    if (end == std::string::npos) end = output.size();
    lines.push_back(output.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  // The first call only measures. Passing the length explicitly keeps embedded nulls and adds no
  // terminator to the size.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                       static_cast<int>(text.size()), nullptr,
                                       0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      &out[0], size, nullptr, nullptr);
  return out;
}

std::string ClassPathOf(const std::string& jar) {
  std::string joined;
  // Works on the raw bytes, so the manifest must be stored uncompressed. A manifest line that
  // starts with a space continues the line before it: "Class-Path: a.j", CRLF, " ar b.jar", CRLF
  // gives "Class-Path: a.jar b.jar". The attribute name stays in the result, and a jar without one
  // gives an empty string.
  size_t start = jar.find("Class-Path:");
  while (start != std::string::npos && start < jar.size()) {
    const size_t end = jar.find("\r\n", start);
    if (end == std::string::npos) break;
    joined += jar.substr(start, end - start);
    start = end + 2;
    if (start >= jar.size() || jar[start] != ' ') break;
    ++start;
  }
  return joined;
}

}  // namespace korvat::test
