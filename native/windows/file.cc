// NTFS directory junctions: creating one, reading its mount-point data back,
// and the error texts of these operations.
#include "native/windows/file.h"

#include <winioctl.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "native/windows/file_system.h"
#include "native/windows/little_endian.h"
#include "native/windows/text.h"

namespace korvat::native {
namespace {

constexpr char kSourcePath[] = __FILE__;

// The mount-point form of REPARSE_DATA_BUFFER: a ULONG tag, a USHORT data
// length and a reserved USHORT, then four USHORTs that place the two names
// in the path buffer (offsets relative to the path buffer, all in bytes).
constexpr size_t kTagOffset = 0;
constexpr size_t kDataLengthOffset = 4;
constexpr size_t kSubstituteNameOffsetField = 8;
constexpr size_t kSubstituteNameLengthField = 10;
constexpr size_t kPrintNameOffsetField = 12;
constexpr size_t kPrintNameLengthField = 14;
constexpr size_t kPathBufferOffset = 16;
constexpr size_t kHeaderSize = 8;

// The NT namespace prefix that a mount point's substitute name starts with.
constexpr wchar_t kNtPrefix[] = L"\\??\\";
constexpr size_t kNtPrefixLength = 4;

uint16_t ReadU16(const unsigned char* data, size_t offset) {
  return LoadLittleEndian<uint16_t>(data + offset);
}

void WriteU16(unsigned char* data, size_t offset, size_t value) {
  StoreLittleEndian(data + offset, static_cast<uint16_t>(value));
}

void WriteU32(unsigned char* data, size_t offset, uint32_t value) {
  StoreLittleEndian(data + offset, value);
}

void WriteChars(unsigned char* data, size_t offset, const wchar_t* chars,
                size_t count) {
  std::memcpy(data + offset, chars, count * sizeof(wchar_t));
}

// Lays out the mount-point data for `target` (n characters, no prefix) in
// the zero-filled `data` and returns the length to hand to
// FSCTL_SET_REPARSE_POINT: the header plus 4n + 20.
DWORD LayOutMountPoint(std::wstring_view target, unsigned char* data) {
  const size_t n = target.size();
  const size_t substitute_length = (kNtPrefixLength + n) * sizeof(wchar_t);
  const size_t print_offset = substitute_length + sizeof(wchar_t);
  const size_t print_length = n * sizeof(wchar_t);
  const size_t data_length = 8 + print_offset + print_length + sizeof(wchar_t);
  WriteU32(data, kTagOffset, IO_REPARSE_TAG_MOUNT_POINT);
  WriteU16(data, kDataLengthOffset, data_length);
  WriteU16(data, kSubstituteNameOffsetField, 0);
  WriteU16(data, kSubstituteNameLengthField, substitute_length);
  WriteU16(data, kPrintNameOffsetField, print_offset);
  WriteU16(data, kPrintNameLengthField, print_length);
  // The terminators after both names are the buffer's zeros.
  WriteChars(data, kPathBufferOffset, kNtPrefix, kNtPrefixLength);
  WriteChars(data, kPathBufferOffset + kNtPrefixLength * sizeof(wchar_t),
             target.data(), n);
  WriteChars(data, kPathBufferOffset + print_offset, target.data(), n);
  return static_cast<DWORD>(kHeaderSize + data_length);
}

// Whether the substitute name in `data` (`size` bytes returned) is "\??\"
// (or any four characters) followed by `target`, ASCII case ignored.
bool SubstituteNameIs(const unsigned char* data, DWORD size,
                      std::wstring_view target) {
  std::wstring name;
  if (!MountPointSubstituteName(data, size, &name) ||
      name.size() != kNtPrefixLength + target.size()) {
    return false;
  }
  for (size_t i = 0; i < target.size(); ++i) {
    if (AsciiLower(name[kNtPrefixLength + i]) != AsciiLower(target[i])) {
      return false;
    }
  }
  return true;
}

// Appends `label` and the eight lower-case hexadecimal digits of `value`.
void AppendHexField(std::wstring* text, const char* label, uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  AppendWidenedBytes(text, label);
  for (int shift = 28; shift >= 0; shift -= 4) {
    *text += static_cast<wchar_t>(kDigits[(value >> shift) & 0xF]);
  }
}

// Puts the error text of a failure at `line` of this unit in `*error`, when
// the caller asked for one, and gives `status`.
JunctionStatus Fail(JunctionStatus status, std::wstring* error, unsigned line,
                    const char* function, const std::wstring& argument,
                    const std::wstring& detail) {
  if (error != nullptr) {
    *error = MakeErrorText(kSourcePath, line, function, argument, detail);
  }
  return status;
}

// Fail with the system's text for `code`, the last error of the failed call.
JunctionStatus FailWithCode(std::wstring* error, unsigned line,
                            const char* function,
                            const std::wstring& argument, DWORD code) {
  return Fail(JunctionError, error, line, function, argument,
              SystemErrorText(code));
}

// Opens `path` itself (a reparse point is not followed, a directory can be
// opened): FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a
// directory, FILE_FLAG_OPEN_REPARSE_POINT opens an existing junction itself
// rather than its target.
HANDLE OpenItself(const wchar_t* path, DWORD access, DWORD share) {
  return FileSystem().CreateFileW(
      path, access, share, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Steps after the name has been opened: decide from its attributes whether
// to write the junction, compare with an existing one, or refuse.
JunctionStatus FinishJunction(HANDLE handle, bool created,
                              const std::wstring& name,
                              std::wstring_view target, std::wstring* error) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!FileSystem().GetFileInformationByHandle(handle, &info) ||
      info.dwFileAttributes == INVALID_FILE_ATTRIBUTES) {
    return FailWithCode(error, __LINE__, "GetFileInformationByHandle", name,
                        GetLastError());
  }
  const DWORD attributes = info.dwFileAttributes;

  // Reparse data of the largest size the file system handles, built and
  // read in place.
  alignas(8) unsigned char data[kReparseBufferSize] = {};
  DWORD bytes = 0;

  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // FSCTL_GET_REPARSE_POINT needs no access right, so the handle of
    // either open will do.
    if (!FileSystem().DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr,
                                      0, data, kReparseBufferSize, &bytes,
                                      nullptr)) {
      return FailWithCode(error, __LINE__, "DeviceIoControl", name,
                          GetLastError());
    }
    return SubstituteNameIs(data, bytes, target) ? JunctionReady
                                                 : JunctionTargetMismatch;
  }
  if (!created) return JunctionNameOccupied;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    // Something replaced the new directory before it was opened.
    std::wstring detail;
    AppendHexField(&detail, "attrs=0x", attributes);
    return Fail(JunctionError, error, __LINE__, "GetFileInformationByHandle",
                name, detail);
  }

  const DWORD length = LayOutMountPoint(target, data);
  if (!FileSystem().DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, data,
                                    length, nullptr, 0, &bytes, nullptr)) {
    const DWORD code = GetLastError();
    // The file system refuses a mount point on a directory with entries:
    // another process filled it in the meantime.
    if (code == ERROR_DIR_NOT_EMPTY) return JunctionNameOccupied;
    return FailWithCode(error, __LINE__, "DeviceIoControl", name, code);
  }
  return JunctionReady;
}

}  // namespace

