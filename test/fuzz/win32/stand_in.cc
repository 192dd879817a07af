// The Win32 stand-in's calls (see windows.h): files in memory, mappings as
// exact-size heap copies (so that a read past a file's end is the
// sanitizer's to see), the standard streams kept as bytes, the environment
// and the current directory as plain values, and UTF-8 conversions with
// the system's rules for CP_UTF8. Also the end of the process, which throws.
#include "test/fuzz/win32/stand_in.h"

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "util/process_exit.h"

namespace korvat::fuzz {
namespace {

// Simulates one process at a time behind the Win32 calls, with its state in the single Process
// that Current() returns and in two static stream objects. A HANDLE is the address of an Object,
// and Open looks that address up among the live ones before anything reads through it. A file's
// bytes are copied when it is opened, again when a mapping is made and again for each view, so
// none of these depends on the others staying open. StartProcess comes before each input: it frees
// what the last one left and resets the state. Unsupported calls and arguments reach NotModelled,
// which aborts.
struct Object {
  enum Kind { kFile, kMapping, kOutput, kError } kind;
  std::string bytes;  // a file's or a mapping's, as opened
};

// The streams are static and never enter Process::handles, so StartProcess must clear their bytes
// by hand and nothing may delete them.
Object output_stream{Object::kOutput, {}};
Object error_stream{Object::kError, {}};

// One process's state; StartProcess clears it.
struct Process {
  // Looked up by exact text: `C:\a` and `c:\a` are two different files here.
  std::map<std::wstring, std::string> files;
  // By upper-case name: Windows compares variable names without letter
  // case (its documentation of environment variables).
  std::map<std::wstring, std::wstring> environment;
  std::wstring current_directory;
  // Owned: each was allocated by NewHandle, and is deleted by CloseHandle or, if left open, by
  // StartProcess.
  std::set<Object*> handles;
  // Blocks that MapViewOfFile allocated, freed by UnmapViewOfFile or StartProcess.
  std::set<const void*> views;
  // VirtualAlloc's blocks, which stay until the next StartProcess.
  std::vector<void*> allocations;
  // Calls that succeed leave this as it was, so it tells something only after a failure.
  DWORD last_error = 0;
};

// Created on first use and never destroyed, so it stays usable while other static objects are
// destroyed at exit. The static pointer keeps it reachable, so a leak checker does not report it.
Process& Current() {
  static Process* process = new Process;
  return *process;
}

// Aborts instead of throwing or returning an error: RunProcess catches only ProcessEnded, and a
// failure code could be taken for a real Win32 result.
[[noreturn]] void NotModelled(const char* call) {
  std::fprintf(stderr, "Win32 stand-in: %s is not modelled\n", call);
  std::abort();
}

// The pointer is only compared until it is found in the set, so a null handle or
// INVALID_HANDLE_VALUE ends the run here without being dereferenced.
Object* Open(HANDLE handle) {
  Object* object = static_cast<Object*>(handle);
  if (object == &output_stream || object == &error_stream) return object;
  if (Current().handles.count(object) == 0) {
    std::fprintf(stderr, "Win32 stand-in: a handle that is not open\n");
    std::abort();
  }
  return object;
}

// The object holds its own copy of the bytes, so a later PutFile or RemoveFile does not change
// what an open handle sees.
HANDLE NewHandle(Object::Kind kind, const std::string& bytes) {
  Object* object = new Object{kind, bytes};
  Current().handles.insert(object);
  return object;
}

// Folds only a to z, so `Path` and `PATH` share one key while accented letters keep their case.
std::wstring UpperAscii(const wchar_t* text) {
  std::wstring upper(text);
  for (wchar_t& c : upper) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return upper;
}

// The scalar value of the well-formed UTF-8 sequence at `bytes[*at]`
// (advancing past it), or -1 (advancing one byte): no overlong forms, no
// surrogates, nothing above U+10FFFF, which MultiByteToWideChar refuses
// for CP_UTF8 with MB_ERR_INVALID_CHARS (its documentation).
long DecodeOne(const unsigned char* bytes, size_t size, size_t* at) {
  // The caller must keep `*at` below `size`, as this byte is read before any length check.
  const unsigned char lead = bytes[*at];
  size_t length;
  long value;
  // The smallest value that needs this many bytes; anything lower was written in an overlong form.
  long minimum;
  if (lead < 0x80) {
    ++*at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // Leads C0 and C1 are left out because they could only begin overlong forms of values below
    // 0x80.
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    // A stray continuation byte, or a lead that no well-formed sequence has.
    ++*at;
    return -1;
  }
  // Cut off by the end of the input. Only one byte is skipped, so the rest is tried again: a final
  // E2 82 gives -1 twice.
  if (size - *at < length) {
    ++*at;
    return -1;
  }
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = bytes[*at + i];
    if ((next & 0xC0) != 0x80) {
      ++*at;
      return -1;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  // Catches what the lead byte alone cannot: E0 80 80 gives 0, below 0x800; ED A0 80 gives the
  // surrogate 0xD800; F4 90 80 80 gives 0x110000.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++*at;
    return -1;
  }
  *at += length;
  return value;
}

void AppendUnits(std::wstring* out, long value) {
  if (value < 0x10000) {
    *out += static_cast<wchar_t>(value);
  } else {
    // Leaves 20 bits, ten for each surrogate: 0x1F600 becomes 0xF600, whose halves 0x3D and 0x200
    // give D83D DE00.
    value -= 0x10000;
    *out += static_cast<wchar_t>(0xD800 + (value >> 10));
    *out += static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
  }
}

// Expects a value from 0 to 0x10FFFF and does not look for surrogates; EncodeUnits has replaced or
// refused them before calling.
void AppendUtf8(std::string* out, long value) {
  if (value < 0x80) {
    *out += static_cast<char>(value);
  } else if (value < 0x800) {
    *out += static_cast<char>(0xC0 | (value >> 6));
    *out += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    *out += static_cast<char>(0xE0 | (value >> 12));
    *out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (value >> 18));
    *out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (value & 0x3F));
  }
}

