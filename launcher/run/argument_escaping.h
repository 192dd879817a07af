// Escapes one argument for a child's Windows command line, so that the
// child's C runtime (or CommandLineToArgvW) reads back exactly that
// argument. The caller joins the escaped arguments with blanks.
#ifndef KORVAT_LAUNCHER_ARGUMENT_ESCAPING_H_
#define KORVAT_LAUNCHER_ARGUMENT_ESCAPING_H_

#include <string>

namespace korvat::launcher {

// With `double_backslashes` off: quoted when empty or holding a blank, tab,
// line feed or vertical tab; a double quote gets one backslash, and a run of
// backslashes is doubled only where it stands before a double quote or the
// closing quote, since only there the runtime reads backslashes as escapes.
//
// With `double_backslashes` on (the form for a bash "-c" command string):
// every backslash is doubled, a double quote gets one backslash, and the
// text is quoted when it holds a blank.
std::wstring EscapeCommandLineArgument(const std::wstring& argument,
                                       bool double_backslashes);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_ARGUMENT_ESCAPING_H_