JunctionStatus CreateJunction(const std::wstring& name,
                              const std::wstring& target, std::wstring* error) {
  std::wstring_view plain_target(target);
  if (HasNamespacePrefix(target.c_str())) {
    plain_target.remove_prefix(kNtPrefixLength);
  }
  if (plain_target.size() > kMaxJunctionTargetLength) {
    return Fail(JunctionTargetTooLong, error, __LINE__, "CreateJunction",
                std::wstring(plain_target),
                WidenBytes("target path is too long"));
  }
  std::wstring full_name = name;
  if (!HasNamespacePrefix(name.c_str())) PrependText(&full_name, L"\\\\?\\");
  const wchar_t* path = full_name.c_str();

  if (FileSystem().CreateDirectoryW(path, nullptr)) {
    ScopedFileHandle handle(
        OpenItself(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ));
    if (IsUsableHandle(handle.get())) {
      return FinishJunction(handle.get(), true, full_name, plain_target, error);
    }
  }

  // The name was there already (or the new directory could not be opened
  // for writing): open it without asking for data access, only to look.
  ScopedFileHandle handle(OpenItself(
      path, 0, kShareAll));
  if (!IsUsableHandle(handle.get())) {
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION) return JunctionNameInUse;
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      return JunctionNameMissing;
    }
    const DWORD attributes = FindFileAttributes(full_name);
    std::wstring detail;
    AppendHexField(&detail, "err=0x", code);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      AppendWidenedBytes(&detail, ", invalid attributes");
    } else {
      AppendHexField(&detail, ", attr=0x", attributes);
    }
    return Fail(JunctionError, error, __LINE__, "CreateFileW", full_name,
                detail);
  }
  return FinishJunction(handle.get(), false, full_name, plain_target, error);
}

