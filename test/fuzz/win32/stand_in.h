// What the fuzz targets see of the Win32 stand-in (windows.h beside it):
// one simulated launcher process per input, with its current directory, its
// environment, files held in memory, the bytes written to standard output
// and standard error, and its end. The launcher's units end the process
// through tessel_util::EndProcess; here that throws ProcessEnded, which
// RunProcess catches, so that one input's end does not end the fuzzer.
#ifndef KORVAT_TEST_FUZZ_WIN32_STAND_IN_H_
#define KORVAT_TEST_FUZZ_WIN32_STAND_IN_H_

#include <cstddef>
#include <string>

namespace korvat::fuzz {

// Thrown by tessel_util::EndProcess.
struct ProcessEnded {
  int exit_code;
};

// Starts a new process: no files, no environment, the current directory
// `C:\fuzz`, nothing written, no handle open. What the previous process
// left mapped or allocated is released, as its exit would.
void StartProcess();

// Runs `body` until it returns (true) or ends the process (false, with
// `*exit_code` set).
template <typename Body>
bool RunProcess(Body body, int* exit_code) {
  try {
    body();
    return true;
  } catch (const ProcessEnded& ended) {
    *exit_code = ended.exit_code;
    return false;
  }
}

// What GetCurrentDirectoryW reports, as given (UTF-16 units).
void SetCurrentDirectoryText(const std::wstring& directory);

// The files that CreateFileW opens, by the exact name it is given.
void PutFile(const std::wstring& name, const std::string& bytes);
void RemoveFile(const std::wstring& name);

// The bytes written to standard output and standard error so far.
const std::string& StandardOutput();
const std::string& StandardError();

// Handles that CreateFileW or CreateFileMappingW gave and that are not
// closed yet.
size_t OpenHandleCount();
// The views of files that are mapped now.
size_t MappedViewCount();

// UTF-16 units as UTF-8, each unpaired surrogate as U+FFFD; the stand-in's
// own conversion, which the targets share for their messages and names.
std::string Utf8OfUnits(const std::wstring& units);

// Well-formed UTF-8 (as CP_UTF8 decodes it) as UTF-16 units; false at the
// first ill-formed sequence.
bool DecodeUtf8Units(const std::string& bytes, std::wstring* units);

}  // namespace korvat::fuzz

#endif  // KORVAT_TEST_FUZZ_WIN32_STAND_IN_H_
