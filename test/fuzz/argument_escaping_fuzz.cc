// Fuzz target: the escaping of child arguments. A command line of the
// escaped arguments, split again by the C runtime's rule and by
// CommandLineToArgvW's, gives back exactly the arguments; the command
// string that the Bash kind builds in the doubled-backslash form stays one
// argument under both rules.
//
// Input: the arguments, separated by NUL bytes (see UnitsOfBytes); a
// command line cannot carry a NUL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/run/argument_escaping.h"
#include "test/fuzz/fuzz_support.h"

namespace korvat::fuzz {
namespace {

using launcher::Backslashes;
using launcher::EscapeCommandLineArgument;

enum class Rule { kRuntime, kCommandLineToArgvW };

// A command line split into arguments, by the rules that Microsoft
// documents for the C runtime's startup code ("Parsing C++ command-line
// arguments") and for CommandLineToArgvW: arguments end at a blank or a tab
// outside double quotes; 2n backslashes and a double quote give n
// backslashes and the quote opens or closes quoting, 2n+1 backslashes and a
// double quote give n backslashes and a literal quote; other backslashes
// are literal. The program name, first, has no escapes: the runtime takes
// double quotes anywhere in it as quoting, CommandLineToArgvW only a first
// one, up to the next.
//
// Neither document settles two double quotes inside quotes, which runtimes
// have read as a literal quote with quoting going on, or ending. Each rule
// here takes one of the two readings; the escaping never writes such a
// pair (the target checks), so that no result depends on it.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line, Rule rule) {
  const auto is_blank = [&](size_t i) { return line[i] == L' ' || line[i] == L'\t'; };
  std::vector<std::wstring> arguments;
  size_t i = 0;
  std::wstring program;
  if (rule == Rule::kCommandLineToArgvW && i < line.size() && line[i] == L'"') {
    for (++i; i < line.size() && line[i] != L'"'; ++i) program += line[i];
    if (i < line.size()) ++i;
  } else {
    bool quoted = false;
    for (; i < line.size() && (quoted || !is_blank(i)); ++i) {
      if (line[i] == L'"') {
        quoted = !quoted;
      } else {
        program += line[i];
      }
    }
  }
  arguments.push_back(program);
  while (true) {
    while (i < line.size() && is_blank(i)) ++i;
    if (i == line.size()) break;
    std::wstring argument;
    bool quoted = false;
    while (i < line.size() && (quoted || !is_blank(i))) {
      size_t backslashes = 0;
      while (i < line.size() && line[i] == L'\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == L'"') {
        argument.append(backslashes / 2, L'\\');
        if (backslashes % 2 == 1) {
          argument += L'"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
          argument += L'"';
          ++i;
          quoted = rule == Rule::kRuntime;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        argument.append(backslashes, L'\\');
        if (i < line.size() && (quoted || !is_blank(i))) argument += line[i++];
      }
    }
    arguments.push_back(argument);
  }
  return arguments;
}

std::string ShownList(const std::vector<std::wstring>& list) {
  std::string text = "[";
  for (const std::wstring& item : list) text += Shown(item) + " ";
  return text + "]";
}

// An escaped text never holds two quoting double quotes in a row (a double
// quote after an even run of backslashes quotes), but as a whole empty
// argument.
void ExpectNoQuotePairs(const std::wstring& escaped) {
  if (escaped == L"\"\"") return;
  size_t backslashes = 0;
  size_t last_quoting = std::wstring::npos;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == L'"' && backslashes % 2 == 0) {
      FUZZ_EXPECT(last_quoting == std::wstring::npos || last_quoting + 1 != i, Shown(escaped));
      last_quoting = i;
    }
    backslashes = escaped[i] == L'\\' ? backslashes + 1 : 0;
  }
}

}  // namespace
}  // namespace korvat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvat::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::wstring> arguments;
  for (const std::string_view piece : SplitAt(input, '\0')) {
    arguments.push_back(UnitsOfBytes(piece));
  }
  // As the runner joins them: the program in quotes, then each argument
  // after one blank.
  const std::wstring program = L"C:\\Program Files\\Java\\bin\\java.exe";
  std::wstring line = L"\"" + program + L"\"";
  for (const std::wstring& argument : arguments) {
    const std::wstring escaped =
        EscapeCommandLineArgument(argument, Backslashes::kAsTheRuntimeReads);
    ExpectNoQuotePairs(escaped);
    line += L" " + escaped;
  }
  std::vector<std::wstring> expected = arguments;
  expected.insert(expected.begin(), program);
  for (const Rule rule : {Rule::kRuntime, Rule::kCommandLineToArgvW}) {
    const std::vector<std::wstring> split = SplitCommandLine(line, rule);
    FUZZ_EXPECT(split == expected, Shown(line) << " reads " << ShownList(split));
  }

  // The Bash kind's command string: the doubled form of the whole script,
  // always in quotes.
  const std::wstring& script = arguments.front();
  std::wstring escaped = EscapeCommandLineArgument(script, Backslashes::kAllDoubled);
  if (script.find(L' ') == std::wstring::npos) escaped = L"\"" + escaped + L"\"";
  ExpectNoQuotePairs(escaped.substr(1, escaped.size() - 2));
  for (const Rule rule : {Rule::kRuntime, Rule::kCommandLineToArgvW}) {
    const std::vector<std::wstring> split = SplitCommandLine(L"\"bash.exe\" -c " + escaped, rule);
    FUZZ_EXPECT(split.size() == 3, Shown(escaped) << " reads " << ShownList(split));
  }
  return 0;
}
