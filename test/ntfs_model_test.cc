// The NTFS behaviour that the junction and directory code relies on, as
// the calls of the file-system seam show it. Where the system makes
// junctions the same table runs on its file system too, which keeps the
// model honest.
#include <windows.h>
#include <winioctl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "native/windows/file_system.h"
#include "test/harness/harness.h"
#include "test/harness/junction_sandbox.h"

namespace korvat::test {
namespace {

using native::FileSystem;
using testing::ElementsAre;

// Whether a call succeeded, and the last error when it did not.
struct Outcome {
  bool ok;
  DWORD error;
  bool operator==(const Outcome& other) const {
    return ok == other.ok && (ok || error == other.error);
  }
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  if (outcome.ok) {
    *out << "success";
  } else {
    *out << "error " << outcome.error;
  }
}

// Reads the last error at once, so the call under test has to be the last thing before it. Where a
// lambda holds handles, they are still open here, because they are closed only after the return
// value is made.
Outcome Result(bool ok) { return {ok, ok ? 0 : GetLastError()}; }
const Outcome kSuccess = {true, 0};
Outcome Failure(DWORD error) { return {false, error}; }

// Runs the table once for each junction backend. Each run starts from a new sandbox with a
// directory "target", a file "inside" in it and a junction "j" that leads to the directory.
class NtfsBehaviourTest : public testing::TestWithParam<JunctionBackend> {
 protected:
  static void SetUpTestSuite() { ReportJunctionBackends(); }

  void SetUp() override {
    sandbox_ = std::make_unique<JunctionSandbox>(GetParam());
    SeamMakeDirectory(Path(L"target"));
    SeamMakeFile(Path(L"target\\inside"));
    SeamPlantJunction(Path(L"j"), Path(L"target"));
  }

  std::wstring Path(const std::wstring& relative) const {
    return *sandbox_ / relative;
  }

  // The outcome tells whether the path could be read at all; a wrong kind is reported separately
  // and does not change it. The expected kind is used only on success, so the cases that must fail
  // pass 0, which for an existing path means a plain file.
  Outcome Attributes(const std::wstring& path, DWORD expected) {
    const DWORD attributes = FileSystem().GetFileAttributesW(path.c_str());
    const Outcome outcome = Result(attributes != INVALID_FILE_ATTRIBUTES);
    if (outcome.ok) {
      EXPECT_EQ(KindOf(attributes), expected);
    }
    return outcome;
  }