std::wstring MakeErrorText(const char* source_path, unsigned line,
                           const char* function, const std::wstring& argument,
                           const std::wstring& detail) {
  std::wstring text;
  AppendWidenedBytes(&text, "ERROR: ");
  AppendWidenedBytes(&text, source_path);
  text += L'(';
  AppendWideDecimalText(&text, uint64_t{line});
  text += L"): ";
  AppendWidenedBytes(&text, function);
  text += L'(';
  text += argument;
  text += L"): ";
  text += detail;
  return text;
}

std::wstring MakeErrorTextForCode(const char* source_path, unsigned line,
                                  const char* function,
                                  const std::wstring& argument, DWORD code) {
  return MakeErrorText(source_path, line, function, argument,
                       SystemErrorText(code));
}

bool SystemMessageText(DWORD code, std::wstring* text) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const DWORD format_error = GetLastError();
  if (length != 0) AssignText(text, std::wstring_view(buffer, length));
  if (buffer != nullptr) LocalFree(buffer);
  SetLastError(format_error);
  return length != 0;
}

std::wstring SystemErrorText(DWORD code) {
  std::wstring text;
  if (code != 0 && !SystemMessageText(code, &text)) {
    const DWORD format_error = GetLastError();
    AppendWidenedBytes(&text, "Error code ");
    AppendWideDecimalText(&text, uint64_t{code});
    AppendWidenedBytes(&text, "; cannot format message due to error code ");
    AppendWideDecimalText(&text, uint64_t{format_error});
  }
  return text;
}

std::wstring FormatHex32(uint32_t value) {
  std::wstring text;
  AppendHexField(&text, "", value);
  return text;
}

DWORD FindFileAttributes(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  const ScopedFindHandle find(FileSystem().FindFirstFileW(path.c_str(), &entry));
  if (find.get() == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  return entry.dwFileAttributes;
}

HANDLE OpenForReparseData(const std::wstring& path, ReparseAccess access) {
  return OpenItself(path.c_str(),
                    access == ReparseAccess::kReadWrite
                        ? GENERIC_READ | GENERIC_WRITE
                        : GENERIC_READ,
                    0);
}

bool MountPointSubstituteName(const unsigned char* data, DWORD size,
                              std::wstring* name) {
  if (size < kPathBufferOffset) return false;
  const size_t start =
      kPathBufferOffset + ReadU16(data, kSubstituteNameOffsetField);
  const size_t length = ReadU16(data, kSubstituteNameLengthField);
  // A length of an odd number of bytes cannot hold UTF-16 text.
  if (start + length > size || length % sizeof(wchar_t) != 0) return false;
  name->resize(length / sizeof(wchar_t));
  std::memcpy(&(*name)[0], data + start, name->size() * sizeof(wchar_t));
  return true;
}

}  // namespace korvat::native
