// Random alphanumeric text from the system's cryptographically secure
// generator, for names of temporary files that must not collide.
#ifndef KORVAT_LAUNCHER_JAVA_RANDOM_NAME_H_
#define KORVAT_LAUNCHER_JAVA_RANDOM_NAME_H_

#include <cstddef>
#include <string>

namespace korvat::launcher {

// `length` characters from A-Z, a-z, 0-9. Ends the run with a launcher
// error when the generator fails.
std::wstring MakeRandomAlphanumericOrExit(size_t length);

// A source of random 32-bit values with the shape of rand_s: fills `value`
// and returns 0, or returns an error number.
using RandomSource = int (*)(unsigned int* value);

// As MakeRandomAlphanumericOrExit, drawing from `source`.
std::wstring MakeRandomAlphanumericFromOrExit(size_t length, RandomSource source);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_JAVA_RANDOM_NAME_H_
