// Times the writing of a classpath jar for 10,000 entries of about 60
// characters: the entry URLs, the manifest text, the archive bytes and the
// file write; and the same classpath through the argument file that JDK 9
// and later read, as a run makes and removes it. Not a test.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/files.h"
#include "launcher/java/classpath_jar.h"
#include "launcher/java/classpath_jar_writer.h"
#include "launcher/java/jvm_command.h"
#include "test/bench/clock.h"

namespace {

constexpr int kEntries = 10000;
constexpr int kRounds = 5;

using korvat::bench::Now;

// Relative entries as a build tool lays them out, with a space and a
// non-ASCII character now and then.
std::vector<std::wstring> MakeEntries() {
  std::vector<std::wstring> entries;
  entries.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    std::wstring entry = L"..\\external\\maven\\org\\example\\group";
    entry += std::to_wstring(i % 100);
    entry += (i % 7 == 0) ? L"\\my lib\\" : L"\\library\\";
    entry += (i % 11 == 0) ? L"caf\u00e9-" : L"artifact-";
    entry += std::to_wstring(i);
    entry += L".jar";
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The time of each piece of one write, in seconds.
struct Times {
  double urls = 0;
  double manifest = 0;
  double zip = 0;
  double write = 0;
  double Total() const { return urls + manifest + zip + write; }
};

// One whole write; false when a piece fails.
bool WriteJar(const std::vector<std::wstring>& entries, const std::wstring& path,
              Times* times, size_t* jar_bytes) {
  const double start = Now();
  std::vector<std::string> urls(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!korvat::launcher::ClasspathEntryUrl(entries[i], false, &urls[i])) {
      return false;
    }
  }
  const double urls_done = Now();
  const std::string manifest = korvat::launcher::JarManifestTextForTesting(urls);
  const double manifest_done = Now();
  const std::string zip = korvat::launcher::StoredZipWithManifest(manifest);
  const double zip_done = Now();
  std::wstring error;
  if (!korvat::launcher::WriteWholeFile(path, zip, &error)) return false;
  const double write_done = Now();
  times->urls = urls_done - start;
  times->manifest = manifest_done - urls_done;
  times->zip = zip_done - manifest_done;
  times->write = write_done - zip_done;
  *jar_bytes = zip.size();
  return true;
}

// One argument file of `classpath` for a launcher at `launcher`, made and
// removed as a run does it (its name, the left-overs' check, the text in
// the ANSI code page, the write, the removal); its time in seconds.
double WriteArgumentFile(const std::wstring& launcher, const std::wstring& classpath) {
  const double start = Now();
  korvat::launcher::ClasspathJar::PrepareOrExit(launcher, {}, &classpath)
      ->RemoveAfterRunOrExit();
  return Now() - start;
}

}  // namespace

int wmain() {
  const std::vector<std::wstring> entries = MakeEntries();
  size_t characters = 0;
  for (const std::wstring& entry : entries) characters += entry.size();
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring path = std::wstring(temp) + L"korvat-bench-classpath.jar";

  Times best;
  best.urls = 1e9;
  size_t jar_bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    Times times;
    if (!WriteJar(entries, path, &times, &jar_bytes)) {
      std::fprintf(stderr, "writing the classpath jar failed\n");
      return 1;
    }
    if (times.Total() < best.Total()) best = times;
  }
  DeleteFileW(path.c_str());
  std::printf("classpath jar, %d entries of %.1f characters on average, "
              "%zu bytes (best of %d)\n",
              kEntries, static_cast<double>(characters) / kEntries, jar_bytes,
              kRounds);
  std::printf("  entry URLs %.2f ms, manifest %.2f ms, zip %.2f ms, "
              "file write %.2f ms\n",
              best.urls * 1e3, best.manifest * 1e3, best.zip * 1e3,
              best.write * 1e3);
  std::printf("classpath jar, %d entries: %.2f ms (goal: under 20 ms)\n",
              kEntries, best.Total() * 1e3);

  // The same entries as the absolute paths a run hands over.
  std::vector<std::wstring> absolute;
  for (const std::wstring& entry : entries) {
    absolute.push_back(L"C:\\ws\\bin\\" + entry.substr(3));
  }
  const std::wstring classpath = korvat::launcher::ClasspathText(absolute);
  const std::wstring launcher = std::wstring(temp) + L"korvat-bench-launcher.exe";
  double best_file = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    best_file = std::min(best_file, WriteArgumentFile(launcher, classpath));
  }
  std::printf("argument file, %d entries, %zu characters: %.2f ms "
              "(goal: well under the jar's)\n",
              kEntries, classpath.size(), best_file * 1e3);
  return 0;
}
