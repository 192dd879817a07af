// File-system operations of the utility library over wide paths: the
// process's current directory, directory enumeration and tree walks,
// recursive directory creation, and a directory test that follows
// junctions.
#ifndef TESSEL_UTIL_FILE_WINDOWS_H_
#define TESSEL_UTIL_FILE_WINDOWS_H_

#include <string>

namespace tessel_util {

// The current directory (process-wide state) with A to Z lowered; ends the
// process with exit code 36 when it cannot be read.
std::wstring LowercaseCurrentDirectoryW();

}  // namespace tessel_util

#endif  // TESSEL_UTIL_FILE_WINDOWS_H_