  // Opens for reading and writing and sends one control code. The mount point data matters only
  // for setting a junction, and the output buffer has the largest reparse size, so that a short
  // buffer cannot be the error that comes back. A failed open is returned as the outcome with its
  // own error.
  Outcome Control(const std::wstring& path, DWORD code) {
    SeamHandle handle = SeamOpen(path, GENERIC_READ | GENERIC_WRITE, 0);
    if (handle.get() == INVALID_HANDLE_VALUE) return Result(false);
    std::vector<unsigned char> data = MountPointData(Path(L"target"));
    std::vector<unsigned char> out(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD bytes = 0;
    return Result(FileSystem().DeviceIoControl(
        handle.get(), code, data.data(), static_cast<DWORD>(data.size()),
        out.data(), static_cast<DWORD>(out.size()), &bytes, nullptr));
  }

  std::unique_ptr<JunctionSandbox> sandbox_;
};

// The cases share one sandbox and run in the order of the table. All but the last leave it as it
// was, by failing or by only reading or opening. The last removes j, so new cases that need j have
// to stand before it.
TEST_P(NtfsBehaviourTest, CallsAnswerAsTheDocumentationSays) {
  struct Case {
    const char* label;
    std::function<Outcome()> act;
    Outcome expected;
  };
  const Case cases[] = {
      {"a missing last component",
       [&] { return Attributes(Path(L"none"), 0); },
       Failure(ERROR_FILE_NOT_FOUND)},
      {"a missing directory on the way",
       [&] { return Attributes(Path(L"none\\x"), 0); },
       Failure(ERROR_PATH_NOT_FOUND)},
      {"a junction is a directory reparse point",
       [&] {
         // Asked for j itself, the call describes the junction; a path that goes on behind it,
         // such as j\inside, is led to the target.
         return Attributes(Path(L"j"), FILE_ATTRIBUTE_DIRECTORY |
                                           FILE_ATTRIBUTE_REPARSE_POINT);
       },
       kSuccess},
      {"paths lead through junctions",
       [&] { return Attributes(Path(L"j\\inside"), 0); },
       kSuccess},
      {"paths in the \\??\\ form",
       [&] {
         return Attributes(L"\\??\\" + Path(L"target"), FILE_ATTRIBUTE_DIRECTORY);
       },
       kSuccess},
      {"an existing name is not made again",
       [&] {
         return Result(FileSystem().CreateDirectoryW(Path(L"target").c_str(),
                                                     nullptr));
       },
       Failure(ERROR_ALREADY_EXISTS)},
      {"a directory with entries stays",
       [&] {
         return Result(FileSystem().RemoveDirectoryW(Path(L"target").c_str()));
       },
       Failure(ERROR_DIR_NOT_EMPTY)},
      {"a junction is no file to delete",
       [&] { return Result(FileSystem().DeleteFileW(Path(L"j").c_str())); },
       Failure(ERROR_ACCESS_DENIED)},
      {"a plain directory has no reparse data",
       [&] { return Control(Path(L"target"), FSCTL_GET_REPARSE_POINT); },
       Failure(ERROR_NOT_A_REPARSE_POINT)},
      {"no junction on a directory with entries",
       [&] { return Control(Path(L"target"), FSCTL_SET_REPARSE_POINT); },
       Failure(ERROR_DIR_NOT_EMPTY)},
      {"an exclusive open refuses a reader",
       [&] {
         // The first handle shares nothing and stays open until the lambda returns. The second
         // offers to share, but that does not help against the mode of the first.
         SeamHandle first = SeamOpen(Path(L"target"), GENERIC_READ, 0);
         SeamHandle second = SeamOpen(Path(L"target"), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE);
         return Result(second.get() != INVALID_HANDLE_VALUE);
       },
       Failure(ERROR_SHARING_VIOLATION)},
      {"an exclusive open lets an open without data access pass",
       [&] {
         SeamHandle first = SeamOpen(Path(L"target"), GENERIC_READ, 0);
         // Access 0 asks for no data, so the sharing modes are not compared and even two modes of
         // 0 go together.
         SeamHandle second = SeamOpen(Path(L"target"), 0, 0);
         return Result(second.get() != INVALID_HANDLE_VALUE);
       },
       kSuccess},
      {"removing a junction",
       [&] { return Result(FileSystem().RemoveDirectoryW(Path(L"j").c_str())); },
       kSuccess},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.act(), c.expected) << c.label;
  }
  // The junction went, its target and what is in it stayed.
  EXPECT_EQ(SeamAttributes(Path(L"j")), INVALID_FILE_ATTRIBUTES);
  EXPECT_THAT(SeamList(Path(L"target")), ElementsAre(L"inside"));
  if (NtfsModel* model = sandbox_->model()) {
    EXPECT_EQ(model->open_handles(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Platform, NtfsBehaviourTest,
                         testing::ValuesIn(JunctionBackends()),
                         JunctionBackendParamName);

TEST(NtfsModelTest, StandsInForADirectoryOfTheRealDiskAndPassesTheRestOn) {
  TempDir dir;
  const std::wstring real = dir / L"real";
  ASSERT_TRUE(CreateDirectoryW(real.c_str(), nullptr));
  // No directory is made on the disk for this root: from here on the seam answers for it from the
  // model. The model is destroyed before dir, being declared after it.
  NtfsModel model(dir / L"Modelled");
  // The model's root, in any letter case and with or without prefix.
  EXPECT_EQ(SeamAttributes(L"\\\\?\\" + dir.path() + L"\\MODELLED"),
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW((dir / L"Modelled").c_str()),
            INVALID_FILE_ATTRIBUTES)
      << "nothing of the model is on the disk";
  // Other paths are the system's; a model junction can lead there.
  EXPECT_EQ(KindOf(SeamAttributes(real)),
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  SeamPlantJunction(dir / L"modelled\\junction", real);
  SeamMakeFile(dir / L"modelled\\junction\\made-through");
  // The system's own call goes past the model and finds the file at its real place, so the write
  // through the junction reached the disk.
  EXPECT_NE(GetFileAttributesW((real + L"\\made-through").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_THAT(SeamList(dir / L"modelled\\junction"),
              ElementsAre(L"made-through"));
  EXPECT_EQ(model.open_handles(), 0u);
  EXPECT_THAT(model.misuse(), testing::IsEmpty());
}

}  // namespace
}  // namespace korvat::test
