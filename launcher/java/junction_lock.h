// Overlapping runs of one launcher file share its junction base directory.
// Each run that builds a classpath jar holds a shared lock on a lock file
// beside that directory for the rest of its life; the directory's junctions
// (and left-over jars) are cleaned only by a run that can take the lock
// exclusively without waiting, so never while another live run uses them.
// A run that died released its lock with its process, so a later run still
// cleans up after it.
#ifndef KORVAT_LAUNCHER_JAVA_JUNCTION_LOCK_H_
#define KORVAT_LAUNCHER_JAVA_JUNCTION_LOCK_H_

#include <string>

#include "util/scoped_handle.h"

namespace korvat::launcher {

class JunctionLock {
 public:
  // The lock file at `path`, opened (created) by the first lock; a run that
  // never locks leaves it alone. When it cannot be opened the run goes on
  // unlocked: it never cleans, and fails for nobody.
  explicit JunctionLock(std::wstring path);
  JunctionLock(const JunctionLock&) = delete;
  JunctionLock& operator=(const JunctionLock&) = delete;

  // Opens the lock file, and takes the lock exclusively if that is possible
  // now, else waits for it shared. True when it is held exclusively. A wait
  // of more than a few seconds ends the process with a launcher error
  // naming the lock file.
  bool ExclusiveNowOrSharedOrExit();
  // From exclusive to shared (waiting while another run cleans, as above).
  void ShareOrExit();
  // Gives up a shared lock and takes it exclusively if that is possible
  // now; true when it is held exclusively. False leaves it given up.
  bool ExclusiveNowFromShared();
  // Closes the lock file, deleting it first when the lock is held
  // exclusively (the last run out).
  enum class LockFile { kKeep, kDelete };
  void Close(LockFile lock_file);

 private:
  // Locks with LockFileEx `flags`; true when it is held.
  bool Lock(DWORD flags);
  // Waits for the lock shared, within the limit.
  void SharedOrExit();
  void Unlock();

  std::wstring path_;
  tessel_util::ScopedHandle file_;
};

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_JAVA_JUNCTION_LOCK_H_
