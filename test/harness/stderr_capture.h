// Captures what this process writes to standard error, as raw bytes, while
// an object lives: descriptor 2 points at a temporary file opened in text
// mode, like the standard error a program starts with.
#ifndef KORVAT_TEST_HARNESS_STDERR_CAPTURE_H_
#define KORVAT_TEST_HARNESS_STDERR_CAPTURE_H_

#include <string>

#include "test/harness/harness.h"

namespace korvat::test {

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Puts standard error back and returns the bytes written since the
  // capture began.
  std::string Finish();

 private:
  TempDir dir_;
  int saved_ = -1;
};

}  // namespace korvat::test

#endif  // KORVAT_TEST_HARNESS_STDERR_CAPTURE_H_
