// The benchmarks' clock: seconds from the performance counter.
#ifndef KORVAT_TEST_BENCH_CLOCK_H_
#define KORVAT_TEST_BENCH_CLOCK_H_

#include <windows.h>

namespace korvat::bench {

inline double Now() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / frequency.QuadPart;
}

}  // namespace korvat::bench

#endif  // KORVAT_TEST_BENCH_CLOCK_H_
