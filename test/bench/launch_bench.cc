// Times whole launches as a user pays them. Not a test: run it with
// `make bench`; it reports and never fails on a figure.
//
// Inside one running Windows (or Wine), each command is started N times in
// turns, so that a slow moment of the machine falls on all of them alike:
// a minimal spawner, the launcher without a manifest, and the launcher of
// each kind with a 200,000-line manifest beside it, and Java copies whose
// long classpaths lie below a directory line, go through 2-step links or
// through 32-step chains. The interpreter is a stand-in that exits at once.
// Beside them, two launchers without a manifest whose launch info holds
// 10 and 100,000 entries, a plain ReadFile of the manifest, and the
// manifest's check and lookups timed inside this process, also two batches
// of 16,000 lookups, one of paths that share their ends and middle. Each
// figure is a median, each ratio the median of the ratios within a round,
// and each is printed next to its goal. Then each command runs a
// few times with the stand-in reading its parent's peak working set.
//
//   launch_bench [--rounds=N] [--launcher=BASE.exe]
//
// BASE.exe is the launcher to stamp (default: launcher.exe beside this
// program), so that an older build can be measured the same way. Work
// files go to bench-work beside this program.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "launcher/runfiles/runfiles_manifest.h"
#include "test/bench/clock.h"
#include "tools/launch_info_writer.h"

namespace {

constexpr int kManifestLines = 200000;
// Wine starts a process in 20 to 60 ms, unevenly: fewer rounds leave the
// ratios to chance.
constexpr int kDefaultRounds = 50;
constexpr int kMemoryRounds = 9;
// About what a Java launch looks up: its classpath entries and a few more.
constexpr int kLookups = 500;
// A long classpath of one repository, whose 40-byte paths share their
// first, middle and last eight bytes, and as many paths that do not.
constexpr int kBatchLookups = 16000;

// Goals: a launch without a manifest within 1.05 times the spawner; the
// manifest adds at most twice a plain read of it (Python, Bash; four times
// for Java, which looks paths up, whose check and lookups together, in
// this process, take at most twice) and at most the file's pages to the
// peak working set.
constexpr double kSpawnerGoal = 1.05;
constexpr double kPythonBashReadGoal = 2.0;
constexpr double kJavaReadGoal = 4.0;
constexpr double kJavaInProcessGoal = 2.0;
// The sharing batch costs at most this many times the other one.
constexpr double kSharingBatchGoal = 1.5;
// A launch whose launch info holds 100,000 entries within 50 ms of one
// with 10.
constexpr int kFewEntries = 10;
constexpr int kManyEntries = 100000;
constexpr double kManyEntriesGoalMs = 50;

struct Kind {
  const char* name;
  const char* binary_type;
  const char* interpreter_key;
  // The manifest may add this many plain reads to a launch.
  double read_goal;
};

// The Java kind's classpath is the manifest's first 500 runfiles paths,
// pkgN/sub/fileN.py for N < 500, each looked up; it stays on the command
// line (the option below), so that the figure is the manifest's alone.
const Kind kKinds[] = {
    {"python", "Python", "python_bin_path", kPythonBashReadGoal},
    {"bash", "Bash", "bash_bin_path", kPythonBashReadGoal},
    {"java", "Java", "java_bin_path", kJavaReadGoal},
};
constexpr wchar_t kJavaArguments[] = L" --classpath_limit=-1";

bool IsJava(const Kind& kind) { return std::string(kind.binary_type) == "Java"; }

std::string JavaClasspath() {
  std::string classpath;
  for (int i = 0; i < kLookups; ++i) {
    if (i > 0) classpath += ';';
    classpath += "pkg" + std::to_string(i) + "/sub/file" + std::to_string(i) + ".py";
  }
  return classpath;
}

using korvat::bench::Now;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle]
                           : (values[middle - 1] + values[middle]) / 2;
}

