// The trace for people: with KORVAT_LAUNCHER_TRACE=1 in its environment the
// launcher tells on standard error, one "launcher trace: " line per step,
// what it read, chose, made and ran. Each step calls Trace where the fact is
// already known; with the trace off a call does nothing.
#ifndef KORVAT_LAUNCHER_TRACE_H_
#define KORVAT_LAUNCHER_TRACE_H_

#include <cstdint>
#include <string>

namespace korvat::launcher {

// Reads KORVAT_LAUNCHER_TRACE once: on when it is exactly "1". The entry
// point calls it before anything else.
void StartTraceFromEnvironment();

// Whether the trace is on: a step whose facts take work to gather (the
// widening of every launch-info entry) asks before it gathers them.
bool TraceIsOn();

// The line "launcher trace: " + label + value, then `separator` and
// `second` when given, written in one write so that it stays whole beside
// the child's output on the same stream. The narrow texts are ASCII words,
// as a message's (launcher/launcher_error.h). One shape for every step: a
// call is a few register loads, where a list of message pieces would be
// built in every caller.
void Trace(const char* label, const std::wstring& value,
           const char* separator = nullptr,
           const std::wstring* second = nullptr);
// The line "launcher trace: " + label + the number in decimal + `tail`.
void Trace(const char* label, uint64_t number, const char* tail = nullptr);

}  // namespace korvat::launcher

#endif  // KORVAT_LAUNCHER_TRACE_H_
