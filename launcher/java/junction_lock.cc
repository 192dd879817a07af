// The lock file that overlapping runs of one launcher share: shared while a
// run lives, exclusive for the clean-up, with a bounded wait.
#include "launcher/java/junction_lock.h"

#include <windows.h>

#include <utility>

#include "launcher/files.h"
#include "launcher/launcher_error.h"

namespace korvat::launcher {
namespace {

// Opens that race with the last run deleting the file are retried: between
// its DeleteFileW and its CloseHandle the name refuses new opens.
constexpr int kOpenAttempts = 200;
constexpr DWORD kOpenRetryMilliseconds = 5;

// The two ways a run locks: exclusively if that is possible now, or shared,
// waiting while another run cleans. A clean-up takes milliseconds, so a
// lock held longer is held by something else (a hung run, another
// program): the wait has a limit, and is done by polling, since a blocking
// LockFileEx has none.
constexpr DWORD kExclusiveNow = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
constexpr DWORD kSharedNow = LOCKFILE_FAIL_IMMEDIATELY;
// Five seconds of polls.
constexpr int kSharedPolls = 500;
constexpr DWORD kSharedPollMilliseconds = 10;

// Opens the lock file, creating it; null when it cannot be had.
tessel_util::ScopedHandle OpenOrCreateLockFile(const std::wstring& path) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    tessel_util::ScopedHandle file = OpenSharedFile(path, OPEN_ALWAYS);
    if (file) return file;
    if (GetLastError() != ERROR_ACCESS_DENIED) break;
    Sleep(kOpenRetryMilliseconds);
  }
  return nullptr;
}

}  // namespace

JunctionLock::JunctionLock(std::wstring path) : path_(std::move(path)) {}

bool JunctionLock::Lock(DWORD flags) {
  for (int attempt = 0; attempt < kOpenAttempts && file_; ++attempt) {
    if (!LockFirstByte(file_.get(), flags)) return false;
    // The file that the name shows must be the one locked: a lock taken on
    // a file that its last user has just deleted would protect nothing, so
    // the lock is taken again on the file the name now shows.
    const tessel_util::ScopedHandle current = OpenSharedFile(path_, OPEN_EXISTING);
    if (current && HandlesNameTheSameFile(file_.get(), current.get())) {
      return true;
    }
    Unlock();
    file_ = OpenOrCreateLockFile(path_);
  }
  return false;
}

void JunctionLock::Unlock() { UnlockFirstByte(file_.get()); }

void JunctionLock::SharedOrExit() {
  if (!file_) return;
  for (int polls = 0; !Lock(kSharedNow); ++polls) {
    // A lock file that could not be opened again leaves the run unlocked.
    if (!file_) return;
    if (polls == kSharedPolls) {
      ExitWithLauncherError("CreateClasspathJar failed: the lock file ", path_,
                            " has been held by another process for 5 seconds");
    }
    Sleep(kSharedPollMilliseconds);
  }
}

bool JunctionLock::ExclusiveNowOrSharedOrExit() {
  file_ = OpenOrCreateLockFile(path_);
  if (Lock(kExclusiveNow)) return true;
  SharedOrExit();
  return false;
}

void JunctionLock::ShareOrExit() {
  if (!file_) return;
  Unlock();
  SharedOrExit();
}

bool JunctionLock::ExclusiveNowFromShared() {
  if (!file_) return false;
  Unlock();
  return Lock(kExclusiveNow);
}

void JunctionLock::Close(LockFile lock_file) {
  if (lock_file == LockFile::kDelete && file_) DeleteOwnFile(path_);
  file_.reset();
}

}  // namespace korvat::launcher
