// Everything that the console launcher (launcher.exe) and its GUI twin
// (launcherw.exe) do differently. Each image links one of the two units
// behind this header, console.cc or gui.cc; every other unit is the same in
// both and asks here where they part.
#ifndef KORVAT_LAUNCHER_SUBSYSTEM_SUBSYSTEM_H_
#define KORVAT_LAUNCHER_SUBSYSTEM_SUBSYSTEM_H_

#include <windows.h>

#include <string>
#include <string_view>

#include "launcher/run/console_text.h"

namespace korvat::launcher {

// The application type that the entry point reports to the C runtime
// (__set_app_type), which must match the image's subsystem.
int RuntimeAppType();

// What CreateProcessW takes for a child besides its command line: the
// startup information, the creation flags and whether handles are
// inherited. A child of the console launcher shares its console, or gets
// none with `no_window`. A console child of the GUI twin gets no console
// window either, and is handed the launcher's standard handles instead: on
// Windows a child with a console of its own does not get the parent's
// standard handles otherwise.
class ChildStartup {
 public:
  explicit ChildStartup(bool no_window);
  ~ChildStartup();
  ChildStartup(const ChildStartup&) = delete;
  ChildStartup& operator=(const ChildStartup&) = delete;

  STARTUPINFOW* info() { return &startup_.StartupInfo; }
  DWORD flags() const { return flags_; }
  BOOL inherits_handles() const { return inherits_handles_; }

 private:
  static constexpr int kStandardHandles = 3;

  STARTUPINFOEXW startup_{};
  DWORD flags_ = 0;
  BOOL inherits_handles_ = FALSE;
  // The GUI twin's inheritable copies of the standard handles, which the
  // object owns and closes, and the attribute list that names them as the
  // only handles inherited.
  HANDLE handles_[kStandardHandles] = {};
  std::string attributes_;
  bool list_ready_ = false;
};

// Takes `text` meant for `stream`, whose handle is `handle`, when that
// handle cannot take text: the GUI twin shows it in a message box at the
// end of the process. False when the text is to be written as usual (the
// console launcher's text always is).
bool TakeTextWithoutStream(StandardStream stream, HANDLE handle,
                           std::wstring_view text);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_SUBSYSTEM_SUBSYSTEM_H_
