/*
 * Redirects descriptor 2 to a file and keeps a duplicate of the old one, which Finish, also run by
 * the destructor, puts back before reading the file.
 */
#include "test/harness/stderr_capture.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace korvat::test {
namespace {

constexpr int kStderr = 2;

}  // namespace

StderrCapture::StderrCapture() {
  // Text buffered earlier must go to the old target, not into the capture.
  std::fflush(stderr);
  const int file = _wopen((dir_ / L"stderr").c_str(),
                          _O_CREAT | _O_TRUNC | _O_WRONLY | _O_TEXT,
                          _S_IREAD | _S_IWRITE);
  if (file == -1) {
    ADD_FAILURE() << "cannot create the file that captures standard error";
    return;
  }
  saved_ = _dup(kStderr);
  _dup2(file, kStderr);
  _close(file);
}

StderrCapture::~StderrCapture() { Finish(); }

std::string StderrCapture::Finish() {
  // Covers a failed open and a second call; both yield an empty string.
  if (saved_ == -1) return std::string();
  std::fflush(stderr);
  _dup2(saved_, kStderr);
  _close(saved_);
  saved_ = -1;
  return ReadFileBytes(dir_ / L"stderr");
}

}  // namespace korvat::test
