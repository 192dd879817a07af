/*
 * Lets the same junction tests run against an NTFS model and, where a probe shows that the system
 * can make junctions, against the real file system. JunctionBackends picks the backends, and a
 * JunctionSandbox gives each test a directory on one of them. The helper functions make, plant,
 * open and list entries through FileSystem(), so test code need not know which backend is in use.
 * The byte builders lay out reparse data by hand, and SeamPlantReparsePoint attaches it to a new
 * directory.
 */
#include "test/harness/junction_sandbox.h"

#include <winioctl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "native/windows/file_system.h"
#include "test/harness/harness.h"

namespace korvat::test {
namespace {

using native::FileSystem;
using native::FileSystemCalls;

// The first flag is required to open a directory at all; the second opens a junction or link
// itself and not what it points to.
constexpr DWORD kOpenItself =
    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// Low byte first, as reparse data needs it: 0x1234 is stored as 34 12. Bits above the sixteenth
// are dropped.
void Append16(std::vector<unsigned char>* data, size_t value) {
  data->push_back(static_cast<unsigned char>(value & 0xFF));
  data->push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

// The two-byte terminator written here is not part of the name lengths in the headers, so the
// callers add 2 for it when they compute offsets and totals.
void AppendText(std::vector<unsigned char>* data, const std::wstring& text) {
  for (wchar_t c : text) Append16(data, static_cast<size_t>(c));
  Append16(data, 0);
}

std::wstring TempBase() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  std::wstring base(temp, length);
  while (!base.empty() && base.back() == L'\\') base.pop_back();
  return base;
}

// A new directory under the temporary directory, made with `calls`.
std::wstring MakeTempDirectory(const FileSystemCalls& calls,
                               const wchar_t* tag) {
  static std::atomic<int> counter{0};
  const std::wstring base = TempBase();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path = base + L"\\" + tag + L"-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount()) + L"-" +
                              std::to_wstring(counter++);
    if (calls.CreateDirectoryW(path.c_str(), nullptr)) return path;
  }
  // An empty string means that all 100 names failed; callers must check for it before they build
  // paths on it.
  return std::wstring();
}

// Removes `path` and what is below it with the system's calls. Reparse
// points are removed as themselves and never entered, so nothing outside
// the tree is touched.
void RemoveTree(const FileSystemCalls& calls, const std::wstring& path) {
  const std::wstring prefixed = L"\\\\?\\" + path;
  WIN32_FIND_DATAW entry;
  const HANDLE find =
      calls.FindFirstFileW((prefixed + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      const std::wstring prefixed_child = L"\\\\?\\" + child;
      const DWORD attributes = entry.dwFileAttributes;
      // This test must come before the directory test, because a junction carries both attributes.
      // In the other order the walk would enter the junction and delete the files of its target.
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          calls.RemoveDirectoryW(prefixed_child.c_str());
        } else {
          calls.DeleteFileW(prefixed_child.c_str());
        }
      } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(calls, child);
      } else {
        calls.DeleteFileW(prefixed_child.c_str());
      }
    } while (calls.FindNextFileW(find, &entry));
    // Closed before the directory is removed, since an open search handle would keep it from going
    // away.
    calls.FindClose(find);
  }
  calls.RemoveDirectoryW(prefixed.c_str());
}

bool ProbeSystem(std::string* why) {
  // Asks for the system's own calls and not FileSystem(), since the question is what the real file
  // system can do.
  const FileSystemCalls& calls = native::SystemFileSystem();
  const std::wstring dir = MakeTempDirectory(calls, L"korvat-probe");
  if (dir.empty()) {
    *why = "no temporary directory to probe in";
    return false;
  }
  const std::wstring junction = L"\\\\?\\" + dir + L"\\junction";
  bool made = false;
  if (calls.CreateDirectoryW(junction.c_str(), nullptr)) {
    const HANDLE handle = calls.CreateFileW(
        junction.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
        OPEN_EXISTING, kOpenItself, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      // The junction points at its own parent directory, so no outside target is needed.
      // RemoveTree removes it without entering it and so does not loop.
      std::vector<unsigned char> data = MountPointData(dir);
      DWORD bytes = 0;
      if (calls.DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, data.data(),
                                static_cast<DWORD>(data.size()), nullptr, 0,
                                &bytes, nullptr)) {
        made = (calls.GetFileAttributesW(junction.c_str()) &
                FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        *why = "the system made a junction";
      } else {
        *why = "FSCTL_SET_REPARSE_POINT failed with error " +
               std::to_string(GetLastError());
      }
      calls.CloseHandle(handle);
    }
  }
  // Reached with nothing in `why` when the directory could not be made or opened; the caller
  // passes in an empty string.
  if (why->empty()) *why = "could not make a directory to probe with";
  RemoveTree(calls, dir);
  return made;
}

}  // namespace

