// Escapes one argument for a child's Windows command line, so that the
// child's C runtime (or CommandLineToArgvW) reads back exactly that
// argument. The caller joins the escaped arguments with blanks.
#ifndef KORVAT_LAUNCHER_RUN_ARGUMENT_ESCAPING_H_
#define KORVAT_LAUNCHER_RUN_ARGUMENT_ESCAPING_H_

#include <string>
#include <vector>

namespace korvat::launcher {

// How backslashes are escaped: as the C runtime reads them back, or all
// doubled, as a bash "-c" command string needs them.
enum class Backslashes { kAsTheRuntimeReads, kAllDoubled };

// With Backslashes::kAsTheRuntimeReads: quoted when empty or holding a blank, tab,
// line feed or vertical tab; a double quote gets one backslash, and a run of
// backslashes is doubled only where it stands before a double quote or the
// closing quote, since only there the runtime reads backslashes as escapes.
//
// With Backslashes::kAllDoubled (the form for a bash "-c" command string):
// every backslash is doubled, a double quote gets one backslash, and the
// text is quoted when it holds a blank.
std::wstring EscapeCommandLineArgument(const std::wstring& argument,
                                       Backslashes backslashes);

// EscapeCommandLineArgument of each of the arguments from `first` up to
// `last`, with Backslashes::kAsTheRuntimeReads, appended to `*escaped`.
void AppendEscapedArguments(const std::wstring* first, const std::wstring* last,
                            std::vector<std::wstring>* escaped);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_RUN_ARGUMENT_ESCAPING_H_