// UTF-16 units as UTF-8; false at the first unpaired surrogate when
// `strict`, else that unit becomes U+FFFD.
bool EncodeUnits(const wchar_t* units, size_t count, bool strict,
                 std::string* out) {
  for (size_t i = 0; i < count; ++i) {
    // wchar_t is signed on x86-64 Linux; as unsigned, a negative element becomes a large number
    // and fails the 0xFFFF test below.
    const uint32_t unit = static_cast<uint32_t>(units[i]);
    long value = static_cast<long>(unit);
    // The bound is tested before the next unit is read, so a high surrogate in last place falls
    // through to the unpaired case.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count &&
        static_cast<uint32_t>(units[i + 1]) >= 0xDC00 &&
        static_cast<uint32_t>(units[i + 1]) <= 0xDFFF) {
      // The `++i` consumes the low surrogate too. D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      value = 0x10000 + ((unit - 0xD800) << 10) +
              (static_cast<uint32_t>(units[++i]) - 0xDC00);
    } else if ((unit >= 0xD800 && unit <= 0xDFFF) || unit > 0xFFFF) {
      // `out` keeps what was encoded before the bad unit, so callers must not use it after a false
      // result.
      if (strict) return false;
      value = 0xFFFD;
    }
    AppendUtf8(out, value);
  }
  return true;
}

// Copies `text` into a caller's buffer of `capacity` elements by the rules
// of the conversion calls (WideCharToMultiByte's and MultiByteToWideChar's
// documentation): 0 capacity asks for the size; too little fails with
// ERROR_INSUFFICIENT_BUFFER.
template <typename Char>
int CopyOut(const std::basic_string<Char>& text, Char* buffer, int capacity) {
  // Callers reject a negative capacity first; the cast below would turn one into a huge size.
  if (capacity == 0) return static_cast<int>(text.size());
  if (text.size() > static_cast<size_t>(capacity)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // No terminator is added, as both conversions take counted text and return the count.
  std::memcpy(buffer, text.data(), text.size() * sizeof(Char));
  return static_cast<int>(text.size());
}

}  // namespace

void StartProcess() {
  Process& process = Current();
  // The sets hold raw pointers, so everything is released before the assignment below drops them.
  for (Object* object : process.handles) delete object;
  for (const void* view : process.views) std::free(const_cast<void*>(view));
  for (void* block : process.allocations) std::free(block);
  process = Process();
  process.current_directory = L"C:\\fuzz";
  output_stream.bytes.clear();
  error_stream.bytes.clear();
}

void SetCurrentDirectoryText(const std::wstring& directory) {
  Current().current_directory = directory;
}

// Replaces any file of the same name.
void PutFile(const std::wstring& name, const std::string& bytes) {
  Current().files[name] = bytes;
}

void RemoveFile(const std::wstring& name) { Current().files.erase(name); }