// The middle half of `values`: from the first to the third quartile.
std::pair<double, double> MiddleHalf(std::vector<double> values) {
  if (values.empty()) return {0, 0};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 4], values[(values.size() * 3) / 4]};
}

std::wstring ProgramDirectory() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory(path, length);
  return directory.substr(0, directory.find_last_of(L"\\/"));
}

// Launch-info values are bytes; the paths here are plain ASCII.
std::string Bytes(const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text) bytes += static_cast<char>(c);
  return bytes;
}

std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

std::string ManifestText() {
  std::string text;
  char line[128];
  for (int i = 0; i < kManifestLines; ++i) {
    const int length = std::snprintf(
        line, sizeof(line), "ws/pkg%d/sub/file%d.py C:/out/bin/pkg%d/sub/file%d.py\n",
        i % 500, i, i % 500, i);
    text.append(line, length);
  }
  return text;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                            &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

bool Stamp(const std::wstring& base, const std::wstring& out,
           const korvat::tools::LaunchInfoEntries& entries) {
  std::string block;
  std::string error;
  if (!korvat::tools::EncodeLaunchInfo(entries, &block, &error) ||
      !korvat::tools::WriteStampedLauncher(base, out, block, &error)) {
    std::fprintf(stderr, "cannot stamp %ls: %s\n", out.c_str(), error.c_str());
    return false;
  }
  return true;
}

bool StampKind(const std::wstring& base, const std::wstring& out,
               const Kind& kind, const std::wstring& interpreter,
               const std::string& classpath = JavaClasspath()) {
  korvat::tools::LaunchInfoEntries entries = {
      {"binary_type", kind.binary_type},
      {"workspace_name", "ws"},
      {kind.interpreter_key, Bytes(interpreter)}};
  if (IsJava(kind)) {
    entries.insert(entries.end(), {{"java_start_class", "Main"},
                                   {"jvm_flags", ""},
                                   {"classpath", classpath}});
  }
  return Stamp(base, out, entries);
}

// The link cases: paths below one directory line, each through a 2-step
// link, each through a 32-step chain; as classpath entries of a Java copy
// and as runfiles paths looked up in this process.
struct LinkCase {
  const char* name;
  int entries;
  const char* folder;  // the entries are ws/FOLDER/eN.jar
};
const LinkCase kLinkCases[] = {
    {"10,000 entries below a directory line", 10000, "dir"},
    {"10,000 entries through 2-step links", 10000, "a"},
    {"1,000 entries through 32-step chains", 1000, "s0"},
};
// Goals: the 2-step links at most three times the directory line, the
// chains under half a second.
constexpr double kTwoStepGoal = 3.0;
constexpr double kChainsGoal = 0.5;

std::string LinkClasspath(const LinkCase& links) {
  std::string classpath;
  for (int i = 0; i < links.entries; ++i) {
    if (i > 0) classpath += ';';
    classpath += std::string(links.folder) + "/e" + std::to_string(i) + ".jar";
  }
  return classpath;
}

// The bench's manifest with the link cases' lines added: a directory line;
// for 10,000 paths a link, a link and the line it ends at; for 1,000 paths
// 32 links and the line they end at. The real paths lie on the drive of
// the work files, so that a classpath jar needs no junction.
std::string LinksManifestText(const std::string& base, const std::wstring& work) {
  const std::string out = Bytes(work.substr(0, 2)) + "/out";
  std::string text = base + "ws/dir " + out + "/dir\n";
  for (int i = 0; i < 10000; ++i) {
    const std::string e = "/e" + std::to_string(i) + ".jar";
    text += "ws/a" + e + " ../b" + e + "\nws/b" + e + " ../c" + e + "\nws/c" + e + " " +
            out + e + "\n";
  }
  for (int i = 0; i < 1000; ++i) {
    const std::string e = "/e" + std::to_string(i) + ".jar";
    for (int step = 0; step < 32; ++step) {
      text += "ws/s" + std::to_string(step) + e + " ../s" + std::to_string(step + 1) + e + "\n";
    }
    text += "ws/s32" + e + " " + out + e + "\n";
  }
  return text;
}

// A Python target without a manifest whose launch info holds `count`
// entries: its three keys and unused ones.
bool StampEntries(const std::wstring& base, const std::wstring& out,
                  const std::wstring& interpreter, int count) {
  korvat::tools::LaunchInfoEntries entries = {
      {"binary_type", "Python"},
      {"workspace_name", "ws"},
      {"python_bin_path", Bytes(interpreter)}};
  for (int i = static_cast<int>(entries.size()); i < count; ++i) {
    entries.push_back({"unused_key_" + std::to_string(i), "value " + std::to_string(i)});
  }
  return Stamp(base, out, entries);
}

// One launch: start, wait, exit code. Returns the seconds it took.
double Launch(const std::wstring& command_line, DWORD* exit_code) {
  std::wstring line = command_line;  // CreateProcessW may write into it
  STARTUPINFOW startup_info{};
  startup_info.cb = sizeof(startup_info);
  PROCESS_INFORMATION process_info{};
  const double start = Now();
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup_info, &process_info)) {
    *exit_code = GetLastError();
    return 0;
  }
  WaitForSingleObject(process_info.hProcess, INFINITE);
  GetExitCodeProcess(process_info.hProcess, exit_code);
  CloseHandle(process_info.hThread);
  CloseHandle(process_info.hProcess);
  return Now() - start;
}

