// Changes variables of the test process's own environment (process-wide
// state) for one scope and puts the old values back when it ends.
#ifndef KORVAT_TEST_HARNESS_SCOPED_ENVIRONMENT_H_
#define KORVAT_TEST_HARNESS_SCOPED_ENVIRONMENT_H_

#include <map>
#include <optional>
#include <string>

namespace korvat::test {

// A value sets the variable, nullopt removes it.
using EnvironmentSettings = std::map<std::wstring, std::optional<std::wstring>>;

class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const EnvironmentSettings& changes);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  EnvironmentSettings saved_;
};

}  // namespace korvat::test

#endif  // KORVAT_TEST_HARNESS_SCOPED_ENVIRONMENT_H_