// Both return the live buffer, which later writes extend and StartProcess empties; copy it to keep
// it.
const std::string& StandardOutput() { return output_stream.bytes; }
const std::string& StandardError() { return error_stream.bytes; }

// Counts files and mappings together, but never the standard streams.
size_t OpenHandleCount() { return Current().handles.size(); }
size_t MappedViewCount() { return Current().views.size(); }

std::string Utf8OfUnits(const std::wstring& units) {
  std::string out;
  // Without `strict` the encoding cannot fail, so the result is not tested.
  EncodeUnits(units.data(), units.size(), false, &out);
  return out;
}

bool DecodeUtf8Units(const std::string& bytes, std::wstring* units) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  units->clear();
  // No increment is needed: DecodeOne moves `at` by at least one byte even on failure, so the loop
  // ends.
  for (size_t at = 0; at < bytes.size();) {
    const long value = DecodeOne(data, bytes.size(), &at);
    // `units` then holds the text decoded before the bad sequence.
    if (value < 0) return false;
    AppendUnits(units, value);
  }
  return true;
}

}  // namespace korvat::fuzz

namespace tessel_util {

// Unwinding runs the destructors of the frames up to RunProcess; handles and views that no
// destructor releases stay counted until StartProcess.
void EndProcess(int exit_code) { throw korvat::fuzz::ProcessEnded{exit_code}; }

}  // namespace tessel_util

using korvat::fuzz::Current;
using korvat::fuzz::Object;

DWORD GetLastError() { return Current().last_error; }
void SetLastError(DWORD code) { Current().last_error = code; }

BOOL CloseHandle(HANDLE handle) {
  Object* object = korvat::fuzz::Open(handle);
  // Closing a standard stream does nothing, and later writes to it still arrive.
  if (object->kind == Object::kOutput || object->kind == Object::kError) {
    return TRUE;
  }
  // Must leave the set as well, or StartProcess would delete it a second time.
  Current().handles.erase(object);
  delete object;
  return TRUE;
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD, HANDLE) {
  // Share mode, security, flags and template are ignored; any access bit besides GENERIC_READ ends
  // the run.
  if (disposition != OPEN_EXISTING || (access & ~GENERIC_READ) != 0) {
    korvat::fuzz::NotModelled("CreateFileW other than to read");
  }
  const auto file = Current().files.find(name);
  if (file == Current().files.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    // Failure is -1 here but null from CreateFileMappingW, so callers need a different test for
    // each.
    return INVALID_HANDLE_VALUE;
  }
  return korvat::fuzz::NewHandle(Object::kFile, file->second);
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  Object* object = korvat::fuzz::Open(file);
  if (object->kind != Object::kFile) korvat::fuzz::NotModelled("GetFileSizeEx");
  size->QuadPart = static_cast<LONGLONG>(object->bytes.size());
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written,
               LPOVERLAPPED) {
  Object* object = korvat::fuzz::Open(file);
  if (object->kind != Object::kOutput && object->kind != Object::kError) {
    korvat::fuzz::NotModelled("WriteFile to a file");
  }
  // Takes all `count` bytes, so there are no short writes.
  object->bytes.append(static_cast<const char*>(bytes), count);
  if (written != nullptr) *written = count;
  return TRUE;
}

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protection,
                          DWORD size_high, DWORD size_low, LPCWSTR name) {
  Object* object = korvat::fuzz::Open(file);
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
  const uint64_t size = uint64_t{size_high} << 32 | size_low;
  // A size of 0 means the whole file; otherwise it must match the file's length exactly.
  if (object->kind != Object::kFile || protection != PAGE_READONLY ||
      (size != 0 && size != object->bytes.size()) || name != nullptr) {
    korvat::fuzz::NotModelled("CreateFileMappingW other than of a whole file");
  }
  // The system cannot map an empty file (CreateFileMapping's
  // documentation: ERROR_FILE_INVALID).
  if (object->bytes.empty()) {
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
  }
  return korvat::fuzz::NewHandle(Object::kMapping, object->bytes);
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high,
                     DWORD offset_low, SIZE_T size) {
  Object* object = korvat::fuzz::Open(mapping);
  if (object->kind != Object::kMapping || access != FILE_MAP_READ ||
      offset_high != 0 || offset_low != 0 || size != 0) {
    korvat::fuzz::NotModelled("MapViewOfFile other than of a whole mapping");
  }
  // Never a zero-size request, because CreateFileMappingW refuses empty files. Each call makes a
  // separate view with its own copy.
  void* view = std::malloc(object->bytes.size());
  std::memcpy(view, object->bytes.data(), object->bytes.size());
  Current().views.insert(view);
  return view;
}

