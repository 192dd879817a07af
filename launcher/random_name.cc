// rand_s is declared only when this is defined before <stdlib.h> is first
// included, so it comes ahead of every header.
#define _CRT_RAND_S
#include <stdlib.h>

#include "launcher/random_name.h"

#include <string>

#include "launcher/launcher_error.h"

namespace korvat::launcher {
namespace {

constexpr wchar_t kAlphabet[] =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr unsigned int kAlphabetSize = sizeof(kAlphabet) / sizeof(wchar_t) - 1;

int DrawFromRuntime(unsigned int* value) { return rand_s(value); }

}  // namespace

std::wstring MakeRandomAlphanumericFromOrExit(size_t length, RandomSource source) {
  std::wstring result;
  result.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    unsigned int value = 0;
    const int error = source(&value);
    if (error != 0) {
      ExitWithLauncherError(L"Couldn't get a random number from rand_s (error ",
                            error, L")");
    }
    result += kAlphabet[value % kAlphabetSize];
  }
  return result;
}

std::wstring MakeRandomAlphanumericOrExit(size_t length) {
  return MakeRandomAlphanumericFromOrExit(length, &DrawFromRuntime);
}

}  // namespace korvat::launcher
