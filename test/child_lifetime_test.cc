// The child's lifetime is bound to the launcher's: a killed launcher takes
// its child with it, while what the child started itself lives on.
#include <windows.h>

#include <gtest/gtest.h>

#include <tlhelp32.h>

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

// The process id of a test child that `parent` started, or 0. (Wine
// starts a conhost.exe for a console program without a console, the
// launcher's child too.)
DWORD TestChildOf(DWORD parent) {
  const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ParentProcessID == parent &&
        _wcsicmp(entry.szExeFile, L"test_child.exe") == 0) {
      return entry.th32ProcessID;
    }
  }
  return 0;
}

// The child is created inside the launcher's job, not put there after its
// creation (a launcher killed in between would leave it suspended for ever
// outside): when the child appears, before it has run a line, the launcher
// is a member of the job, which the child joins as it is created. Each
// time the launcher is then killed and takes the child with it. (Not at
// that very moment: killed while its child is being created in a job, the
// launcher now and then crashes Wine 8's server, and Wine adds the child
// to the job only a moment after it appears.)
TEST_F(ChildLifetime, TheChildIsCreatedInTheLaunchersJobAndEndsWithIt) {
  for (int i = 0; i < 20; ++i) {
    const Handle launcher = target_.Start({}, {{L"TEST_CHILD_SLEEP_MS", L"60000"}});
    ASSERT_TRUE(launcher);
    const DWORD launcher_pid = GetProcessId(launcher.get());
    DWORD child_pid = 0;
    for (int wait = 0; wait < 200000 && child_pid == 0; ++wait) {
      child_pid = TestChildOf(launcher_pid);
    }
    ASSERT_NE(child_pid, 0u) << "no child at run " << i;
    BOOL in_job = FALSE;
    EXPECT_TRUE(IsProcessInJob(launcher.get(), nullptr, &in_job));
    EXPECT_TRUE(in_job) << "no job for the child at run " << i;
    child_ = OpenForWaiting(child_pid);
    ASSERT_TRUE(child_) << "run " << i;
    ASSERT_TRUE(AwaitChild(target_).ran);
    ASSERT_TRUE(TerminateProcess(launcher.get(), 9));
    ASSERT_EQ(WaitForSingleObject(launcher.get(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(child_.get(), kGoneWithinMs), WAIT_OBJECT_0)
        << "the child outlived the launcher at run " << i;
    TerminateProcess(child_.get(), 0);
  }
}

}  // namespace
}  // namespace korvat::test
