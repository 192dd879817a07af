// The process's current directory, set for the length of a scope and put
// back afterwards: it is process-wide state that other tests in the same
// program must find unchanged.
#ifndef KORVAT_TEST_HARNESS_CURRENT_DIRECTORY_H_
#define KORVAT_TEST_HARNESS_CURRENT_DIRECTORY_H_

#include <string>

namespace korvat::test {

class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::wstring& directory);
  ~ScopedCurrentDirectory();
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

 private:
  std::wstring previous_;
};

}  // namespace korvat::test

#endif  // KORVAT_TEST_HARNESS_CURRENT_DIRECTORY_H_