BOOL UnmapViewOfFile(LPCVOID view) {
  // Only the exact address that MapViewOfFile returned matches; a pointer into the view ends the
  // run.
  if (Current().views.erase(view) == 0) {
    std::fprintf(stderr, "Win32 stand-in: unmapping a view that is not mapped\n");
    std::abort();
  }
  std::free(const_cast<void*>(view));
  return TRUE;
}

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protection) {
  if (address != nullptr || type != (MEM_COMMIT | MEM_RESERVE) ||
      protection != PAGE_READWRITE) {
    korvat::fuzz::NotModelled("VirtualAlloc other than fresh memory");
  }
  // Zero-filled, as freshly committed pages are on Windows.
  void* block = std::calloc(size, 1);
  if (block != nullptr) Current().allocations.push_back(block);
  return block;
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  const std::wstring& directory = Current().current_directory;
  // Too small a buffer (none at all included): the size it takes, with
  // the terminator (GetCurrentDirectory's documentation).
  if (size <= directory.size()) return static_cast<DWORD>(directory.size() + 1);
  // Copies the terminator but does not count it. For the 7 characters of `C:\fuzz`, a size of 7
  // returns 8 and copies nothing, while 8 copies and returns 7.
  std::wmemcpy(buffer, directory.c_str(), directory.size() + 1);
  return static_cast<DWORD>(directory.size());
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWCH wide, int wide_count,
                        LPSTR bytes, int byte_count, LPCCH, LPBOOL) {
  // The -1 that asks Windows to measure NUL-terminated text ends the run; callers must pass a
  // count.
  if (code_page != CP_UTF8 || wide_count < 0) {
    korvat::fuzz::NotModelled("WideCharToMultiByte other than of counted UTF-16");
  }
  // Empty input is an error, not an empty result, so callers have to handle empty text themselves.
  if (wide_count == 0 || byte_count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string out;
  // The whole text is converted before the capacity is looked at, so a size query also fails on an
  // unpaired surrogate when the flag is set.
  if (!korvat::fuzz::EncodeUnits(wide, static_cast<size_t>(wide_count),
                                 (flags & WC_ERR_INVALID_CHARS) != 0, &out)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return korvat::fuzz::CopyOut(out, bytes, byte_count);
}

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCCH bytes,
                        int byte_count, LPWSTR wide, int wide_count) {
  if (code_page != CP_UTF8 || byte_count < 0) {
    korvat::fuzz::NotModelled("MultiByteToWideChar other than of counted UTF-8");
  }
  if (byte_count == 0 || wide_count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t count = static_cast<size_t>(byte_count);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes);
  std::wstring out;
  for (size_t at = 0; at < count;) {
    const long value = korvat::fuzz::DecodeOne(data, count, &at);
    if (value < 0 && (flags & MB_ERR_INVALID_CHARS) != 0) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    // Without the flag each refused byte becomes one U+FFFD: 61 FF 62 gives three units, 0061 FFFD
    // 0062.
    korvat::fuzz::AppendUnits(&out, value < 0 ? 0xFFFD : value);
  }
  return korvat::fuzz::CopyOut(out, wide, wide_count);
}

// The handle is not looked at, so the answer is the same for any value passed.
BOOL GetConsoleMode(HANDLE, LPDWORD) {
  // The standard streams are pipes here, never a console.
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL WriteConsoleW(HANDLE, const VOID*, DWORD, LPDWORD, LPVOID) {
  korvat::fuzz::NotModelled("WriteConsoleW");
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  const auto& environment = Current().environment;
  const auto variable = environment.find(korvat::fuzz::UpperAscii(name));
  if (variable == environment.end()) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  const std::wstring& value = variable->second;
  // For the value `abc`, a size of 3 returns 4 and copies nothing; a size of 4 copies and returns
  // 3. An empty value also returns 0 without touching the last error, so a caller must clear that
  // first to tell it from an unset variable.
  if (size <= value.size()) return static_cast<DWORD>(value.size() + 1);
  std::wmemcpy(buffer, value.c_str(), value.size() + 1);
  return static_cast<DWORD>(value.size());
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  const std::wstring key = korvat::fuzz::UpperAscii(name);
  // Null removes the variable, and succeeds even if it was not set; an empty string stores an
  // empty value.
  if (value == nullptr) {
    Current().environment.erase(key);
  } else {
    Current().environment[key] = value;
  }
  return TRUE;
}

intptr_t _get_osfhandle(int descriptor) {
  if (descriptor == 1) return reinterpret_cast<intptr_t>(&korvat::fuzz::output_stream);
  if (descriptor == 2) return reinterpret_cast<intptr_t>(&korvat::fuzz::error_stream);
  // The same bits as INVALID_HANDLE_VALUE, which _write tests for.
  return -1;
}

int _write(int descriptor, const void* bytes, unsigned int count) {
  DWORD written = 0;
  const HANDLE stream = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  if (stream == INVALID_HANDLE_VALUE) korvat::fuzz::NotModelled("_write to a file");
  WriteFile(stream, bytes, count, &written, nullptr);
  return static_cast<int>(written);
}

int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const wint_t x = std::towlower(static_cast<wint_t>(a[i]));
    const wint_t y = std::towlower(static_cast<wint_t>(b[i]));
    // Compared in lower case, which decides the order of characters between the cases: `_` (0x5F)
    // sorts before `A`, folded to 0x61.
    if (x != y) return x < y ? -1 : 1;
    // Both characters are equal here, so zero means both texts ended; without this a large `count`
    // would read past the terminators.
    if (x == 0) return 0;
  }
  return 0;
}

