// Escaping one argument so that the child's C runtime reads it back
// unchanged, in either backslash form.
#include "launcher/run/argument_escaping.h"

namespace korvat::launcher {
namespace {

bool NeedsQuotes(const std::wstring& argument) {
  // The runtime splits arguments at blanks and tabs; line feeds and
  // vertical tabs are quoted too, as other parsers split there.
  return argument.empty() ||
         argument.find_first_of(L" \t\n\v") != std::wstring::npos;
}

// The C runtime's rule: 2n backslashes before a double quote give n
// backslashes and the quote delimits; 2n+1 give n backslashes and a literal
// quote. Backslashes anywhere else are literal.
std::wstring EscapeForRuntime(const std::wstring& argument) {
  const bool quoted = NeedsQuotes(argument);
  std::wstring result;
  result.reserve(argument.size() + 2);
  if (quoted) result += L'"';
  size_t backslashes = 0;
  for (wchar_t unit : argument) {
    if (unit == L'\\') {
      ++backslashes;
      continue;
    }
    if (unit == L'"') {
      result.append(backslashes * 2 + 1, L'\\');
    } else {
      result.append(backslashes, L'\\');
    }
    backslashes = 0;
    result += unit;
  }
  if (quoted) {
    result.append(backslashes * 2, L'\\');
    result += L'"';
  } else {
    result.append(backslashes, L'\\');
  }
  return result;
}

std::wstring EscapeWithDoubledBackslashes(const std::wstring& argument) {
  const bool quoted = argument.find(L' ') != std::wstring::npos;
  std::wstring result;
  result.reserve(argument.size() + 2);
  if (quoted) result += L'"';
  for (wchar_t unit : argument) {
    if (unit == L'"') {
      result += L"\\\"";
    } else if (unit == L'\\') {
      result += L"\\\\";
    } else {
      result += unit;
    }
  }
  if (quoted) result += L'"';
  return result;
}

}  // namespace

std::wstring EscapeCommandLineArgument(const std::wstring& argument,
                                       Backslashes backslashes) {
  return backslashes == Backslashes::kAllDoubled
             ? EscapeWithDoubledBackslashes(argument)
                            : EscapeForRuntime(argument);
}

void AppendEscapedArguments(const std::wstring* first, const std::wstring* last,
                            std::vector<std::wstring>* escaped) {
  for (; first != last; ++first) {
    escaped->push_back(EscapeCommandLineArgument(*first, Backslashes::kAsTheRuntimeReads));
  }
}

}  // namespace korvat::launcher
