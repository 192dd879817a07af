// The GUI twin's side of what the two launchers do differently (see
// subsystem.h): a GUI program, which opens no console window when it is
// started and has its console children start without one, and which shows
// the text that has no standard stream to go to in a message box.
#include "launcher/subsystem/subsystem.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "launcher/files.h"
#include "launcher/paths.h"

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
  std::wstring path;
  OwnImagePath(&path);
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
  std::wstring& text = *pending_text;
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

// The handles handed to a console child with a console of its own: its
// standard handles are its console's buffers unless STARTF_USESTDHANDLES
// names others, which must then be inheritable and inherited ("STARTUPINFOW
// structure", Microsoft's Win32 reference). Inheritance is narrowed to
// these handles alone (PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
// "UpdateProcThreadAttribute", same reference), so that no other
// inheritable handle of the launcher reaches the child, as none reaches the
// children of the console launcher. Without handles to hand, or when they
// cannot be handed, the child starts without them.
ChildStartup::ChildStartup(bool no_window) : flags_(CREATE_NO_WINDOW) {
  STARTUPINFOW& info = startup_.StartupInfo;
  info.cb = sizeof(info);
  // The jar tool, started without a window anyway, starts as from the
  // console launcher.
  if (no_window) return;
  const DWORD names[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE* const slots[] = {&info.hStdInput, &info.hStdOutput, &info.hStdError};
  int count = 0;
  for (int i = 0; i < kStandardHandles; ++i) {
    const HANDLE own = GetStdHandle(names[i]);
    HANDLE copy = nullptr;
    // INVALID_HANDLE_VALUE would name the launcher's own process.
    if (own == nullptr || own == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy,
                         0, TRUE, DUPLICATE_SAME_ACCESS)) {
      continue;
    }
    handles_[count++] = copy;
    *slots[i] = copy;
  }
  if (count == 0) return;
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  attributes_.resize(size);
  auto* const list =
      reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(&attributes_[0]);
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
  list_ready_ = true;
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                 handles_, count * sizeof(HANDLE), nullptr,
                                 nullptr)) {
    return;
  }
  info.cb = sizeof(startup_);
  info.dwFlags |= STARTF_USESTDHANDLES;
  startup_.lpAttributeList = list;
  flags_ |= EXTENDED_STARTUPINFO_PRESENT;
  inherits_handles_ = TRUE;
}

ChildStartup::~ChildStartup() {
  for (const HANDLE handle : handles_) {
    if (handle != nullptr) CloseHandle(handle);
  }
  if (list_ready_) {
    DeleteProcThreadAttributeList(
        reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(&attributes_[0]));
  }
}

bool TakeTextWithoutStream(StandardStream stream, HANDLE handle,
                           std::wstring_view text) {
  if (IsUsableStreamHandle(handle)) return false;
  if (pending_text == nullptr) {
    pending_text = new std::wstring;
    _onexit(&ShowPendingText);
  }
  pending_text->append(text);
  if (stream == StandardStream::kError) pending_error = true;
  return true;
}

}  // namespace korvat::launcher
