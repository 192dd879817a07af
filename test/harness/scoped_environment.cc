/*
 * Saves each named variable before changing it and restores it on destruction, so nested scopes
 * must end in reverse order.
 */
#include "test/harness/scoped_environment.h"

#include <windows.h>

namespace korvat::test {
namespace {

std::optional<std::wstring> CurrentValue(const std::wstring& name) {
  const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  // The first call counts the terminating null and the second does not: for "abc", 4 and then 3,
  // which trims the value.
  value.resize(GetEnvironmentVariableW(name.c_str(), &value[0], size));
  return value;
}

void Apply(const std::wstring& name, const std::optional<std::wstring>& value) {
  SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(const EnvironmentSettings& changes) {
  for (const auto& [name, value] : changes) {
    saved_.emplace(name, CurrentValue(name));
    Apply(name, value);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  for (const auto& [name, value] : saved_) Apply(name, value);
}

}  // namespace korvat::test
