#include <gtest/gtest.h>

#include "test/harness/harness.h"

namespace korvat::test {
namespace {

TEST(Smoke, LauncherWithoutBinaryTypeReportsIt) {
  TempDir dir;
  const std::wstring tool = dir / L"tool.exe";
  StampLauncher(tool, {{"workspace_name", "main"}});
  const RunResult run = RunProgram(tool, {});
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_EQ(run.err,
            "LAUNCHER ERROR: Cannot find key \"binary_type\" from launch data.\r\n");
}

}  // namespace
}  // namespace korvat::test
