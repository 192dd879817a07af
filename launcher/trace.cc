// The trace switch, read once at start, and the trace's lines.
#include "launcher/trace.h"

#include <windows.h>

#include "launcher/run/console_text.h"
#include "native/windows/text.h"

namespace korvat::launcher {
namespace {

// The process's one piece of start-up state: set by the entry point before
// anything else runs, and only read after that. Handed down as a parameter
// it would run through every unit that has a step to tell, for a switch
// that changes nothing but the lines on standard error.
bool trace_on = false;

// The labels are ASCII: each byte widened is its character, through the
// one widening loop of the image (size:).
void AppendAscii(std::wstring* line, const char* text) {
  native::AppendWidenedBytes(line, text);
}

}  // namespace

void StartTraceFromEnvironment() {
  // Room for "1" and its terminator: a longer value does not fit, and the
  // call then returns the size it needs, never 1.
  wchar_t value[2];
  trace_on = GetEnvironmentVariableW(L"KORVAT_LAUNCHER_TRACE", value, 2) == 1 &&
             value[0] == L'1';
}

bool TraceIsOn() { return trace_on; }

void Trace(const char* label, const std::wstring& value, const char* separator,
           const std::wstring* second) {
  if (!trace_on) return;
  std::wstring line;
  AppendAscii(&line, "launcher trace: ");
  AppendAscii(&line, label);
  line += value;
  if (separator != nullptr) AppendAscii(&line, separator);
  if (second != nullptr) line += *second;
  line += L'\n';
  // Without a standard error the GUI twin shows the lines in its box, as
  // it shows every other text (launcher/subsystem/subsystem.h).
  WriteWideText(StandardStream::kError, line);
}

void Trace(const char* label, uint64_t number, const char* tail) {
  std::wstring digits;
  native::AppendWideDecimalText(&digits, number);
  Trace(label, digits, tail);
}

}  // namespace korvat::launcher
