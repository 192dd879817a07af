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

#ifdef __GNUC__
// libstdc++'s containers pass a text to the helper that would throw their
// length error ("vector::_M_realloc_insert" and its kin). The launcher's
// helpers end the process without reading it (launcher/lean_runtime.cc),
// and each instantiation kept its own copy of the text in the image. The
// library names these texts through one macro, defined in its
// configuration header; here, ahead of every other header, it gives one
// empty text for all (not a literal: GCC checks a literal given as a
// format). Only libstdc++ has that header.
#if __has_include(<bits/c++config.h>)
#include <bits/c++config.h>
#endif
#ifdef __GLIBCXX__
namespace tessel_util {
extern const char kNoLibraryText[];
}  // namespace tessel_util
#undef __N
#define __N(msgid) (::tessel_util::kNoLibraryText)
#endif  // __GLIBCXX__
#endif  // __GNUC__

#include <memory>
#include <string>

#ifdef __GLIBCXX__
extern template std::string::basic_string(const char*,
                                                 const std::allocator<char>&);
extern template std::wstring::basic_string(const wchar_t*,
                                                  const std::allocator<wchar_t>&);
#endif  // __GLIBCXX__

#endif  // UTIL_STRING_INSTANCES_H_
