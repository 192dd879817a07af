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
// directory alone) rather than imported, which would map it, with the DLLs
// it brings, before the launcher's first line runs. A launcher has loaded
// it with the other libraries of a run before the console's handler was
// installed (console_events.cc), so that here the load only counts a
// reference. Null when it cannot be had.
GenerateRandom LoadGenerator() {
  const HMODULE advapi32 =
      LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (advapi32 == nullptr) return nullptr;
  return reinterpret_cast<GenerateRandom>(
      reinterpret_cast<void (*)()>(GetProcAddress(advapi32, "SystemFunction036")));
}

// Fails as rand_s does, with EINVAL.
int DrawFromSystem(unsigned int* value) {
  // Loaded once for the process, not once for every character: the module
  // stays loaded. (A null start needs no guard, and only the launcher's own
  // thread draws names.)
  static GenerateRandom generate = nullptr;
  if (generate == nullptr) generate = LoadGenerator();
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
