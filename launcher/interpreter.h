// The interpreter that a Python or Bash target's launch info names: a
// relative value is looked for in the runfiles first, so that the
// interpreter that runs does not depend on the current directory.
#ifndef KORVAT_LAUNCHER_INTERPRETER_H_
#define KORVAT_LAUNCHER_INTERPRETER_H_

#include <string>

#include "launcher/runfiles/runfiles.h"

namespace korvat::launcher {

// Replaces the launch-info value in `*interpreter` with the file to run:
// for a relative value, the first runfile it names (FindInRunfilesOrExit);
// else the value itself when it names an existing file (a relative one
// from the current directory); else `bare_name`, which the system looks
// for along "PATH" when the child starts. True when a file was found.
// Ends the process when the value cannot be made absolute.
bool ResolveInterpreterOrExit(const Runfiles& runfiles,
                              const wchar_t* bare_name,
                              std::wstring* interpreter);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_INTERPRETER_H_
