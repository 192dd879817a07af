/*
 * Holds the whole process in a given directory for one scope; a move that fails is reported as a
 * test failure.
 */
#include "test/harness/current_directory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "test/harness/harness.h"

namespace korvat::test {

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::wstring& directory) {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  previous_.resize(size);
  // This length leaves out the terminating null that size counted: for C:\tmp, 7 then 6.
  previous_.resize(GetCurrentDirectoryW(size, &previous_[0]));
  if (!SetCurrentDirectoryW(directory.c_str())) {
    ADD_FAILURE() << "cannot change to " << Utf8(directory);
  }
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
  if (!SetCurrentDirectoryW(previous_.c_str())) {
    ADD_FAILURE() << "cannot change back to " << Utf8(previous_);
  }
}

}  // namespace korvat::test
