// The Java kind's wrapper options in front of the program's arguments, and
// the splitting of flag and classpath texts.
#include "launcher/java/java_options.h"

#include <cwctype>
#include <limits>
#include <utility>

#include "launcher/run/environment.h"
#include "launcher/launcher_error.h"
#include "native/windows/text.h"

namespace korvat::launcher {
namespace {

constexpr char kWrapperScriptFlag[] = "--wrapper_script_flag=";


// The standard base-10 reading: leading white space, an optional sign, then
// the digits up to the first other character. False without a digit or
// outside the signed 32-bit range.
bool ReadDecimalInt32(const std::wstring& text, int32_t* number) {
  size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  const int64_t limit = negative
      ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
      : std::numeric_limits<int32_t>::max();
  int64_t magnitude = 0;
  const size_t first_digit = i;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - L'0');
    if (magnitude > limit) return false;
  }
  if (i == first_digit) return false;
  *number = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

// The pieces of SplitPieces, appended to `pieces`.
void AppendPieces(const std::wstring& text, wchar_t separator,
                  std::vector<std::wstring>* pieces) {
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::wstring::npos;
       start = end + 1) {
    pieces->push_back(text.substr(start, end - start));
  }
  if (start < text.size()) pieces->push_back(text.substr(start));
}

}  // namespace

bool MatchOptionPrefix(const std::wstring& argument, std::string_view prefix,
                       std::wstring* value) {
  if (!native::StartsWithWidenedBytes(argument, prefix)) return false;
  size_t start = prefix.size();
  size_t end = argument.size();
  if (end - start >= 2 && argument[start] == L'"' && argument[end - 1] == L'"') {
    ++start;
    --end;
  }
  native::AssignText(value, std::wstring_view(argument).substr(start, end - start));
  return true;
}

bool ApplyWrapperOptionOrExit(const std::wstring& option,
                              JavaWrapperOptions* options) {
  // The options whose value is taken as it is.
  static constexpr struct {
    std::string_view prefix;
    std::wstring JavaWrapperOptions::*text;
  } kTextOptions[] = {
      {"--debug=", &JavaWrapperOptions::jvm_debug_port},
      {"--main_advice=", &JavaWrapperOptions::main_advice},
      {"--main_advice_classpath=", &JavaWrapperOptions::main_advice_classpath},
      {"--java_version=", &JavaWrapperOptions::java_version},
  };
  std::wstring value;
  for (const auto& text_option : kTextOptions) {
    if (MatchOptionPrefix(option, text_option.prefix, &value)) {
      options->*text_option.text = std::move(value);
      return true;
    }
  }
  if (native::EqualsWidenedBytes(option, "--debug")) {
    if (!LookupEnvironmentVariable(L"DEFAULT_JVM_DEBUG_PORT",
                                   &options->jvm_debug_port)) {
      native::AssignText(&options->jvm_debug_port, L"5005");
    }
  } else if (MatchOptionPrefix(option, "--jvm_flag=", &value)) {
    options->wrapper_jvm_flags.push_back(std::move(value));
  } else if (MatchOptionPrefix(option, "--jvm_flags=", &value)) {
    AppendPieces(value, L' ', &options->wrapper_jvm_flags);
  } else if (native::EqualsWidenedBytes(option, "--singlejar")) {
    options->singlejar = true;
  } else if (native::EqualsWidenedBytes(option, "--print_javabin")) {
    options->print_javabin = true;
  } else if (MatchOptionPrefix(option, "--classpath_limit=", &value)) {
    // Refused before anything is launched or created: a limit that is no
    // number would otherwise pick the classpath's route at random.
    if (!ReadDecimalInt32(value, &options->classpath_limit)) {
      ExitWithLauncherError("invalid classpath limit '", value,
                            "': expected a decimal number from -2147483648"
                            " to 2147483647");
    }
  } else {
    return false;
  }
  return true;
}

std::vector<std::wstring> CollectProgramArgumentsOrExit(
    const std::vector<std::wstring>& arguments, JavaWrapperOptions* options) {
  std::vector<std::wstring> program_arguments;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    std::wstring value;
    if (MatchOptionPrefix(argument, kWrapperScriptFlag, &value)) {
      if (!ApplyWrapperOptionOrExit(value, options)) {
        ExitWithLauncherError("invalid wrapper argument '", argument, "'");
      }
    } else if (!program_arguments.empty() ||
               !ApplyWrapperOptionOrExit(argument, options)) {
      // A copy moved in: the vectors of texts grow through moves alone,
      // which share one growth routine.
      program_arguments.push_back(std::wstring(argument));
    }
  }
  return program_arguments;
}

std::vector<std::wstring> SplitPieces(const std::wstring& text,
                                      wchar_t separator) {
  std::vector<std::wstring> pieces;
  AppendPieces(text, separator, &pieces);
  return pieces;
}


}  // namespace korvat::launcher
