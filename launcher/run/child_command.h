// What a kind of launcher hands to the runner: a plain value naming the
// program, its already escaped arguments, the variables to set in the
// launcher's environment (which the child inherits) and whether the child
// gets no console window. Building one starts nothing.
#ifndef KORVAT_LAUNCHER_RUN_CHILD_COMMAND_H_
#define KORVAT_LAUNCHER_RUN_CHILD_COMMAND_H_

#include <string>
#include <utility>
#include <vector>

namespace korvat::launcher {

// Set in order; a variable is never removed, only set (possibly empty).
using EnvironmentChanges = std::vector<std::pair<std::wstring, std::wstring>>;

struct ChildCommand {
  // A path, or a bare program name that is looked for along "PATH".
  std::wstring executable;
  // Each escaped as far as the kind wants it; joined with single blanks.
  std::vector<std::wstring> arguments;
  EnvironmentChanges environment;
  bool no_window = false;
};

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_RUN_CHILD_COMMAND_H_
