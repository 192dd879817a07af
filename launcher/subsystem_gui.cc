// The GUI twin's side of what the two launchers do differently (see
// subsystem.h): a GUI program, which opens no console window when it is
// started and has its console children start without one, and which shows
// the text that has no standard stream to go to in a message box.
#include "launcher/subsystem.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "launcher/path_helpers.h"

namespace korvat::launcher {
namespace {

// The text that is waiting for the box, in the order it was written, and
// whether any of it was meant for standard error. Null until there is some.
std::wstring* pending_text = nullptr;
bool pending_error = false;

using MessageBoxCall = int(WINAPI*)(HWND owner, LPCWSTR text, LPCWSTR title,
                                    UINT type);

// The last part of the running image's path, "tool.exe"; empty should the
// system not tell (the box is shown all the same: the process is ending).
std::wstring LauncherFileName() {
  // Room for the longest path there is.
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, &path[0],
                                          static_cast<DWORD>(path.size()));
  path.resize(length < path.size() ? length : 0);
  return ExtractBasename(path);
}

// Run by exit(), when the launcher has said all it will: one box for the
// whole text, so that a failure reported in two messages is one box to
// close; the process then ends with the exit code it was given. It is
// registered with the C runtime's own _onexit, as MinGW's atexit would
// register it (that atexit comes with the start-up code that the launcher
// replaces). user32 is loaded, from the system directory alone, by the
// runs that show a box: as an import of the image it would be mapped,
// with the DLLs it brings, into every launch.
int ShowPendingText() {
  std::wstring text = *pending_text;
  // No empty line at the foot of the box: the last line end (which may be
  // the CR LF that ends a system message) is not shown.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) {
    text.pop_back();
  }
  const HMODULE user32 =
      LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (user32 == nullptr) return 0;
  const auto message_box = reinterpret_cast<MessageBoxCall>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "MessageBoxW")));
  if (message_box != nullptr) {
    message_box(nullptr, text.c_str(), LauncherFileName().c_str(),
                MB_OK | (pending_error ? MB_ICONERROR : MB_ICONINFORMATION));
  }
  return 0;
}

}  // namespace

// _GUI_APP of the C runtime's start-up code.
int RuntimeAppType() { return 2; }

bool ChildConsolesHidden() { return true; }

void ShowWithoutStream(StandardStream stream, std::wstring_view text) {
  if (pending_text == nullptr) {
    pending_text = new std::wstring;
    _onexit(&ShowPendingText);
  }
  pending_text->append(text);
  if (stream == StandardStream::kError) pending_error = true;
}

}  // namespace korvat::launcher
