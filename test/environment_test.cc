#include "launcher/run/environment.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test/harness/harness.h"

namespace korvat::test {
namespace {

using launcher::AssignEnvironmentVariable;
using launcher::LookupEnvironmentVariable;

// The process-wide environment is shared by every test in this program, so
// each test uses its own variable and removes it at the end.
class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    name_ = L"KORVAT_ENV_TEST_";
    for (const char* c = info->name(); *c != '\0'; ++c) name_ += *c;
    SetEnvironmentVariableW(name_.c_str(), nullptr);
  }
  void TearDown() override { SetEnvironmentVariableW(name_.c_str(), nullptr); }

  std::wstring name_;
};

TEST_F(EnvironmentTest, AssignedValueIsSeenHereAndByTheChild) {
  ASSERT_TRUE(AssignEnvironmentVariable(name_, L"C:\\a b;\u00e9"));
  std::wstring value;
  ASSERT_TRUE(LookupEnvironmentVariable(name_, &value));
  EXPECT_EQ(value, L"C:\\a b;\u00e9");

  TempDir dir;
  RunOptions options;
  options.env[L"TEST_CHILD_RECORD"] = dir / L"record";
  options.env[L"TEST_CHILD_ENV"] = name_;
  RunProgram(TestChildExe(), options);
  const ChildRecord child = ReadChildRecord(dir / L"record");
  ASSERT_TRUE(child.ran);
  const auto seen = child.env.find(name_);
  ASSERT_NE(seen, child.env.end());
  EXPECT_EQ(seen->second, std::optional<std::wstring>(L"C:\\a b;\u00e9"));
}

TEST_F(EnvironmentTest, UnsetAndEmptyAreAbsentAndLeaveTheValue) {
  std::wstring value = L"untouched";
  EXPECT_FALSE(LookupEnvironmentVariable(name_, &value));
  EXPECT_EQ(value, L"untouched");

  ASSERT_TRUE(AssignEnvironmentVariable(name_, L""));
  EXPECT_FALSE(LookupEnvironmentVariable(name_, &value));
  EXPECT_EQ(value, L"untouched");
}

TEST_F(EnvironmentTest, EmptyValueIsSetNotDeleted) {
  ASSERT_TRUE(AssignEnvironmentVariable(name_, L"something"));
  ASSERT_TRUE(AssignEnvironmentVariable(name_, L""));
  // A variable that exists needs one unit, its terminator; a deleted one
  // reports 0.
  EXPECT_EQ(GetEnvironmentVariableW(name_.c_str(), nullptr, 0), 1u);
}

TEST_F(EnvironmentTest, LongestValueIsReturnedWhole) {
  std::wstring longest;
  for (size_t i = 0; i < 32766; ++i) longest += L"abc\\ \u00e9"[i % 6];
  ASSERT_TRUE(AssignEnvironmentVariable(name_, longest));
  std::wstring value;
  ASSERT_TRUE(LookupEnvironmentVariable(name_, &value));
  EXPECT_EQ(value.size(), 32766u);
  EXPECT_TRUE(value == longest);
}

// Values around the size of the first buffer offered are read whole. (A
// value of 32,767 characters can only be given to a process at its start
// under Wine, whose SetEnvironmentVariableW keeps at most 32,766; the
// launcher tests read such a "PATH".)
TEST_F(EnvironmentTest, ValuesLongerThanTheFirstBufferAreReturnedWhole) {
  for (const size_t length : {1023u, 1024u, 1025u, 5000u}) {
    std::wstring long_value;
    for (size_t i = 0; i < length; ++i) long_value += L"xyz;\u00e9"[i % 5];
    ASSERT_TRUE(AssignEnvironmentVariable(name_, long_value)) << length;
    std::wstring value;
    ASSERT_TRUE(LookupEnvironmentVariable(name_, &value)) << length;
    EXPECT_TRUE(value == long_value) << length << ": " << value.size();
  }
}

}  // namespace
}  // namespace korvat::test
