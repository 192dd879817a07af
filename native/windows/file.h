// NTFS directory junctions (mount-point reparse points): creating one,
// opening a path to read its reparse data, and the wide error texts of these
// operations. Nothing here prints or ends the process; results are a status
// and, when asked for, a text that the caller reports.
#ifndef KORVAT_NATIVE_WINDOWS_FILE_H_
#define KORVAT_NATIVE_WINDOWS_FILE_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvat::native {

enum JunctionStatus : int {
  // The junction exists at the name and points at the target: just made, or
  // already there with the same target (ASCII letter case ignored).
  JunctionReady = 0,
  // Any other failure; comes with an error text.
  JunctionError = 1,
  // The target is longer than kMaxJunctionTargetLength; comes with a text.
  JunctionTargetTooLong = 2,
  // The name is a reparse point with another target.
  JunctionTargetMismatch = 3,
  // The name is an ordinary directory or a file, or a non-empty directory.
  JunctionNameOccupied = 4,
  // Opening the name was refused with ERROR_SHARING_VIOLATION.
  JunctionNameInUse = 5,
  // The name or its parent directory does not exist.
  JunctionNameMissing = 6,
};

// The largest reparse data the file system takes or returns
// (MAXIMUM_REPARSE_DATA_BUFFER_SIZE).
constexpr DWORD kReparseBufferSize = 16 * 1024;

// The longest target whose mount-point data (8-byte header, 8 bytes of name
// offsets, "\??\" + target + NUL, target + NUL) fits kReparseBufferSize.
constexpr size_t kMaxJunctionTargetLength = 4089;

// Makes `name` a junction to the directory `target`. Either may carry a
// namespace prefix ("\\?\", "\\.\", "\??\"); a name without one gets
// "\\?\". A directory made here is left in place whatever the outcome. For
// JunctionError and JunctionTargetTooLong the text replaces `*error` when
// `error` is not null; other statuses leave it untouched.
JunctionStatus CreateJunction(const std::wstring& name,
                              const std::wstring& target, std::wstring* error);

// "ERROR: " + source_path + "(" + line + "): " + function + "(" + argument +
// "): " + detail. The source path and the function name are ASCII; each
// byte becomes the wide character of the same value.
std::wstring MakeErrorText(const char* source_path, unsigned line,
                           const char* function, const std::wstring& argument,
                           const std::wstring& detail);

// MakeErrorText with the system's text for `code` as detail.
std::wstring MakeErrorTextForCode(const char* source_path, unsigned line,
                                  const char* function,
                                  const std::wstring& argument, DWORD code);

// The system's message for `code` in the user's default language, with the
// line break it ends in. False, with the reason in the thread's last error,
// when the system has none. The one place that asks the message tables.
bool SystemMessageText(DWORD code, std::wstring* text);

// SystemMessageText, or a text naming both codes when there is none; empty
// for 0.
std::wstring SystemErrorText(DWORD code);

// Eight lower-case hexadecimal digits, without "0x".
std::wstring FormatHex32(uint32_t value);

// The attributes of the first entry FindFirstFileW finds for `path`, or
// INVALID_FILE_ATTRIBUTES.
DWORD FindFileAttributes(const std::wstring& path);

// Opens `path` itself (a reparse point is not followed) with no sharing, for
// reading or for reading and writing. Returns what CreateFileW returns; the
// caller closes it.
enum class ReparseAccess { kRead, kReadWrite };
HANDLE OpenForReparseData(const std::wstring& path, ReparseAccess access);

// The substitute name of reparse data read in the mount-point layout (the
// layout is assumed whatever the tag says). `size` is the number of bytes
// the file system returned. False when the recorded offset and length do
// not lie within those bytes, or the length is odd.
bool MountPointSubstituteName(const unsigned char* data, DWORD size,
                              std::wstring* name);

}  // namespace korvat::native

#endif  // KORVAT_NATIVE_WINDOWS_FILE_H_
