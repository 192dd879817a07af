/*
 * Checks that generated names have the requested length, use only ASCII letters and digits, and
 * that a failing number source ends the process. Tests on the default source check properties;
 * those passing their own source pin exact results.
 */
#include "launcher/java/random_name.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace korvat::test {
namespace {

using launcher::MakeRandomAlphanumericOrExit;
using launcher::MakeRandomAlphanumericFromOrExit;

constexpr wchar_t kAlphabet[] =
    L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

TEST(RandomName, LengthAndAlphabet) {
  for (size_t length : {0u, 1u, 10u, 5000u}) {
    const std::wstring name = MakeRandomAlphanumericOrExit(length);
    EXPECT_EQ(name.size(), length);
    EXPECT_EQ(name.find_first_not_of(kAlphabet), std::wstring::npos);
  }
}

TEST(RandomName, DrawsDiffer) {
  // Equal only with probability 62^-10.
  EXPECT_NE(MakeRandomAlphanumericOrExit(10), MakeRandomAlphanumericOrExit(10));
}

// Both ends of each alphabet range, then wraparound: 62 gives index 0, 'A' again.
const unsigned int kValues[] = {0, 25, 26, 51, 52, 61, 62, 0xFFFFFFFFu};
// Position shared across FixedSource calls; reset it before drawing, or the expected string
// shifts.
size_t next_value = 0;

int FixedSource(unsigned int* value) {
  *value = kValues[next_value++ % (sizeof(kValues) / sizeof(kValues[0]))];
  return 0;
}

TEST(RandomName, ValueModulo62IndexesTheAlphabet) {
  next_value = 0;
  // 4294967295 = 62 * 69273666 + 3
  EXPECT_EQ(MakeRandomAlphanumericFromOrExit(8, &FixedSource), L"AZaz09AD");
}

// Stores a usable value as well, so only the nonzero return signals failure.
int FailingSource(unsigned int* value) {
  *value = 7;
  return EINVAL;
}

TEST(RandomNameDeathTest, GeneratorFailureEndsTheRun) {
  EXPECT_EXIT(MakeRandomAlphanumericFromOrExit(10, &FailingSource),
              ::testing::ExitedWithCode(1),
              "LAUNCHER ERROR: Couldn't get a random number from rand_s "
              "\\(error 22\\)");
}

// A single call to FailingSource would end the process, so getting L"" back shows that nothing was
// drawn.
TEST(RandomName, NoDrawForEmptyName) {
  EXPECT_EQ(MakeRandomAlphanumericFromOrExit(0, &FailingSource), L"");
}

}  // namespace
}  // namespace korvat::test
