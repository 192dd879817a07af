// A stand-in for <windows.h> on Linux, for the fuzz targets alone: the
// types, constants and functions that the launcher's units use, so that
// they build unchanged with the host's clang and its sanitizers. Only the
// calls that the fuzzed code paths make are modelled (see stand_in.cc); any
// other one ends the run with a message naming it, so that a target never
// passes through a call it does not know.
//
// Wide text: Linux's wchar_t is 32 bits wide, and the launcher's code
// treats every wchar_t as one UTF-16 code unit. The stand-in keeps it so:
// each wchar_t holds one UTF-16 unit (a character above U+FFFF is two of
// them, a surrogate pair), and its WideCharToMultiByte and
// MultiByteToWideChar convert between UTF-8 and UTF-16 units. The C
// library's wide functions (wcslen, towlower, iswalpha) then work as they
// are. Building with -fshort-wchar instead would make wchar_t 16 bits, but
// the C library's wide functions are built for the 32-bit wchar_t of the
// x86-64 System V ABI and read such text wrongly.
//
// Type sizes and constant values are those of the Windows SDK headers
// (windef.h, winnt.h, winbase.h, winerror.h, winioctl.h); DWORD is 32 bits
// as there, not Linux's 64-bit unsigned long.
#ifndef KORVAT_TEST_FUZZ_WIN32_WINDOWS_H_
#define KORVAT_TEST_FUZZ_WIN32_WINDOWS_H_

#include <cstdarg>
#include <cstddef>
#include <cstdint>

typedef int BOOL;
typedef unsigned char BOOLEAN;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint16_t USHORT;
typedef uint32_t DWORD;
typedef uint32_t ULONG;
typedef int32_t LONG;
typedef int64_t LONGLONG;
typedef unsigned int UINT;
typedef size_t SIZE_T;
typedef intptr_t LONG_PTR;
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;
typedef void* HLOCAL;
typedef void* HMODULE;
typedef wchar_t WCHAR;
typedef wchar_t* LPWSTR;
typedef const wchar_t* LPCWSTR;
typedef const wchar_t* LPCWCH;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef const char* LPCCH;
typedef BOOL* LPBOOL;
typedef DWORD* LPDWORD;

#define WINAPI
#define FALSE 0
#define TRUE 1
#define MAX_PATH 260

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
#define INVALID_FILE_ATTRIBUTES (static_cast<DWORD>(-1))

#define NO_ERROR 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_INVALID_HANDLE 6
#define ERROR_SHARING_VIOLATION 32
#define ERROR_INVALID_PARAMETER 87
#define ERROR_CALL_NOT_IMPLEMENTED 120
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_DIR_NOT_EMPTY 145
#define ERROR_ENVVAR_NOT_FOUND 203
#define ERROR_FILE_INVALID 1006
#define ERROR_NO_UNICODE_TRANSLATION 1113

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x400u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u
#define FILE_NAME_NORMALIZED 0x0u
#define VOLUME_NAME_DOS 0x0u
#define IO_REPARSE_TAG_MOUNT_POINT 0xA0000003u

#define CREATE_NO_WINDOW 0x08000000u

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define FILE_MAP_READ 0x0004u
#define MEM_COMMIT 0x1000u
#define MEM_RESERVE 0x2000u

#define CP_ACP 0u
#define CP_UTF8 65001u
#define MB_ERR_INVALID_CHARS 0x08u
#define WC_ERR_INVALID_CHARS 0x80u
#define WC_NO_BEST_FIT_CHARS 0x400u

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x0100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x0200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x1000u
#define LANG_NEUTRAL 0x00u
#define SUBLANG_DEFAULT 0x01u
#define MAKELANGID(primary, sub) \
  ((static_cast<DWORD>(static_cast<WORD>(sub)) << 10) | static_cast<WORD>(primary))

typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _OVERLAPPED {
  uintptr_t Internal;
  uintptr_t InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

// What the console subsystem's unit fills in for a child (never started
// here).
typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOW;

typedef struct _STARTUPINFOEXW {
  STARTUPINFOW StartupInfo;
  void* lpAttributeList;
} STARTUPINFOEXW;

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

typedef struct _BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

// Errors and handles.
DWORD GetLastError();
void SetLastError(DWORD code);
BOOL CloseHandle(HANDLE handle);

// Files, mappings and memory.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share,
                   LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE template_file);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
BOOL WriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written,
               LPOVERLAPPED overlapped);
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security,
                          DWORD protection, DWORD size_high, DWORD size_low,
                          LPCWSTR name);
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high,
                     DWORD offset_low, SIZE_T size);
BOOL UnmapViewOfFile(LPCVOID view);
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protection);
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);

// Text.
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWCH wide, int wide_count,
                        LPSTR bytes, int byte_count, LPCCH default_char,
                        LPBOOL used_default_char);
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCCH bytes,
                        int byte_count, LPWSTR wide, int wide_count);
BOOL GetConsoleMode(HANDLE console, LPDWORD mode);
BOOL WriteConsoleW(HANDLE console, const VOID* text, DWORD count,
                   LPDWORD written, LPVOID reserved);

// The environment.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);

// Declared for the units that the targets link but whose calls they never
// reach: each ends the run when called.
DWORD GetFileAttributesW(LPCWSTR name);
BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryW(LPCWSTR name);
BOOL DeleteFileW(LPCWSTR name);
BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD in_size,
                     LPVOID out, DWORD out_size, LPDWORD returned,
                     LPOVERLAPPED overlapped);
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD size_low,
                DWORD size_high, LPOVERLAPPED overlapped);
BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD size_low, DWORD size_high,
                  LPOVERLAPPED overlapped);
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW entry);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW entry);
BOOL FindClose(HANDLE find);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD size);
#define FILE_TYPE_UNKNOWN 0
DWORD GetFileType(HANDLE file);
DWORD GetFinalPathNameByHandleW(HANDLE file, LPWSTR name, DWORD size,
                                DWORD flags);
DWORD GetShortPathNameW(LPCWSTR path, LPWSTR name, DWORD size);
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message, DWORD language,
                     LPWSTR buffer, DWORD size, va_list* arguments);
HLOCAL LocalFree(HLOCAL memory);

#endif  // KORVAT_TEST_FUZZ_WIN32_WINDOWS_H_
