/*
 * Checks CreateJunction and the helpers under it, on each backend the harness offers and then
 * under injected faults. The parameterized cases build a fresh sandbox holding one target
 * directory, make or plant something at a name, and compare the status, the stored reparse data
 * and the error string with what is expected. The fault cases use the model alone: an `arrange`
 * step queues failures or hooks, and one shared routine makes the call and checks the result. The
 * last tests call the parsing and text helpers directly. Arranging has to come before the call
 * under test and checking for leaks before the sandbox goes away.
 */
#include "native/windows/file.h"

#include <windows.h>
#include <winioctl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "native/windows/file_system.h"
#include "test/harness/harness.h"
#include "test/harness/junction_sandbox.h"

namespace korvat::test {
namespace {

using native::CreateJunction;
using native::JunctionStatus;
using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;

// Both bits together mark a junction; an ordinary directory shows the first without the second.
constexpr DWORD kJunctionAttributes =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
// Placed in the error string before a call that should leave it alone. Since it is not empty,
// clearing the string is noticed as well as writing to it.
const std::wstring kUntouched = L"left as it was";

// Expects an absolute path with backslashes, because Windows does not normalize what follows this
// prefix.
std::wstring Prefixed(const std::wstring& path) { return L"\\\\?\\" + path; }

// Changes a to z alone and leaves other characters as they are, so the result has the same length
// as the input.
std::wstring AsciiUpper(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

// `path` extended by components of at most 200 characters to exactly
// `length` characters.
std::wstring PathOfLength(std::wstring path, size_t length) {
  // A path already at or over `length` comes back unchanged, so callers check the size they got.
  // The gap should not be exactly 1, which would add a bare separator.
  while (path.size() < length) {
    const size_t room = length - path.size();
    // One character of the room goes to the separator. With 202 left, the chunk is first 200,
    // which would leave 1; it drops to 199, and the next pass has 2 left for a separator and one
    // `x`.
    size_t chunk = std::min<size_t>(room - 1, 200);
    // Never leave room for a separator alone.
    if (room - 1 - chunk == 1) --chunk;
    path += L'\\';
    path.append(chunk, L'x');
  }
  return path;
}

// Checks that `text` is "ERROR: <this unit's source>(<line>): " + `rest`.
void ExpectErrorText(const std::wstring& text, const std::wstring& rest) {
  const std::wstring lead = L"ERROR: ";
  // A failed ASSERT leaves this helper only; the calling test carries on.
  ASSERT_EQ(text.compare(0, lead.size(), lead), 0) << Utf8(text);
  // The first match closes the line number. Later ones can belong to `rest`, which has the form
  // "CreateFileW(...): ..." itself.
  const size_t close = text.find(L"): ");
  ASSERT_NE(close, std::wstring::npos) << Utf8(text);
  // Searching backwards from `close` finds the parenthesis of the line number even when the
  // directory of the source has parentheses of its own.
  const size_t open = text.rfind(L'(', close);
  ASSERT_NE(open, std::wstring::npos) << Utf8(text);
  EXPECT_THAT(Utf8(text.substr(lead.size(), open - lead.size())),
              EndsWith("file.cc"));
  const std::wstring line = text.substr(open + 1, close - open - 1);
  // Needed beside the digit check, which an empty string would pass.
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(line.find_first_not_of(L"0123456789"), std::wstring::npos)
      << Utf8(line);
  EXPECT_EQ(text.substr(close + 3), rest);
}

// Junction creation as the platform's file system (or the model standing
// in for it) shows it: the same cases on each backend.
class JunctionTest : public testing::TestWithParam<JunctionBackend> {
 protected:
  static void SetUpTestSuite() { ReportJunctionBackends(); }

  void SetUp() override {
    sandbox_ = std::make_unique<JunctionSandbox>(GetParam());
    target_ = *sandbox_ / L"target";
    SeamMakeDirectory(target_);
    // This single entry is what a listing through a working junction must show.
    SeamMakeFile(target_ + L"\\inside");
  }

  void TearDown() override {
    // Has to run while the sandbox still exists, so it comes before the reset.
    sandbox_->ExpectNoLeaks();
    sandbox_.reset();
  }

  std::wstring Path(const std::wstring& relative) const {
    return *sandbox_ / relative;
  }

  // The junction at `path` exists, points at `target` with the layout the
  // file system keeps, and leads to the target's entries.
  void ExpectJunction(const std::wstring& path, const std::wstring& target) {
    EXPECT_EQ(KindOf(SeamAttributes(path)), kJunctionAttributes) << Utf8(path);
    // Compares the whole buffer, so `target` is given without a prefix and in the spelling that
    // was stored first.
    EXPECT_EQ(SeamReadReparseData(path), MountPointData(target)) << Utf8(path);
  }

  std::unique_ptr<JunctionSandbox> sandbox_;
  std::wstring target_;
};

TEST_P(JunctionTest, MakesJunctionFromEachFormOfNameAndTarget) {
  struct Case {
    const wchar_t* name_prefix;
    const wchar_t* target_prefix;
  };
  const Case cases[] = {
      {L"", L""},         {L"", L"\\\\?\\"},  {L"", L"\\??\\"},
      {L"\\\\?\\", L""},  {L"\\??\\", L""},   {L"\\\\.\\", L"\\\\?\\"},
  };
  int index = 0;
  for (const Case& c : cases) {
    for (bool with_text : {true, false}) {
      // Six cases with two passes each use j0 to j11, so each call meets a free name.
      const std::wstring name = Path(L"j" + std::to_wstring(index++));
      SCOPED_TRACE(Utf8(c.name_prefix + name + L" -> " + c.target_prefix +
                        target_) + (with_text ? "" : ", no error string"));
      std::wstring error = kUntouched;
      EXPECT_EQ(CreateJunction(c.name_prefix + name, c.target_prefix + target_,
                               with_text ? &error : nullptr),
                native::JunctionReady);
      EXPECT_EQ(error, kUntouched);
      // The expected data is the same for each pair of prefixes: the form in which the target was
      // given must not show in what is stored.
      ExpectJunction(name, target_);
      EXPECT_THAT(SeamList(name), ElementsAre(L"inside"));
    }
  }
}

TEST_P(JunctionTest, MakingAJunctionAgainToTheSameTargetIsReady) {
  const std::wstring name = Path(L"again");
  // Eight calls in all: the first makes the junction and the other seven find it. The upper-case
  // spellings pass only if targets are compared without regard to case.
  const std::wstring same_targets[] = {target_, target_, AsciiUpper(target_),
                                       Prefixed(AsciiUpper(target_))};
  for (const std::wstring& target : same_targets) {
    SCOPED_TRACE(Utf8(target));
    std::wstring error = kUntouched;
    EXPECT_EQ(CreateJunction(name, target, &error), native::JunctionReady);
    EXPECT_EQ(CreateJunction(name, target, nullptr), native::JunctionReady);
    EXPECT_EQ(error, kUntouched);
  }
  ExpectJunction(name, target_);  // the first spelling stays
}

TEST_P(JunctionTest, ReportsNamesThatAreTakenOrUnreachable) {
  struct Case {
    const char* label;
    std::function<void(const std::wstring& name)> arrange;
    JunctionStatus status;
  };
  const std::wstring other = Path(L"other");
  // As long as "target" and different in its last letter alone, so a comparison of lengths or of a
  // leading part would wrongly accept it.
  const std::wstring same_length = Path(L"targex");
  const Case cases[] = {
      {"junction to another target",
       [&](const std::wstring& name) { SeamPlantJunction(name, other); },
       native::JunctionTargetMismatch},
      {"junction to a target of the same length",
       [&](const std::wstring& name) { SeamPlantJunction(name, same_length); },
       native::JunctionTargetMismatch},
      {"empty directory", [](const std::wstring& name) { SeamMakeDirectory(name); },
       native::JunctionNameOccupied},
      {"directory with a file",
       [](const std::wstring& name) {
         SeamMakeDirectory(name);
         SeamMakeFile(name + L"\\kept");
       },
       native::JunctionNameOccupied},
      {"file", [](const std::wstring& name) { SeamMakeFile(name); },
       native::JunctionNameOccupied},
  };
  int index = 0;
  for (const Case& c : cases) {
    for (bool with_text : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (with_text ? "" : ", no error string"));
      const std::wstring name = Path(L"taken" + std::to_wstring(index++));
      c.arrange(name);
      // The state is recorded after `arrange` and before the call, so one comparison serves files,
      // directories and junctions alike.
      const DWORD attributes = SeamAttributes(name);
      const std::vector<unsigned char> data = SeamReadReparseData(name);
      std::wstring error = kUntouched;
      EXPECT_EQ(CreateJunction(name, target_, with_text ? &error : nullptr),
                c.status);
      EXPECT_EQ(error, kUntouched);
      // What was there is left as it was.
      EXPECT_EQ(SeamAttributes(name), attributes);
      EXPECT_EQ(SeamReadReparseData(name), data);
    }
  }
  // Each case uses up two numbers, so the fourth, the directory with a file, has taken6 and
  // taken7. Putting a case in front of it shifts this number.
  EXPECT_THAT(SeamList(Path(L"taken6")), ElementsAre(L"kept"));

  for (bool with_text : {true, false}) {
    const std::wstring name = Path(L"no-such-parent\\j");
    std::wstring error = kUntouched;
    EXPECT_EQ(CreateJunction(name, target_, with_text ? &error : nullptr),
              native::JunctionNameMissing);
    EXPECT_EQ(error, kUntouched);
    // The missing parent must not be created on the way.
    EXPECT_EQ(SeamAttributes(Path(L"no-such-parent")), INVALID_FILE_ATTRIBUTES);
  }
}

TEST_P(JunctionTest, TargetsUpTo4089CharactersFitTheReparseBuffer) {
  const std::wstring longest = PathOfLength(target_, 4089);
  const std::wstring too_long = PathOfLength(target_, 4090);
  // Guards against a sandbox path that is itself too long, which PathOfLength would return as it
  // is.
  ASSERT_EQ(longest.size(), 4089u);
  ASSERT_EQ(too_long.size(), 4090u);

  // The limit counts the target without its prefix, so both rounds expect the same results. The
  // prefix sizes 0 and 4 keep the names apart.
  for (const std::wstring& prefix : {std::wstring(), std::wstring(L"\\\\?\\")}) {
    SCOPED_TRACE(Utf8(prefix));
    const std::wstring fits = Path(L"fits" + std::to_wstring(prefix.size()));
    EXPECT_EQ(CreateJunction(fits, prefix + longest, nullptr),
              native::JunctionReady);
    ExpectJunction(fits, longest);

    const std::wstring refused = Path(L"refused" + std::to_wstring(prefix.size()));
    std::wstring error = kUntouched;
    EXPECT_EQ(CreateJunction(refused, prefix + too_long, &error),
              native::JunctionTargetTooLong);
    // The text names the target, without any prefix, and CreateJunction itself, as no system call
    // has failed here.
    ExpectErrorText(error,
                    L"CreateJunction(" + too_long + L"): target path is too long");
    EXPECT_EQ(CreateJunction(refused, prefix + too_long, nullptr),
              native::JunctionTargetTooLong);
    EXPECT_EQ(SeamAttributes(refused), INVALID_FILE_ATTRIBUTES)
        << "nothing is made for a target that is too long";
  }
}

TEST_P(JunctionTest, OpenForReparseDataOpensTheJunctionItselfAlone) {
  const std::wstring name = Path(L"j");
  ASSERT_EQ(CreateJunction(name, target_, nullptr), native::JunctionReady);
  // The attributes are those of the junction; following it would give the target's plain directory
  // attribute.
  EXPECT_EQ(KindOf(native::FindFileAttributes(Prefixed(name))),
            kJunctionAttributes);
  EXPECT_EQ(KindOf(native::FindFileAttributes(Prefixed(target_))),
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(native::FindFileAttributes(Prefixed(Path(L"none"))),
            INVALID_FILE_ATTRIBUTES);

  // Stays open to the end of the test, which the sharing check below depends on.
  SeamHandle handle(native::OpenForReparseData(Prefixed(name), native::ReparseAccess::kRead));
  ASSERT_NE(handle.get(), INVALID_HANDLE_VALUE);
  std::vector<unsigned char> data(native::kReparseBufferSize);
  DWORD bytes = 0;
  ASSERT_TRUE(native::FileSystem().DeviceIoControl(
      handle.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
      native::kReparseBufferSize, &bytes, nullptr));
  // Cut to the bytes returned, since comparing vectors compares their lengths too.
  data.resize(bytes);
  EXPECT_EQ(data, MountPointData(target_));
  std::wstring substitute;
  EXPECT_TRUE(native::MountPointSubstituteName(data.data(), bytes, &substitute));
  EXPECT_EQ(substitute, L"\\??\\" + target_);

  // No sharing: a second open is refused while the first is open.
  SeamHandle second(native::OpenForReparseData(Prefixed(name), native::ReparseAccess::kRead));
  EXPECT_EQ(second.get(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

INSTANTIATE_TEST_SUITE_P(Platform, JunctionTest,
                         testing::ValuesIn(JunctionBackends()),
                         JunctionBackendParamName);

// Faults that no file system shows on demand (refused opens, failing
// queries, other processes acting between two calls), injected into the
// model. Every case runs with and without an error string.
class JunctionFaultTest : public testing::Test {
 protected:
  struct Case {
    const char* label;
    std::function<void(NtfsModel& model, const std::wstring& name)> arrange;
    JunctionStatus status;
    // The function and detail of the error text; none for statuses
    // without text.
    const wchar_t* function;
    std::wstring detail;
    // Whether SeamAttributes still finds something at the name after the call, even when the call
    // failed.
    bool name_exists_after;
  };

  void Run(const Case& c) {
    for (bool with_text : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (with_text ? "" : ", no error string"));
      // A new model for each pass, so neither faults nor directories carry over from the one
      // before.
      JunctionSandbox sandbox(JunctionBackend::kModel);
      NtfsModel& model = *sandbox.model();
      const std::wstring target = sandbox / L"target";
      SeamMakeDirectory(target);
      name_ = sandbox / L"j";
      // Comes after the target is made, so that the queued faults meet the calls of CreateJunction
      // and not those of the setup.
      c.arrange(model, name_);
      std::wstring error = kUntouched;
      EXPECT_EQ(CreateJunction(name_, target, with_text ? &error : nullptr),
                c.status);
      // Released before the handle count below, which would otherwise include it, and while the
      // sandbox still exists.
      held_.reset();
      if (c.function == nullptr || !with_text) {
        EXPECT_EQ(error, kUntouched);
      } else {
        // The path in the text carries the `\\?\` prefix although the call was given the plain
        // name.
        ExpectErrorText(error, std::wstring(c.function) + L"(" +
                                   Prefixed(name_) + L"): " + c.detail);
      }
      EXPECT_EQ(SeamAttributes(name_) != INVALID_FILE_ATTRIBUTES,
                c.name_exists_after)
          << "a directory made on the way stays";
      EXPECT_EQ(model.open_handles(), 0u) << "handles left open";
      EXPECT_THAT(model.misuse(), IsEmpty());
    }
  }

  std::wstring name_;
  // Filled by a hook that plays another process; as a member it outlives the hook and keeps the
  // directory open during the call.
  SeamHandle held_;
};

TEST_F(JunctionFaultTest, RefusedOpens) {
  const Case cases[] = {
      {"both opens refused with a sharing violation",
       [](NtfsModel& model, const std::wstring&) {
         // Queued twice because a sharing violation on the first open is followed by a second
         // open.
         model.FailNext(FileCall::kCreateFileW, ERROR_SHARING_VIOLATION);
         model.FailNext(FileCall::kCreateFileW, ERROR_SHARING_VIOLATION);
       },
       native::JunctionNameInUse, nullptr, L"", true},
      {"another process holds the new directory before it is opened",
       [this](NtfsModel& model, const std::wstring& name) {
         model.BeforeNext(FileCall::kCreateFileW, [this, name] {
           held_ = SeamOpen(name, GENERIC_READ, FILE_SHARE_READ);
           return DWORD{0};
         });
       },
       native::JunctionNameOccupied, nullptr, L"", true},
      {"opening an existing directory refused, attributes found",
       [](NtfsModel& model, const std::wstring& name) {
         // Made before the fault is queued. In the expected text, 5 is ERROR_ACCESS_DENIED and
         // 0x10 is FILE_ATTRIBUTE_DIRECTORY.
         SeamMakeDirectory(name);
         model.FailNext(FileCall::kCreateFileW, ERROR_ACCESS_DENIED);
       },
       native::JunctionError, L"CreateFileW", L"err=0x00000005, attr=0x00000010",
       true},
      {"creating and opening refused, no attributes",
       [](NtfsModel& model, const std::wstring&) {
         // With the directory refused too, nothing exists at the name, so the text has no
         // attributes to give.
         model.FailNext(FileCall::kCreateDirectoryW, ERROR_ACCESS_DENIED);
         model.FailNext(FileCall::kCreateFileW, ERROR_ACCESS_DENIED);
       },
       native::JunctionError, L"CreateFileW", L"err=0x00000005, invalid attributes",
       false},
  };
  for (const Case& c : cases) Run(c);
}

TEST_F(JunctionFaultTest, FailingQueriesAndRaces) {
  const Case cases[] = {
      {"GetFileInformationByHandle fails",
       [](NtfsModel& model, const std::wstring&) {
         model.FailNext(FileCall::kGetFileInformationByHandle, ERROR_ACCESS_DENIED);
       },
       native::JunctionError, L"GetFileInformationByHandle",
       native::SystemErrorText(ERROR_ACCESS_DENIED), true},
      {"GetFileInformationByHandle reports invalid attributes",
       [](NtfsModel& model, const std::wstring& name) {
         SeamMakeDirectory(name);
         // The directory exists, yet the last field is false: Run takes INVALID_FILE_ATTRIBUTES to
         // mean that the name is absent.
         model.OverrideAttributes(name, INVALID_FILE_ATTRIBUTES);
       },
       // The open before it succeeded, which left the last error at 0.
       native::JunctionError, L"GetFileInformationByHandle", L"", false},
      {"the new directory is replaced by a file before it is opened",
       [](NtfsModel& model, const std::wstring& name) {
         // Returning 0 lets the open go ahead, on the file this time. The failure therefore shows
         // in the later query, whose 0x20 is FILE_ATTRIBUTE_ARCHIVE without the directory bit.
         model.BeforeNext(FileCall::kCreateFileW, [name] {
           native::FileSystem().RemoveDirectoryW(name.c_str());
           SeamMakeFile(name);
           return DWORD{0};
         });
       },
       native::JunctionError, L"GetFileInformationByHandle", L"attrs=0x00000020",
       true},
      {"the new directory gets an entry before the junction is written",
       [](NtfsModel& model, const std::wstring& name) {
         // Windows sets a mount point on empty directories only, so an entry that arrives this
         // late makes the name count as occupied.
         model.BeforeNext(FileCall::kDeviceIoControl, [name] {
           SeamMakeFile(name + L"\\early");
           return DWORD{0};
         });
       },
       native::JunctionNameOccupied, nullptr, L"", true},
      {"the file system refuses the junction",
       [](NtfsModel& model, const std::wstring&) {
         // The directory made for the junction is not removed again when writing the reparse data
         // fails.
         model.FailNext(FileCall::kDeviceIoControl, ERROR_NOT_SUPPORTED);
       },
       native::JunctionError, L"DeviceIoControl",
       native::SystemErrorText(ERROR_NOT_SUPPORTED), true},
      {"an existing reparse point cannot be read",
       [](NtfsModel& model, const std::wstring& name) {
         // Points elsewhere on purpose: had the data been readable, the status would be
         // JunctionTargetMismatch.
         SeamPlantJunction(name, name + L"-elsewhere");
         model.FailNext(FileCall::kDeviceIoControl, ERROR_NOT_A_REPARSE_POINT);
       },
       native::JunctionError, L"DeviceIoControl",
       native::SystemErrorText(ERROR_NOT_A_REPARSE_POINT), true},
  };
  for (const Case& c : cases) Run(c);
}

TEST(MountPointDataTest, SubstituteNameIsReadOnlyFromTheBytesReturned) {
  std::vector<unsigned char> data = MountPointData(L"C:\\x");
  std::wstring name = L"unchanged";
  ASSERT_TRUE(native::MountPointSubstituteName(
      data.data(), static_cast<DWORD>(data.size()), &name));
  // The name has 8 characters, or 16 bytes, after 16 bytes of header. Of the shorter sizes below,
  // 28 bytes hold only 6 of the characters and 12 end inside the header.
  EXPECT_EQ(name, L"\\??\\C:\\x");
  // Fewer bytes than the name needs, or than the fields that place it.
  EXPECT_FALSE(native::MountPointSubstituteName(data.data(), 16 + 12, &name));
  EXPECT_FALSE(native::MountPointSubstituteName(data.data(), 12, &name));
  // An offset that points past the data.
  data.resize(native::kReparseBufferSize);
  // Sets the name's offset, low byte first, to 0x3FF0 or 16368. Counted from the end of the
  // 16-byte header, that is byte 16384.
  data[8] = 0xF0;
  data[9] = 0x3F;
  EXPECT_FALSE(native::MountPointSubstituteName(
      data.data(), native::kReparseBufferSize, &name));
}

TEST(JunctionErrorTextTest, FormatHex32GivesEightLowerCaseDigits) {
  EXPECT_EQ(native::FormatHex32(0), L"00000000");
  EXPECT_EQ(native::FormatHex32(31), L"0000001f");
  EXPECT_EQ(native::FormatHex32(0x89ABCDEF), L"89abcdef");
  EXPECT_EQ(native::FormatHex32(4294967295u), L"ffffffff");
}

TEST(JunctionErrorTextTest, SystemErrorTextIsTheSystemsMessage) {
  // No error gives no text, which the fault case with an empty detail relies on.
  EXPECT_EQ(native::SystemErrorText(0), L"");
  const std::wstring text = native::SystemErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_GT(text.size(), 2u);
  // The line end that the system puts after its messages is kept.
  EXPECT_THAT(Utf8(text), EndsWith("\r\n"));
  // The code, unknown to the system, appears in unsigned decimal. Only the start is compared,
  // which leaves open the second code, that of the failed formatting.
  EXPECT_THAT(Utf8(native::SystemErrorText(0xDEADBEEF)),
              testing::StartsWith("Error code 3735928559; cannot format message "
                                  "due to error code "));
}

TEST(JunctionErrorTextTest, MakeErrorTextJoinsItsParts) {
  EXPECT_EQ(native::MakeErrorText("C:\\src\\file.cc", 42, "CreateFileW",
                                  L"\\\\?\\C:\\j", L"err=0x00000005"),
            L"ERROR: C:\\src\\file.cc(42): CreateFileW(\\\\?\\C:\\j): "
            L"err=0x00000005");
  // Same layout as above, with the system's message for the code as the detail.
  EXPECT_EQ(native::MakeErrorTextForCode("a.cc", 7, "DeviceIoControl", L"x",
                                         ERROR_ACCESS_DENIED),
            L"ERROR: a.cc(7): DeviceIoControl(x): " +
                native::SystemErrorText(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace korvat::test
