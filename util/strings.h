// Narrow/wide string conversion in the runtime library's default locale,
// where widening maps each byte to the wide character of the same value and
// narrowing refuses characters above 255. Input that cannot be converted
// ends the process with exit code 37.
#ifndef TESSEL_UTIL_STRINGS_H_
#define TESSEL_UTIL_STRINGS_H_

#include <string>

#include "util/process_exit.h"

namespace tessel_util {

std::wstring ToWideString(const std::string& narrow);
std::string ToNarrowStringOrExit(const std::wstring& wide);

}  // namespace tessel_util

#endif  // TESSEL_UTIL_STRINGS_H_
