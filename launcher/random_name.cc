#include "launcher/random_name.h"

#include <windows.h>
// RtlGenRandom (advapi32's SystemFunction036) is declared only here.
#include <ntsecapi.h>

#include <cerrno>

#include "launcher/launcher_error.h"

namespace korvat::launcher {
namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr unsigned int kAlphabetSize = sizeof(kAlphabet) - 1;

// The generator behind the runtime's rand_s, called directly: the runtime
// would look it up in advapi32 at run time. Fails as rand_s does, with
// EINVAL.
int DrawFromSystem(unsigned int* value) {
  return RtlGenRandom(value, sizeof(*value)) ? 0 : EINVAL;
}

}  // namespace

std::wstring MakeRandomAlphanumericFromOrExit(size_t length, RandomSource source) {
  std::wstring result(length, L'\0');
  for (wchar_t& c : result) {
    unsigned int value = 0;
    const int error = source(&value);
    if (error != 0) {
      // The text names rand_s, whose generator this is.
      ExitWithLauncherError("Couldn't get a random number from rand_s (error ",
                            error, ")");
    }
    c = kAlphabet[value % kAlphabetSize];
  }
  return result;
}

std::wstring MakeRandomAlphanumericOrExit(size_t length) {
  return MakeRandomAlphanumericFromOrExit(length, &DrawFromSystem);
}

}  // namespace korvat::launcher
