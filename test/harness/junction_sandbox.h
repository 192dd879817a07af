// Where junction tests run: on the system's own file system when it makes
// junctions (NTFS on Windows), and always also on the NTFS model, so that
// one table of cases runs against both where both exist. Helpers here act
// through the file-system seam, so they reach whichever is in place, and
// build reparse data independently of the code under test.
#ifndef KORVAT_TEST_HARNESS_JUNCTION_SANDBOX_H_
#define KORVAT_TEST_HARNESS_JUNCTION_SANDBOX_H_

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "native/windows/file_system.h"
#include "test/harness/ntfs_model.h"

namespace korvat::test {

enum class JunctionBackend { kSystem, kModel };

// Whether the system makes a junction in its temporary directory; probed
// once per process with the system's own calls. `why` (optional) gets a
// short description of the outcome.
bool SystemMakesJunctions(std::string* why = nullptr);

// The model, and the system too when it makes junctions.
std::vector<JunctionBackend> JunctionBackends();
// "Ntfs" or "Model", for test names.
std::string JunctionBackendName(JunctionBackend backend);
std::string JunctionBackendParamName(
    const testing::TestParamInfo<JunctionBackend>& info);
void PrintTo(JunctionBackend backend, std::ostream* out);
// Prints, once per process, which backends the junction tests run on and
// why the system's own file system is left out when it is.
void ReportJunctionBackends();

// A fresh, empty directory on the chosen backend. On the system it is made
// under the temporary directory and removed afterwards, junctions as
// junctions (never through them); on the model it lives as long as the
// model, which is in place for the object's lifetime.
class JunctionSandbox {
 public:
  explicit JunctionSandbox(JunctionBackend backend);
  ~JunctionSandbox();
  JunctionSandbox(const JunctionSandbox&) = delete;
  JunctionSandbox& operator=(const JunctionSandbox&) = delete;

  // A plain drive-absolute path without prefix or trailing separator.
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& relative) const {
    return path_ + L"\\" + relative;
  }
  // Null on the system's file system.
  NtfsModel* model() const { return model_.get(); }

  // On the model: no handle was left open and no call was misused.
  void ExpectNoLeaks() const;

 private:
  std::unique_ptr<NtfsModel> model_;
  std::wstring path_;
};

// A handle of the seam, closed through the seam.
using SeamHandle = native::ScopedFileHandle;

// Mount-point reparse data pointing at `target` (no prefix) as the file
// system stores it: "\??\" + target + NUL, then target + NUL.
std::vector<unsigned char> MountPointData(const std::wstring& target);

// A directory symbolic link's reparse data (IO_REPARSE_TAG_SYMLINK): the
// 4-byte Flags field (SYMLINK_FLAG_RELATIVE when `relative`) after the
// name fields, then the print name `target` and the substitute name, which
// is "\??\" + target for an absolute link and `target` as it stands for
// a relative one. The print name comes first, as the names' offsets allow.
std::vector<unsigned char> SymbolicLinkData(const std::wstring& target,
                                            bool relative);

// Through the seam: a directory, an empty file, a junction made without
// the code under test, a new directory holding the reparse data `data`,
// and the reparse data of a path (empty when it has none). Failures are
// test failures.
void SeamMakeDirectory(const std::wstring& path);
void SeamMakeFile(const std::wstring& path);
void SeamPlantJunction(const std::wstring& path, const std::wstring& target);
void SeamPlantReparsePoint(const std::wstring& path,
                           const std::vector<unsigned char>& data);
std::vector<unsigned char> SeamReadReparseData(const std::wstring& path);
DWORD SeamAttributes(const std::wstring& path);
// Only the DIRECTORY and REPARSE_POINT bits of `attributes` (which file
// systems set others beside them, such as ARCHIVE, varies), or
// INVALID_FILE_ATTRIBUTES.
DWORD KindOf(DWORD attributes);
// Opens `path` itself (not followed) with `access` and `share`.
SeamHandle SeamOpen(const std::wstring& path, DWORD access, DWORD share);
// The names in a directory, "." and ".." left out, in listing order.
std::vector<std::wstring> SeamList(const std::wstring& directory);

}  // namespace korvat::test

#endif  // KORVAT_TEST_HARNESS_JUNCTION_SANDBOX_H_
