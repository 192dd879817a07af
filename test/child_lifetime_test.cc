// The child's lifetime is bound to the launcher's: a killed launcher takes
// its child with it, while what the child started itself lives on.
#include <windows.h>

#include <gtest/gtest.h>

#include "test/harness/target.h"

namespace korvat::test {
namespace {

constexpr DWORD kGoneWithinMs = 1000;

// The record of the child that `target` started, once it has written it.
ChildRecord AwaitChild(const Target& target) {
  ChildRecord child;
  for (int i = 0; i < 3000 && !(child = target.Child()).ran; ++i) Sleep(10);
  return child;
}

Handle OpenForWaiting(DWORD pid) {
  return Handle(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
}

bool IsRunning(const Handle& process) {
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

// The child sleeps a minute, and so does the detached grandchild that it
// starts first. (Every other end-to-end test runs its child in the job
// too, exit codes included.)
class ChildLifetime : public ::testing::Test {
 protected:
  std::map<std::wstring, std::optional<std::wstring>> Env() const {
    return {{L"TEST_CHILD_SLEEP_MS", L"60000"},
            {L"TEST_CHILD_SPAWN", QuoteArgument(TestChildExe())}};
  }

  // Ends the processes a test left running.
  void TearDown() override {
    for (const Handle* process : {&child_, &grandchild_}) {
      if (*process) TerminateProcess(process->get(), 0);
    }
  }

  const Target target_{"Python", {{"python_bin_path", Utf8(TestChildExe())}}};
  Handle child_;
  Handle grandchild_;
};

TEST_F(ChildLifetime, AKilledLaunchersChildEndsButNotWhatTheChildStarted) {
  const Handle launcher = target_.Start({}, Env());
  ASSERT_TRUE(launcher);
  const ChildRecord child = AwaitChild(target_);
  ASSERT_TRUE(child.ran);
  child_ = OpenForWaiting(child.pid);
  grandchild_ = OpenForWaiting(child.spawned_pid);
  ASSERT_TRUE(child_ && grandchild_) << child.pid << " " << child.spawned_pid;

  ASSERT_TRUE(TerminateProcess(launcher.get(), 9));
  ASSERT_EQ(WaitForSingleObject(launcher.get(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(child_.get(), kGoneWithinMs), WAIT_OBJECT_0);
  EXPECT_TRUE(IsRunning(grandchild_));
}

}  // namespace
}  // namespace korvat::test
