// Finding the interpreter of a Python or Bash target: the runfiles, then
// the file as named, then the bare name along "PATH".
#include "launcher/interpreter.h"

#include "launcher/files.h"
#include "launcher/trace.h"
#include "native/windows/text.h"
#include "util/path_windows.h"

namespace korvat::launcher {

bool ResolveInterpreterOrExit(const Runfiles& runfiles,
                              const wchar_t* bare_name,
                              std::wstring* interpreter) {
  if (FindInRunfilesOrExit(runfiles, interpreter)) return true;
  if (IsExistingFileOrExit(interpreter->c_str())) {
    if (!tessel_util::IsAbsoluteWindowsPath(*interpreter)) {
      Trace("from the current directory: ", *interpreter);
    }
    return true;
  }
  native::AssignText(interpreter, bare_name);
  Trace("bare name ", *interpreter);
  return false;
}

}  // namespace korvat::launcher
