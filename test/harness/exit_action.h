// Code that ends the process (FATAL log entries, failed string conversions)
// is watched from outside: the test program is started again to perform one
// named action before any test runs, so that a test sees the exact bytes it
// writes and its full exit code.
#ifndef KORVAT_TEST_HARNESS_EXIT_ACTION_H_
#define KORVAT_TEST_HARNESS_EXIT_ACTION_H_

#include "test/harness/harness.h"

namespace korvat::test {

// Define one at namespace scope per action. When this run of the test
// program was started by RunExitAction(name), the constructor performs
// `action` and, should the action return, ends the process with exit code 0;
// otherwise it does nothing.
class ExitAction {
 public:
  ExitAction(const char* name, void (*action)());
};

// Runs the test program again for the action called `name`.
RunResult RunExitAction(const char* name);

}  // namespace korvat::test

#endif  // KORVAT_TEST_HARNESS_EXIT_ACTION_H_