// Opens, reads the whole file into `buffer` and closes it.
double PlainRead(const std::wstring& path, std::vector<char>* buffer) {
  const double start = Now();
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  size_t total = 0;
  DWORD read = 0;
  while (total < buffer->size() &&
         ReadFile(file, buffer->data() + total,
                  static_cast<DWORD>(buffer->size() - total), &read, nullptr) &&
         read > 0) {
    total += read;
  }
  CloseHandle(file);
  return Now() - start;
}

// The seconds that `paths` take, looked up at once in `manifest`.
double TimeLookups(const korvat::launcher::ManifestEntries& manifest,
                   std::vector<korvat::launcher::ManifestLookup> paths) {
  const double start = Now();
  manifest.FindEachOrExit(paths.data(), paths.size());
  return Now() - start;
}

// kBatchLookups paths of 40 bytes: with `sharing`, their first, middle and
// last eight bytes the same in all of them, else their first ones apart.
std::vector<korvat::launcher::ManifestLookup> Batch(bool sharing) {
  std::vector<korvat::launcher::ManifestLookup> paths(kBatchLookups);
  wchar_t path[64];
  for (int i = 0; i < kBatchLookups; ++i) {
    const int other = (i * 7919) % 100000000;
    if (sharing) {
      std::swprintf(path, 64, L"ws/coll/%08d/mid/dle%08d/lib.jar", i, other);
    } else {
      std::swprintf(path, 64, L"%08dws/coll//mid/dle%08d/lib.jar", i, other);
    }
    paths[i].runfiles_path = path;
  }
  return paths;
}

// The launcher's own work on the manifest, in this process: the check that
// every launch pays, and `kLookups` lookups at once, as the Java kind makes
// them, that only a kind which looks paths up pays; then the two batches
// of kBatchLookups paths.
void TimeManifestInProcess(const std::wstring& path, double* check,
                           double* lookups, double* sharing, double* apart) {
  const double start = Now();
  korvat::launcher::ManifestEntries manifest;
  korvat::launcher::LoadManifestOrExit(manifest, path);
  const double checked = Now();
  std::vector<korvat::launcher::ManifestLookup> paths(kLookups);
  for (int i = 0; i < kLookups; ++i) {
    const int line = (i * 397) % kManifestLines;
    paths[i].runfiles_path = L"ws/pkg" + std::to_wstring(line % 500) +
                             L"/sub/file" + std::to_wstring(line) + L".py";
  }
  manifest.FindEachOrExit(paths.data(), paths.size());
  const double looked_up = Now();
  for (const korvat::launcher::ManifestLookup& path : paths) {
    if (!path.found) std::fprintf(stderr, "lookup failed\n");
  }
  *check = checked - start;
  *lookups = looked_up - checked;
  *sharing = TimeLookups(manifest, Batch(true));
  *apart = TimeLookups(manifest, Batch(false));
}

