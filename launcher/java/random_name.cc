// Random letters and digits for the names of one run's files, drawn from the
// system's generator.
#include "launcher/java/random_name.h"

#include <windows.h>

#include <cerrno>

#include "launcher/launcher_error.h"

namespace korvat::launcher {
namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr unsigned int kAlphabetSize = sizeof(kAlphabet) - 1;

// RtlGenRandom, the generator behind the runtime's rand_s.
using GenerateRandom = BOOLEAN(WINAPI*)(PVOID buffer, ULONG size);

// The generator called directly, and advapi32 loaded (from the system
// directory alone) only by the runs that draw a name: as an import of the
// image it would be mapped, with the DLLs it brings, into every launch.
// Fails as rand_s does, with EINVAL.
int DrawFromSystem(unsigned int* value) {
  const HMODULE advapi32 =
      LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (advapi32 == nullptr) return EINVAL;
  const auto generate = reinterpret_cast<GenerateRandom>(
      reinterpret_cast<void (*)()>(GetProcAddress(advapi32, "SystemFunction036")));
  return generate != nullptr && generate(value, sizeof(*value)) ? 0 : EINVAL;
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