// Opens a real file on the host, not one from PutFile. The temporary strings live until fopen
// returns.
std::FILE* _wfopen(const wchar_t* name, const wchar_t* mode) {
  return std::fopen(korvat::fuzz::Utf8OfUnits(name).c_str(),
                    korvat::fuzz::Utf8OfUnits(mode).c_str());
}

// Reached by no fuzzed path.
DWORD GetFileAttributesW(LPCWSTR) { korvat::fuzz::NotModelled("GetFileAttributesW"); }
// This body and those below need no return statement because NotModelled is [[noreturn]].
BOOL CreateDirectoryW(LPCWSTR, LPSECURITY_ATTRIBUTES) {
  korvat::fuzz::NotModelled("CreateDirectoryW");
}
BOOL RemoveDirectoryW(LPCWSTR) { korvat::fuzz::NotModelled("RemoveDirectoryW"); }
BOOL DeleteFileW(LPCWSTR) { korvat::fuzz::NotModelled("DeleteFileW"); }
BOOL GetFileInformationByHandle(HANDLE, LPBY_HANDLE_FILE_INFORMATION) {
  korvat::fuzz::NotModelled("GetFileInformationByHandle");
}
BOOL DeviceIoControl(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD,
                     LPOVERLAPPED) {
  korvat::fuzz::NotModelled("DeviceIoControl");
}
BOOL LockFileEx(HANDLE, DWORD, DWORD, DWORD, DWORD, LPOVERLAPPED) {
  korvat::fuzz::NotModelled("LockFileEx");
}
BOOL UnlockFileEx(HANDLE, DWORD, DWORD, DWORD, LPOVERLAPPED) {
  korvat::fuzz::NotModelled("UnlockFileEx");
}
HANDLE FindFirstFileW(LPCWSTR, LPWIN32_FIND_DATAW) {
  korvat::fuzz::NotModelled("FindFirstFileW");
}
BOOL FindNextFileW(HANDLE, LPWIN32_FIND_DATAW) { korvat::fuzz::NotModelled("FindNextFileW"); }
BOOL FindClose(HANDLE) { korvat::fuzz::NotModelled("FindClose"); }
DWORD GetModuleFileNameW(HMODULE, LPWSTR, DWORD) {
  korvat::fuzz::NotModelled("GetModuleFileNameW");
}
DWORD GetFileType(HANDLE) { korvat::fuzz::NotModelled("GetFileType"); }
DWORD GetFinalPathNameByHandleW(HANDLE, LPWSTR, DWORD, DWORD) {
  korvat::fuzz::NotModelled("GetFinalPathNameByHandleW");
}
DWORD GetShortPathNameW(LPCWSTR, LPWSTR, DWORD) {
  korvat::fuzz::NotModelled("GetShortPathNameW");
}
DWORD FormatMessageW(DWORD, LPCVOID, DWORD, DWORD, LPWSTR, DWORD, va_list*) {
  korvat::fuzz::NotModelled("FormatMessageW");
}
HLOCAL LocalFree(HLOCAL) { korvat::fuzz::NotModelled("LocalFree"); }