// Each link case's lookups, in this process, over the manifest at `path`:
// the medians of `rounds`, in seconds.
std::vector<double> TimeLinksInProcess(const std::wstring& path, int rounds) {
  korvat::launcher::ManifestEntries manifest;
  korvat::launcher::LoadManifestOrExit(manifest, path);
  std::vector<double> medians;
  for (const LinkCase& links : kLinkCases) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
      std::vector<korvat::launcher::ManifestLookup> paths(links.entries);
      for (int i = 0; i < links.entries; ++i) {
        paths[i].runfiles_path =
            L"ws/" + Wide(links.folder) + L"/e" + std::to_wstring(i) + L".jar";
      }
      times.push_back(TimeLookups(manifest, std::move(paths)));
    }
    medians.push_back(Median(times));
  }
  return medians;
}

struct Command {
  Command(std::string name, std::wstring command_line)
      : name(std::move(name)), command_line(std::move(command_line)) {}

  std::string name;
  std::wstring command_line;
  std::vector<double> seconds;
  std::vector<double> peak_kib;
  DWORD failure = 0;  // the first exit code other than 0
};

const char* Verdict(double value, double goal) {
  return value <= goal ? "met" : "MISSED";
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  int rounds = kDefaultRounds;
  const std::wstring bin = ProgramDirectory();
  std::wstring base = bin + L"\\launcher.exe";
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if (argument.rfind(L"--rounds=", 0) == 0) {
      rounds = std::max(1, _wtoi(argument.c_str() + 9));
    } else if (argument.rfind(L"--launcher=", 0) == 0) {
      base = argument.substr(11);
    } else {
      std::fprintf(stderr, "usage: launch_bench [--rounds=N] [--launcher=BASE.exe]\n");
      return 2;
    }
  }

  // The launchers find their own manifest beside them, or none.
  for (const wchar_t* name :
       {L"RUNFILES_MANIFEST_FILE", L"RUNFILES_DIR", L"RUNFILES_MANIFEST_ONLY",
        L"KORVAT_BENCH_PARENT_MEMORY"}) {
    SetEnvironmentVariableW(name, nullptr);
  }
  const std::wstring work = bin + L"\\bench-work";
  CreateDirectoryW(work.c_str(), nullptr);
  const std::wstring child = bin + L"\\bench_child.exe";
  const std::wstring manifest = work + L"\\MANIFEST";
  const std::string manifest_text = ManifestText();
  if (!WriteWholeFile(manifest, manifest_text)) {
    std::fprintf(stderr, "cannot write %ls\n", manifest.c_str());
    return 1;
  }

  std::vector<Command> commands;
  commands.emplace_back("minimal spawner",
                        L"\"" + bin + L"\\bench_spawn.exe\" \"" + child + L"\"");
  const std::wstring plain = work + L"\\plain.exe";
  if (!StampKind(base, plain, kKinds[0], child)) return 1;
  commands.emplace_back("launcher, no manifest", L"\"" + plain + L"\"");
  // Per kind, its launch with the manifest and the launch it is compared
  // with: the plain one, or for Java the same target with a manifest of
  // only the 500 lines its classpath needs (resolved under the runfiles
  // directory instead, its command line would outgrow the system's limit).
  std::vector<std::pair<size_t, size_t>> with_and_without;
  for (const Kind& kind : kKinds) {
    const std::wstring launcher = work + L"\\" + Wide(kind.name) + L".exe";
    const std::wstring arguments = IsJava(kind) ? kJavaArguments : L"";
    if (!StampKind(base, launcher, kind, child) ||
        !WriteWholeFile(launcher + L".runfiles_manifest", manifest_text)) {
      return 1;
    }
    size_t baseline = 1;
    if (IsJava(kind)) {
      const std::wstring bare = work + L"\\" + Wide(kind.name) + L"-bare.exe";
      const size_t needed = manifest_text.find("ws/pkg0/sub/file500.py");
      if (!StampKind(base, bare, kind, child) ||
          !WriteWholeFile(bare + L".runfiles_manifest",
                          manifest_text.substr(0, needed))) {
        return 1;
      }
      baseline = commands.size();
      commands.emplace_back(std::string(kind.name) + ", 500-line manifest",
                            L"\"" + bare + L"\"" + arguments);
    }
    with_and_without.emplace_back(commands.size(), baseline);
    commands.emplace_back(std::string(kind.name) + ", large manifest",
                          L"\"" + launcher + L"\"" + arguments);
  }
  // The link cases, as Java copies whose classpath goes into a jar.
  const std::wstring links_manifest = work + L"\\LINKS";
  const std::string links_text = LinksManifestText(manifest_text, work);
  if (!WriteWholeFile(links_manifest, links_text)) return 1;
  const size_t first_link_case = commands.size();
  for (const LinkCase& links : kLinkCases) {
    const std::wstring launcher =
        work + L"\\java-" + Wide(links.folder) + L".exe";
    if (!StampKind(base, launcher, kKinds[2], child, LinkClasspath(links)) ||
        !WriteWholeFile(launcher + L".runfiles_manifest", links_text)) {
      return 1;
    }
    commands.emplace_back(std::string("java, ") + links.name, L"\"" + launcher + L"\"");
  }

  const size_t few_entries = commands.size();
  for (const int count : {kFewEntries, kManyEntries}) {
    const std::wstring launcher = work + L"\\entries-" + std::to_wstring(count) + L".exe";
    if (!StampEntries(base, launcher, child, count)) return 1;
    commands.emplace_back("launch info of " + std::to_string(count) + " entries",
                          L"\"" + launcher + L"\"");
  }

  std::vector<char> buffer(manifest_text.size());
  std::vector<double> reads;
  std::vector<double> checks;
  std::vector<double> lookups;
  std::vector<double> sharing_batches;
  std::vector<double> apart_batches;
  // One round first to warm the caches; it is not counted.
  for (int round = -1; round < rounds; ++round) {
    // Each round starts with the next command, so that none always runs
    // first or after the same one.
    for (size_t i = 0; i < commands.size(); ++i) {
      Command& command = commands[(i + round + 1) % commands.size()];
      DWORD exit_code = 0;
      const double seconds = Launch(command.command_line, &exit_code);
      if (exit_code != 0 && command.failure == 0) command.failure = exit_code;
      if (round >= 0) command.seconds.push_back(seconds);
    }
    const double read = PlainRead(manifest, &buffer);
    double check = 0;
    double lookup = 0;
    double sharing = 0;
    double apart = 0;
    TimeManifestInProcess(manifest, &check, &lookup, &sharing, &apart);
    if (round >= 0) {
      reads.push_back(read);
      checks.push_back(check);
      lookups.push_back(lookup);
      sharing_batches.push_back(sharing);
      apart_batches.push_back(apart);
    }
  }
  SetEnvironmentVariableW(L"KORVAT_BENCH_PARENT_MEMORY", L"1");
  for (int round = 0; round < kMemoryRounds; ++round) {
    for (Command& command : commands) {
      DWORD peak_kib = 0;
      Launch(command.command_line, &peak_kib);
      command.peak_kib.push_back(peak_kib);
    }
  }
  SetEnvironmentVariableW(L"KORVAT_BENCH_PARENT_MEMORY", nullptr);

  const Command& spawner = commands[0];
  const Command& without = commands[1];
  const double read = Median(reads);
  std::printf("%d rounds in turns, medians; manifest of %d lines, %zu bytes; "
              "launcher %ls (the in-process figures are this build's)\n\n",
              rounds, kManifestLines, manifest_text.size(), base.c_str());
  for (const Command& command : commands) {
    std::printf("  %-40s %8.2f ms  (fastest %6.2f)", command.name.c_str(),
                Median(command.seconds) * 1e3,
                *std::min_element(command.seconds.begin(), command.seconds.end()) *
                    1e3);
    if (command.failure != 0) {
      std::printf("  (a run exited with %lu)", command.failure);
    }
    std::printf("\n");
  }
  std::printf("  %-40s %8.2f ms\n", "plain ReadFile of the manifest", read * 1e3);
  std::printf("  %-40s %8.2f ms  %5.2f x plain read\n", "manifest check, in this process",
              Median(checks) * 1e3, Median(checks) / read);
  std::printf("  %-40s %8.2f ms  %5.2f x plain read\n",
              "500 lookups at once, in this process", Median(lookups) * 1e3,
              Median(lookups) / read);
  std::printf("  %-40s %8.2f ms  %5.2f x plain read\n",
              "16,000 paths apart, at once", Median(apart_batches) * 1e3,
              Median(apart_batches) / read);
  std::printf("  %-40s %8.2f ms  %5.2f x plain read\n",
              "16,000 paths sharing ends and middle", Median(sharing_batches) * 1e3,
              Median(sharing_batches) / read);

  std::printf("\nratios: median of the ratios within a round (middle half)\n");
  std::vector<double> over_spawner;
  for (int r = 0; r < rounds; ++r) {
    over_spawner.push_back(without.seconds[r] / spawner.seconds[r]);
  }
  const double spawner_ratio = Median(over_spawner);
  std::printf("  %-46s %6.3f  (%.3f to %.3f)  goal <= %.2f: %s\n",
              "launcher without manifest / spawner", spawner_ratio,
              MiddleHalf(over_spawner).first, MiddleHalf(over_spawner).second,
              kSpawnerGoal, Verdict(spawner_ratio, kSpawnerGoal));
  for (size_t k = 0; k < sizeof(kKinds) / sizeof(kKinds[0]); ++k) {
    const Command& with = commands[with_and_without[k].first];
    const Command& baseline = commands[with_and_without[k].second];
    std::vector<double> added;
    for (int r = 0; r < rounds; ++r) {
      added.push_back((with.seconds[r] - baseline.seconds[r]) / reads[r]);
    }
    const double ratio = Median(added);
    const std::string label =
        std::string(kKinds[k].name) + ": (manifest - none) / plain read";
    std::printf("  %-46s %6.2f  (%.2f to %.2f)  goal <= %.2f: %s\n",
                label.c_str(), ratio, MiddleHalf(added).first,
                MiddleHalf(added).second, kKinds[k].read_goal,
                Verdict(ratio, kKinds[k].read_goal));
  }
  std::vector<double> java_estimate;
  for (int r = 0; r < rounds; ++r) {
    java_estimate.push_back((checks[r] + lookups[r]) / reads[r]);
  }
  std::printf("  %-46s %6.2f  (%.2f to %.2f)  goal <= %.2f for Java: %s "
              "(in this process)\n",
              "(check + lookups) / plain read", Median(java_estimate),
              MiddleHalf(java_estimate).first, MiddleHalf(java_estimate).second,
              kJavaInProcessGoal, Verdict(Median(java_estimate), kJavaInProcessGoal));

  std::vector<double> sharing_over_apart;
  for (int r = 0; r < rounds; ++r) {
    sharing_over_apart.push_back(sharing_batches[r] / apart_batches[r]);
  }
  std::printf("  %-46s %6.2f  (%.2f to %.2f)  goal <= %.2f: %s (in this process)\n",
              "16,000 sharing / 16,000 apart", Median(sharing_over_apart),
              MiddleHalf(sharing_over_apart).first, MiddleHalf(sharing_over_apart).second,
              kSharingBatchGoal, Verdict(Median(sharing_over_apart), kSharingBatchGoal));

  // The link cases: whole launches, in turns with the rest, and their
  // lookups alone in this process.
  const Command& below = commands[first_link_case];
  const Command& two_steps = commands[first_link_case + 1];
  const Command& chains = commands[first_link_case + 2];
  std::vector<double> over_below;
  for (int r = 0; r < rounds; ++r) {
    over_below.push_back(two_steps.seconds[r] / below.seconds[r]);
  }
  std::printf("  %-46s %6.2f  (%.2f to %.2f)  goal <= %.2f: %s\n",
              "java launch: 2-step links / directory line", Median(over_below),
              MiddleHalf(over_below).first, MiddleHalf(over_below).second, kTwoStepGoal,
              Verdict(Median(over_below), kTwoStepGoal));
  std::printf("  %-46s %6.3f s  goal < %.1f s: %s\n", "java launch: 32-step chains",
              Median(chains.seconds), kChainsGoal, Verdict(Median(chains.seconds), kChainsGoal));
  const std::vector<double> in_process = TimeLinksInProcess(links_manifest, 5);
  std::printf("\nlink cases' lookups alone, in this process (median of 5; a manifest of %zu bytes)\n",
              links_text.size());
  for (size_t i = 0; i < in_process.size(); ++i) {
    std::printf("  %-40s %8.2f ms  %5.2f x the first\n", kLinkCases[i].name, in_process[i] * 1e3,
                in_process[i] / in_process[0]);
  }
  std::vector<double> entries_added;
  for (int r = 0; r < rounds; ++r) {
    entries_added.push_back(commands[few_entries + 1].seconds[r] -
                            commands[few_entries].seconds[r]);
  }
  const double entries_ms = Median(entries_added) * 1e3;
  std::printf("  %-46s %6.2f ms  (%.2f to %.2f)  goal <= %.0f ms: %s\n",
              "launch info: 100,000 entries - 10", entries_ms,
              MiddleHalf(entries_added).first * 1e3,
              MiddleHalf(entries_added).second * 1e3, kManyEntriesGoalMs,
              Verdict(entries_ms, kManyEntriesGoalMs));

  // Whatever holds the whole file holds it in whole pages.
  const double page = 4096;
  const double manifest_kib = std::ceil(manifest_text.size() / page) * page / 1024;
  std::printf("\npeak working set (median of %d; the added figure is the median "
              "within a round)\n",
              kMemoryRounds);
  for (const Command& command : commands) {
    std::printf("  %-40s %8.0f KiB\n", command.name.c_str(),
                Median(command.peak_kib));
  }
  for (size_t k = 0; k < sizeof(kKinds) / sizeof(kKinds[0]); ++k) {
    std::vector<double> added_kib;
    for (int r = 0; r < kMemoryRounds; ++r) {
      added_kib.push_back(commands[with_and_without[k].first].peak_kib[r] -
                          commands[with_and_without[k].second].peak_kib[r]);
    }
    const double added = Median(added_kib);
    const std::string label = std::string(kKinds[k].name) + ": manifest adds";
    // The goal is the Python and Bash kinds'; the Java kind maps the file
    // again for its lookups, which may touch its pages again.
    if (IsJava(kKinds[k])) {
      std::printf("  %-40s %8.0f KiB  (the file's pages, mapped again)\n",
                  label.c_str(), added);
      continue;
    }
    std::printf("  %-40s %8.0f KiB  goal <= %.0f KiB (the file's pages): %s\n",
                label.c_str(), added, manifest_kib, Verdict(added, manifest_kib));
  }
  return 0;
}
