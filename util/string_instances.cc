// The string members that every unit calls, instantiated once for the whole
// program.
#include "util/string_instances.h"

#ifdef __GLIBCXX__
namespace tessel_util {
const char kNoLibraryText[] = "";
}  // namespace tessel_util

template std::string::basic_string(const char*,
                                   const std::allocator<char>&);
template std::wstring::basic_string(const wchar_t*,
                                    const std::allocator<wchar_t>&);
#endif  // __GLIBCXX__
