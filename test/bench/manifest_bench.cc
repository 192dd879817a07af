// Times the loading of a 200,000-line runfiles manifest against a plain read
// of the same file. Not a test: run it with `make bench`.
#include <windows.h>

#include <cstdio>
#include <string>

#include "launcher/runfiles_manifest.h"

namespace {

// Writes a made-up manifest to the temp directory, then in each round reads it plainly and loads
// it right after, both over the same file. The plain read is the floor that the load is compared
// with, and the smallest time of the rounds stands for each. The file has to outlast the final
// round and is deleted only then.
constexpr int kLines = 200000;
constexpr int kRounds = 5;

double Now() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / frequency.QuadPart;
}

std::wstring WriteManifest() {
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring path = std::wstring(temp) + L"korvat-bench-MANIFEST";
  std::FILE* file = _wfopen(path.c_str(), L"wb");
  for (int i = 0; i < kLines; ++i) {
    // The modulo spreads the files over 500 directories while i keeps each path unique: i = 501
    // gives ws/pkg1/sub/file501.py.
    std::fprintf(file, "ws/pkg%d/sub/file%d.py C:/out/bin/pkg%d/sub/file%d.py\n",
                 i % 500, i, i % 500, i);
  }
  std::fclose(file);
  return path;
}

double PlainRead(const std::wstring& path, size_t* bytes) {
  const double start = Now();
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  static char buffer[1 << 16];
  size_t total = 0;
  size_t read;
  while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0) total += read;
  std::fclose(file);
  *bytes = total;
  return Now() - start;
}

double Load(const std::wstring& path, size_t* entries) {
  const double start = Now();
  korvat::launcher::ManifestEntries manifest;
  korvat::launcher::LoadManifestOrExit(manifest, path);
  const double elapsed = Now() - start;
  *entries = manifest.line_count();
  // Unmapped after the clock is read, so the cost is not counted, and in every round, since
  // Windows will not delete a file that still has a mapped view.
  UnmapViewOfFile(manifest.bytes().data());
  return elapsed;
}

}  // namespace

int wmain() {
  const std::wstring path = WriteManifest();
  double best_read = 1e9;
  double best_load = 1e9;
  size_t bytes = 0;
  size_t entries = 0;
  for (int round = 0; round < kRounds; ++round) {
    best_read = std::min(best_read, PlainRead(path, &bytes));
    best_load = std::min(best_load, Load(path, &entries));
  }
  DeleteFileW(path.c_str());
  std::printf("manifest: %d lines, %zu bytes, %zu entries (best of %d)\n", kLines,
              bytes, entries, kRounds);
  // Times are in seconds until here: a best of 0.02 prints as 20.00 ms and 100.0 ns/line.
  std::printf("plain read:    %8.2f ms  %6.1f ns/line\n", best_read * 1e3,
              best_read * 1e9 / kLines);
  std::printf("LoadManifestOrExit:  %8.2f ms  %6.1f ns/line  (%.1fx the plain read)\n",
              best_load * 1e3, best_load * 1e9 / kLines, best_load / best_read);
  return 0;
}
