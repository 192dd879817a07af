// Every file-system call the launcher makes, in one place. Each takes a
// path as the launcher has it and makes it absolute with the "\\?\" prefix
// first, so that a path of any length works without a machine-wide
// setting; the calls go through the file-system seam where it has them.
#ifndef KORVAT_LAUNCHER_FILES_H_
#define KORVAT_LAUNCHER_FILES_H_

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "util/file_windows.h"
#include "util/scoped_handle.h"

namespace korvat::launcher {

// `path` made absolute against the current directory, with the "\\?\"
// prefix; "NUL" for the null device, empty for empty. Ends the process with
// a launcher error when the path cannot be converted (network,
// drive-relative or Unix-style paths).
std::wstring AbsoluteWindowsPathOrExit(const wchar_t* path);

// Each makes one Windows call with AbsoluteWindowsPathOrExit(path), so an
// unconvertible path ends the process even for a mere existence test.
// The removals leave the reason of a failure in the thread's last error.
bool RemoveEmptyDirectoryOrExit(const wchar_t* path);
bool DeleteFileAtPathOrExit(const wchar_t* path);
bool IsExistingDirectoryOrExit(const wchar_t* path);
// True for any existing entry that is not a directory.
bool IsExistingFileOrExit(const wchar_t* path);

// The launcher's own plain files beside it (the classpath jar, its
// manifest, the lock file) are written, found and deleted past the
// file-system seam, by the system's own calls: the seam stands for the
// junctions and what the walks see.
bool DeleteOwnFile(const std::wstring& path);
// The files of `directory` as the system lists them.
std::vector<std::wstring> OwnFilesIn(const std::wstring& directory);

// The same test for a path that may not convert: it then asks about the
// path as given, and never ends the process.
bool IsExistingFile(const std::wstring& path);

// Opens `path` to read its bytes through the C runtime, by its "\\?\" form
// where it converts and as given where not (a network path); null, with
// errno set, when it cannot be opened. Never ends the process.
std::FILE* OpenToReadBytes(const std::wstring& path);

// Creates the directory `path` and its missing ancestors by the "\\?\" form
// of `path` (tessel_util::MakeDirectoriesW, which takes a path as given;
// `mode` is carried down). True when the directory exists afterwards.
bool MakeDirectoriesOrExit(const std::wstring& path, int mode);

// The path of the running image, which holds this copy's launch info, as
// the system gives it (GetModuleFileNameW). False, with the reason in the
// thread's last error, when the system does not tell; `*path` is then
// text of NULs, which reads as empty.
bool OwnImagePath(std::wstring* path);

// The final path of the existing directory `directory` (its junctions and
// links resolved, no namespace prefix), as the system reports it; of a
// file alike. False when it cannot be opened or has no such path.
bool FinalDirectoryPath(const std::wstring& directory, std::wstring* final_path);

// The short (8.3) form of the existing `path` (GetShortPathNameW): each
// component by its short name where the volume gave it one, else as it
// is. False when the system cannot tell, or the form is MAX_PATH long or
// longer. The one call that takes the path as given.
bool ShortPath(const std::wstring& path, std::wstring* short_path);

// Whether `a` and `b` name one existing file, however each is spelled: the
// same volume and file index. False when either cannot be made absolute or
// opened; never ends the process.
bool NameTheSameFile(const std::wstring& a, const std::wstring& b);
// The same for two open handles.
bool HandlesNameTheSameFile(HANDLE a, HANDLE b);

// Whether `handle`, the C runtime's handle of a standard stream, can take
// text. A process started without that standard handle (a GUI program
// started from Explorer, or by a parent that gave it none) has -2 there
// ("_get_osfhandle", Microsoft's C runtime reference), and a parent may
// also have passed null, INVALID_HANDLE_VALUE or a value that names
// nothing in this process: for each of them GetFileType fails rather than
// report a type ("GetFileType", Microsoft's Win32 reference:
// FILE_TYPE_UNKNOWN with an error set; the two negative values are the
// pseudo-handles of the process and the thread, which are no files).
bool IsUsableStreamHandle(HANDLE handle);

// Writes all of `bytes` to the open `handle` (a file, pipe or console
// handle). False on any failure, with `*error` set to the reason on one
// line.
bool WriteAll(HANDLE handle, std::string_view bytes, std::wstring* error);

// Creates `path`, or truncates it, and writes `bytes` to it. False on any
// failure, with `*error` set to the reason, "(error: N): " and the system's
// text without its line break; whatever was written stays. With
// `kept_open`, the file stays open there, shared for reading only: others
// may read it, but neither write nor delete it while it is open.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes,
                    std::wstring* error,
                    tessel_util::ScopedHandle* kept_open = nullptr);

// A whole file mapped for reading; no bytes for an empty file.
struct FileView {
  const char* bytes = nullptr;
  size_t size = 0;
};
enum class MapStatus { kMapped, kCannotOpen, kCannotRead };
// Maps the file at `path` for reading, sharing it for reading and writing
// as the runtime's fopen does: as many bytes as its size when read, which
// the view holds, also should another program write the file meanwhile
// (kCannotRead when it was cut shorter before the mapping was made). The
// file's handles are closed again; the view keeps it mapped until
// UnmapFile.
MapStatus MapWholeFileOrExit(const std::wstring& path, FileView* view);
void UnmapFile(const FileView& view);

// Opens `path` for reading and writing, shared in every way (so that any
// holder may delete it), creating it or not as `disposition` says
// (CreateFileW's OPEN_ALWAYS, OPEN_EXISTING). Null when it cannot be
// opened, with the reason in the thread's last error.
tessel_util::ScopedHandle OpenSharedFile(const std::wstring& path,
                                         DWORD disposition);

// Locks the first byte of the open file with LockFileEx `flags`, and
// unlocks it.
bool LockFirstByte(HANDLE file, DWORD flags);
void UnlockFirstByte(HANDLE file);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_FILES_H_
