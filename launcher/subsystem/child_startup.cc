// What both launchers' ChildStartup shares (see subsystem.h): the
// attribute list that names the child's job and the handles it inherits,
// and the clean-up of both.
#include <windows.h>

#include "launcher/subsystem/subsystem.h"

namespace korvat::launcher {

// Builds the list in attributes_ with one entry for a non-null job_ and one for the first
// handle_count elements of handles_. False means no list is attached, either because there is
// nothing to name or because a call failed; startup_ and flags_ are then untouched.
bool ChildStartup::NameAttributes(int handle_count) {
  const DWORD count = (job_ != nullptr) + (handle_count != 0);
  if (count == 0) return false;
  SIZE_T size = 0;
  // This sizing call is expected to fail; it only reports the bytes needed.
  InitializeProcThreadAttributeList(nullptr, count, 0, &size);
  attributes_.resize(size);
  auto* const list =
      reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(&attributes_[0]);
  if (!InitializeProcThreadAttributeList(list, count, 0, &size)) return false;
  // Set before the updates, so that the destructor deletes the list even when one fails.
  list_ready_ = true;
  if ((job_ != nullptr &&
       !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST,
                                  &job_, sizeof(job_), nullptr, nullptr)) ||
      (handle_count != 0 &&
       !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                  handles_, handle_count * sizeof(HANDLE),
                                  nullptr, nullptr))) {
    return false;
  }
  startup_.StartupInfo.cb = sizeof(startup_);
  startup_.lpAttributeList = list;
  flags_ |= EXTENDED_STARTUPINFO_PRESENT;
  return true;
}

ChildStartup::~ChildStartup() {
  // Unfilled elements are still null and skipped; job_ is not closed here.
  for (const HANDLE handle : handles_) {
    if (handle != nullptr) CloseHandle(handle);
  }
  if (list_ready_) {
    DeleteProcThreadAttributeList(
        reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(&attributes_[0]));
  }
}

}  // namespace korvat::launcher