bool SystemMakesJunctions(std::string* why) {
  // Both statics are set up once per process, so the probe touches the disk a single time and
  // later calls return the same answer and reason. `outcome` is declared first because the probe
  // writes to it.
  static std::string outcome;
  static const bool makes = ProbeSystem(&outcome);
  if (why != nullptr) *why = outcome;
  return makes;
}

std::vector<JunctionBackend> JunctionBackends() {
  // The model is in the list on every system, so parameterised tests always have at least one
  // backend.
  std::vector<JunctionBackend> backends = {JunctionBackend::kModel};
  if (SystemMakesJunctions()) backends.push_back(JunctionBackend::kSystem);
  return backends;
}

std::string JunctionBackendName(JunctionBackend backend) {
  // Used in test names through JunctionBackendParamName, where GoogleTest accepts only letters,
  // digits and underscores.
  return backend == JunctionBackend::kSystem ? "Ntfs" : "Model";
}

std::string JunctionBackendParamName(
    const testing::TestParamInfo<JunctionBackend>& info) {
  return JunctionBackendName(info.param);
}

// GoogleTest finds this overload by argument-dependent lookup and prints the name in its messages
// in place of a bare enum value.
void PrintTo(JunctionBackend backend, std::ostream* out) {
  *out << JunctionBackendName(backend);
}

void ReportJunctionBackends() {
  static bool reported = false;
  if (reported) return;
  reported = true;
  std::string why;
  if (SystemMakesJunctions(&why)) {
    std::printf("[ backends ] junction tests run on this system's NTFS and "
                "on the NTFS model\n");
  } else {
    std::printf("[ backends ] junction tests run on the NTFS model only; "
                "this system makes no junctions (%s)\n", why.c_str());
  }
  // Flushed at once so that the line is not left in the buffer if a test ends the process
  // abruptly.
  std::fflush(stdout);
}

JunctionSandbox::JunctionSandbox(JunctionBackend backend) {
  if (backend == JunctionBackend::kModel) {
    model_ = std::make_unique<NtfsModel>(L"M:\\");
    path_ = L"M:\\sandbox";
    SeamMakeDirectory(path_);
    return;
  }
  path_ = MakeTempDirectory(FileSystem(), L"korvat-junction");
  if (path_.empty()) ADD_FAILURE() << "cannot make a sandbox directory";
}

JunctionSandbox::~JunctionSandbox() {
  // Only a directory on the real disk needs removing. The check for an empty path matters: after a
  // failed setup there is no tree to walk.
  if (!model_ && !path_.empty()) RemoveTree(FileSystem(), path_);
}

void JunctionSandbox::ExpectNoLeaks() const {
  // Does nothing on the real system, so a test can call it for either backend.
  if (model_ == nullptr) return;
  EXPECT_EQ(model_->open_handles(), 0u) << "handles left open";
  EXPECT_THAT(model_->misuse(), ::testing::IsEmpty());
}

std::vector<unsigned char> MountPointData(const std::wstring& target) {
  const std::wstring substitute = L"\\??\\" + target;
  const size_t substitute_bytes = substitute.size() * 2;
  const size_t print_bytes = target.size() * 2;
  std::vector<unsigned char> data;
  // ReparseTag, little-endian.
  for (int shift = 0; shift < 32; shift += 8) {
    data.push_back(
        static_cast<unsigned char>((IO_REPARSE_TAG_MOUNT_POINT >> shift) & 0xFF));
  }
  // For the target M:\t the print name takes 8 bytes and the substitute name 16, so names is 16 +
  // 2 + 8 + 2 = 28.
  const size_t names = substitute_bytes + 2 + print_bytes + 2;
  // The 8 covers the four 16-bit offset and length fields; the tag, this length and Reserved are
  // not counted. With names at 28 it stores 36, and the whole buffer is 44 bytes.
  Append16(&data, 8 + names);              // ReparseDataLength
  Append16(&data, 0);                      // Reserved
  Append16(&data, 0);                      // SubstituteNameOffset
  Append16(&data, substitute_bytes);       // SubstituteNameLength
  Append16(&data, substitute_bytes + 2);   // PrintNameOffset
  Append16(&data, print_bytes);            // PrintNameLength
  AppendText(&data, substitute);
  AppendText(&data, target);
  return data;
}

