// The string constructors that every unit of the launcher calls, made once
// for the whole program. This header is included ahead of each unit's own
// code by the build (see KORVAT_SIZE_FLAGS).
//
// In C++17, std::basic_string's constructor from a C string is a member
// template, which libstdc++'s precompiled instantiations do not cover, so
// every unit that builds a std::wstring from a literal makes its own copy,
// and GCC a private clone of that copy with the unused allocator dropped:
// one per unit, each with its own copy of the null-pointer message. Declared
// here as instantiated elsewhere (util/string_instances.cc), the units all
// call the one copy.
#ifndef UTIL_STRING_INSTANCES_H_
#define UTIL_STRING_INSTANCES_H_

#include <memory>
#include <string>

#ifdef __GLIBCXX__
extern template std::string::basic_string<std::allocator<char>>(
    const char*, const std::allocator<char>&);
extern template std::wstring::basic_string<std::allocator<wchar_t>>(
    const wchar_t*, const std::allocator<wchar_t>&);
#endif  // __GLIBCXX__

#endif  // UTIL_STRING_INSTANCES_H_
