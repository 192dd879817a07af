// Reads and sets variables of the launcher's environment, which is
// process-wide and inherited by every child the launcher starts. A variable
// set to the empty text counts as unset.
#ifndef KORVAT_LAUNCHER_RUN_ENVIRONMENT_H_
#define KORVAT_LAUNCHER_RUN_ENVIRONMENT_H_

#include <string>

namespace korvat::launcher {

// True and `*value` set when the variable has a non-empty value; false and
// `*value` untouched when it is unset, empty or cannot be read.
bool LookupEnvironmentVariable(const wchar_t* name, std::wstring* value);
inline bool LookupEnvironmentVariable(const std::wstring& name,
                                      std::wstring* value) {
  return LookupEnvironmentVariable(name.c_str(), value);
}

// Sets the variable to `value`, also when that is empty (it is never
// removed). True when the system accepted it.
bool AssignEnvironmentVariable(const std::wstring& name,
                               const std::wstring& value);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_RUN_ENVIRONMENT_H_