std::vector<unsigned char> SymbolicLinkData(const std::wstring& target,
                                            bool relative) {
  // A relative target is stored as it stands, since the NT prefix would make it absolute.
  const std::wstring substitute = relative ? target : L"\\??\\" + target;
  const size_t print_bytes = target.size() * 2;
  const size_t substitute_bytes = substitute.size() * 2;
  std::vector<unsigned char> data;
  Append16(&data, IO_REPARSE_TAG_SYMLINK & 0xFFFF);  // ReparseTag
  Append16(&data, IO_REPARSE_TAG_SYMLINK >> 16);
  // The fixed part is 12 and not 8 because symbolic links have a 32-bit Flags field after the name
  // fields. The relative target t\f gives 12 + 6 + 2 + 6 + 2 = 28.
  Append16(&data, 12 + print_bytes + 2 + substitute_bytes + 2);
  Append16(&data, 0);                       // Reserved
  // The print name comes first here, the reverse of MountPointData, so the substitute name starts
  // after it and its terminator: at 8 for t\f.
  Append16(&data, print_bytes + 2);         // SubstituteNameOffset
  Append16(&data, substitute_bytes);        // SubstituteNameLength
  Append16(&data, 0);                       // PrintNameOffset
  Append16(&data, print_bytes);             // PrintNameLength
  Append16(&data, relative ? SYMLINK_FLAG_RELATIVE : 0);  // Flags
  Append16(&data, 0);
  AppendText(&data, target);
  AppendText(&data, substitute);
  return data;
}

void SeamMakeDirectory(const std::wstring& path) {
  EXPECT_TRUE(FileSystem().CreateDirectoryW(path.c_str(), nullptr))
      << Utf8(path) << ": error " << GetLastError();
}

void SeamMakeFile(const std::wstring& path) {
  // CREATE_NEW fails if the file exists, so a test cannot silently reuse one. The file stays
  // empty.
  SeamHandle file(FileSystem().CreateFileW(path.c_str(), GENERIC_WRITE, 0,
                                           nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_NE(file.get(), INVALID_HANDLE_VALUE)
      << Utf8(path) << ": error " << GetLastError();
}

void SeamPlantJunction(const std::wstring& path, const std::wstring& target) {
  SeamPlantReparsePoint(path, MountPointData(target));
}

void SeamPlantReparsePoint(const std::wstring& path,
                           const std::vector<unsigned char>& data) {
  // Reparse data is set on an existing directory, which must be empty for a mount point, so a new
  // one is made first; a path already in use is reported as a failure.
  SeamMakeDirectory(path);
  SeamHandle handle = SeamOpen(path, GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_NE(handle.get(), INVALID_HANDLE_VALUE) << Utf8(path);
  // DeviceIoControl takes a non-const input pointer, hence the copy.
  std::vector<unsigned char> in = data;
  DWORD bytes = 0;
  EXPECT_TRUE(FileSystem().DeviceIoControl(
      handle.get(), FSCTL_SET_REPARSE_POINT, in.data(),
      static_cast<DWORD>(in.size()), nullptr, 0, &bytes, nullptr))
      << Utf8(path) << ": error " << GetLastError();
}

std::vector<unsigned char> SeamReadReparseData(const std::wstring& path) {
  // Access 0 is enough to query reparse data. A path that cannot be opened and one that is no
  // reparse point both give an empty vector.
  SeamHandle handle = SeamOpen(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (handle.get() == INVALID_HANDLE_VALUE) return {};
  // The largest size that reparse data can have, so one call is enough; the vector is then cut to
  // the bytes returned.
  std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD bytes = 0;
  if (!FileSystem().DeviceIoControl(handle.get(), FSCTL_GET_REPARSE_POINT,
                                    nullptr, 0, data.data(),
                                    static_cast<DWORD>(data.size()), &bytes,
                                    nullptr)) {
    return {};
  }
  data.resize(bytes);
  return data;
}

DWORD SeamAttributes(const std::wstring& path) {
  return FileSystem().GetFileAttributesW(path.c_str());
}

DWORD KindOf(DWORD attributes) {
  // The error value has every bit set, so masking it would make a missing path look like a
  // junction.
  if (attributes == INVALID_FILE_ATTRIBUTES) return attributes;
  return attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
}

SeamHandle SeamOpen(const std::wstring& path, DWORD access, DWORD share) {
  return SeamHandle(FileSystem().CreateFileW(path.c_str(), access, share,
                                             nullptr, OPEN_EXISTING,
                                             kOpenItself, nullptr));
}

// Names keep the order of the search and are not sorted. The prefix requires `directory` to be a
// full path with backslashes.
std::vector<std::wstring> SeamList(const std::wstring& directory) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  const HANDLE find = FileSystem().FindFirstFileW(
      (L"\\\\?\\" + directory + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FileSystem().FindNextFileW(find, &entry));
  FileSystem().FindClose(find);
  return names;
}

}  // namespace korvat::test
