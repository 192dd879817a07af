// The GUI twin without a standard stream for its text: started with no
// standard handles (as from Explorer), or with one that names nothing, it
// shows the text that launcher.exe writes to standard error (or output) in
// one message box titled with its file name, and once the box is closed it
// exits with the code that launcher.exe exits with. Each test finds the box
// among the windows of the launcher's process, reads the box's text, closes
// it and waits for the launcher's end, each step with a time limit.
// Needs a display: run it through test/run_with_virtual_display.sh.
//
// The launchers run on a desktop of this program's own, which it makes
// and joins first. Under Wine, the program that a desktop's first window
// comes from starts the process that runs that desktop, which then has
// that program's display, or none: the default desktop of the build's
// Wine prefix is most often started by another test, without one.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "test/harness/target.h"

namespace korvat::test {
namespace {

constexpr DWORD kBoxWithinMs = 30000;
constexpr DWORD kExitWithinMs = 30000;
// The control that holds a message box's text.
constexpr int kMessageBoxTextId = 0xFFFF;

// What a parent hands the GUI twin as its standard handles.
enum class Handed {
  kNone,                  // no standard handle at all
  kErrorNamingNothing,    // standard error a value that is no handle
  kErrorOnly,             // a file as standard error, nothing else
};

struct BoxCase {
  const char* name;
  // Without binary_type, the copy has no launch info at all.
  tools::LaunchInfoEntries entries;
  std::vector<std::wstring> args;
  Handed handed;
  // Where launcher.exe writes the text that the box shows.
  bool from_standard_error;
  uint32_t exit_code;
  friend void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }
};

struct WindowSearch {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK MatchBox(HWND window, LPARAM search_address) {
  auto* search = reinterpret_cast<WindowSearch*>(search_address);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t window_class[16] = {};
  GetClassNameW(window, window_class, 16);
  // "#32770": the dialog class, which message boxes are made of.
  if (pid == search->pid && std::wstring(window_class) == L"#32770" &&
      IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

std::wstring WindowText(HWND window) {
  std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
  text.resize(GetWindowTextW(window, &text[0], static_cast<int>(text.size())));
  return text;
}

// The text as the box shows it: decoded, line ends as line feeds, none at
// the end.
std::wstring AsBoxText(const std::string& utf8) {
  std::string lines;
  for (const char c : utf8) {
    if (c != '\r') lines += c;
  }
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  std::wstring text(lines.size(), L'\0');
  text.resize(MultiByteToWideChar(CP_UTF8, 0, lines.data(),
                                  static_cast<int>(lines.size()), &text[0],
                                  static_cast<int>(text.size())));
  return text;
}

// "korvat-message-box-PID", for this program's launchers.
const std::wstring& DesktopName() {
  static const std::wstring name =
      L"korvat-message-box-" + std::to_wstring(GetCurrentProcessId());
  return name;
}

class GuiTwinMessageBox : public ::testing::TestWithParam<BoxCase> {
 protected:
  // Joins this thread, which has no window yet, to a desktop of its own.
  static void SetUpTestSuite() {
    const HDESK desktop = CreateDesktopW(DesktopName().c_str(), nullptr,
                                         nullptr, 0, GENERIC_ALL, nullptr);
    joined_desktop_ = desktop != nullptr && SetThreadDesktop(desktop);
  }

  void SetUp() override {
    ASSERT_TRUE(joined_desktop_) << "cannot make a desktop for the test";
    const BoxCase& c = GetParam();
    // The console launcher's text, from a copy stamped the same way.
    Stamp(LauncherExe());
    const RunResult console = target_.Run(c.args);
    ASSERT_EQ(console.exit_code, c.exit_code) << console.err << console.out;
    expected_ = AsBoxText(c.from_standard_error ? console.err : console.out);
    ASSERT_FALSE(expected_.empty());
    Stamp(LauncherwExe());
  }

  void TearDown() override {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.get(), 0xDEAD);
    }
  }

  void Stamp(const std::wstring& base) {
    const BoxCase& c = GetParam();
    if (c.entries.empty()) {
      ASSERT_TRUE(CopyFileW(base.c_str(), target_.launcher().c_str(), FALSE));
    } else {
      StampLauncher(target_.launcher(), c.entries, base);
    }
  }

