// The text of a Windows error code, as the system's message tables give it
// in the user's default language.
#ifndef TESSEL_UTIL_LAST_ERROR_H_
#define TESSEL_UTIL_LAST_ERROR_H_

#include <cstdint>
#include <string>

namespace tessel_util {

// "(error: " + code in decimal + "): " + the system's text as returned
// (normally ending in CR LF), kept wide so that text in any language stays
// as the system wrote it.
std::wstring ErrorCodeMessage(uint32_t code);

// ErrorCodeMessage of the calling thread's last error in UTF-8, as the
// launcher's other output reaches a file or pipe, or "success" for 0.
std::string LastErrorMessage();

}  // namespace tessel_util

#endif  // TESSEL_UTIL_LAST_ERROR_H_