  // Starts the GUI copy with the standard handles of `handed`.
  void Start() {
    const BoxCase& c = GetParam();
    std::wstring command_line = QuoteArgument(target_.launcher());
    for (const auto& argument : c.args) {
      command_line += L" " + QuoteArgument(argument);
    }
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    if (c.handed == Handed::kErrorNamingNothing) {
      startup.hStdError = reinterpret_cast<HANDLE>(0x7FF0);
    } else if (c.handed == Handed::kErrorOnly) {
      error_file_.reset(CreateFileW(error_path_.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_NE(error_file_.get(), INVALID_HANDLE_VALUE);
      startup.hStdError = error_file_.get();
    }
    // The environment of the console launcher's run.
    for (const wchar_t* name : {L"RUNFILES_MANIFEST_FILE", L"RUNFILES_DIR",
                                L"RUNFILES_MANIFEST_ONLY"}) {
      SetEnvironmentVariableW(name, nullptr);
    }
    std::wstring desktop = DesktopName();
    startup.lpDesktop = &desktop[0];
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(target_.launcher().c_str(), &command_line[0],
                               nullptr, nullptr, c.handed == Handed::kErrorOnly,
                               0, nullptr, nullptr, &startup, &process))
        << GetLastError();
    CloseHandle(process.hThread);
    process_.reset(process.hProcess);
    pid_ = process.dwProcessId;
  }

  // The launcher's message box, once it shows; null when none showed in
  // time or the launcher ended first.
  HWND AwaitBox() {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kBoxWithinMs) {
      WindowSearch search{pid_, nullptr};
      EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
      if (search.found != nullptr) return search.found;
      if (WaitForSingleObject(process_.get(), 50) == WAIT_OBJECT_0) break;
    }
    return nullptr;
  }

  DWORD ExitCode() {
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return code;
  }

  static bool joined_desktop_;
  const Target target_{"Python", {}};
  const std::wstring error_path_ = target_.dir() / L"stderr";
  std::wstring expected_;
  Handle process_;
  Handle error_file_;
  DWORD pid_ = 0;
};

bool GuiTwinMessageBox::joined_desktop_ = false;

TEST_P(GuiTwinMessageBox, ShowsTheTextAndExitsWithTheCodeWhenClosed) {
  const BoxCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());
  const HWND box = AwaitBox();
  ASSERT_NE(box, nullptr) << "no message box within " << kBoxWithinMs
                          << " ms; the launcher "
                          << (WaitForSingleObject(process_.get(), 0) ==
                                      WAIT_OBJECT_0
                                  ? "exited with " + std::to_string(ExitCode())
                                  : std::string("still runs"))
                          << " (without a display no box can show: run the "
                             "test through run_with_virtual_display.sh)";
  EXPECT_EQ(Utf8(WindowText(box)), "tool.exe");
  EXPECT_EQ(Utf8(WindowText(GetDlgItem(box, kMessageBoxTextId))),
            Utf8(expected_));
  // Running until the box is closed, and then no further box.
  EXPECT_EQ(WaitForSingleObject(process_.get(), 0), WAIT_TIMEOUT);
  PostMessageW(box, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(process_.get(), kExitWithinMs), WAIT_OBJECT_0)
      << "the launcher did not end within " << kExitWithinMs
      << " ms of closing its box";
  EXPECT_EQ(ExitCode(), c.exit_code);
  if (c.handed == Handed::kErrorOnly) {
    error_file_.reset();
    EXPECT_EQ(ReadFileBytes(error_path_), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuiTwinMessageBox,
    ::testing::Values(
        // Two reports, one box.
        BoxCase{"NoLaunchInfo", {}, {}, Handed::kNone, true, 1},
        // The code of the failed start, a path beyond ASCII in the text.
        BoxCase{"InterpreterNotFound",
                {{"binary_type", "Python"},
                 {"workspace_name", "ws"},
                 {"python_bin_path", "C:\\no\\such\\python.exe"}},
                {L"\u00e4\u20ac"},
                Handed::kNone,
                true,
                ERROR_FILE_NOT_FOUND},
        BoxCase{"StandardErrorNamesNothing",
                {{"binary_type", "Python"}, {"workspace_name", "ws"}},
                {},
                Handed::kErrorNamingNothing,
                true,
                1},
        // Printed text without a standard output, although standard error
        // is there (and stays empty).
        BoxCase{"PrintLauncherCommandWithoutStandardOutput",
                {{"binary_type", "Python"},
                 {"workspace_name", "ws"},
                 {"python_bin_path", "C:\\Python\\pythonw.exe"}},
                {L"--print_launcher_command", L"a b"},
                Handed::kErrorOnly,
                false,
                0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvat::test
