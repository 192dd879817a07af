// Runfiles discovery, the manifest and runfiles lookups of the launcher
// base: end to end for what the child sees, in-process for lookups.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "launcher/runfiles/runfiles.h"
#include "launcher/runfiles/runfiles_manifest.h"
#include "test/harness/scoped_environment.h"
#include "test/harness/target.h"

namespace korvat::test {
namespace {

using ::testing::StartsWith;

std::wstring Slashed(std::wstring path) {
  for (auto& c : path) {
    if (c == L'\\') c = L'/';
  }
  return path;
}

class RunfilesDiscovery : public ::testing::Test {
 protected:
  RunfilesDiscovery() {
    MakeDirectory(target_.dir() / L"tool.exe.runfiles");
    MakeDirectory(other_.path() + L"\\sub");
  }

  // Which runfiles the child was told about.
  std::string Seen(const Env& env, const std::wstring& argv0 = L"",
                   const std::wstring& cwd = L"") const {
    RunOptions options = target_.Options({}, env, argv0);
    options.cwd = cwd;
    const RunResult run = RunProgram(target_.launcher(), options);
    if (run.exit_code != 0) return "exit " + std::to_string(run.exit_code) + ": " + run.err;
    const ChildRecord child = target_.Child();
    std::string seen;
    for (const wchar_t* name :
         {L"RUNFILES_MANIFEST_ONLY", L"RUNFILES_MANIFEST_FILE", L"RUNFILES_DIR"}) {
      const auto value = child.env.at(name);
      if (value) seen += Utf8(name) + "=" + Utf8(*value) + " ";
    }
    return seen;
  }

  const Target target_{"Python", {{"python_bin_path", Utf8(TestChildExe())}}};
  const TempDir other_;
  const std::wstring dir_manifest_ = target_.dir() / L"tool.exe.runfiles\\MANIFEST";
  const std::wstring side_manifest_ = target_.dir() / L"tool.exe.runfiles_manifest";
  const std::wstring env_manifest_ = other_ / L"env-manifest";
};

TEST_F(RunfilesDiscovery, PrefersTheManifestThatTheEnvironmentNames) {
  WriteFileBytes(dir_manifest_, "");
  WriteFileBytes(env_manifest_, "");
  EXPECT_EQ(Seen({{L"RUNFILES_MANIFEST_FILE", env_manifest_}}),
            "RUNFILES_MANIFEST_ONLY=1 RUNFILES_MANIFEST_FILE=" +
                Utf8(Slashed(env_manifest_)) + " ");
}

TEST_F(RunfilesDiscovery, PassesOverAManifestVariableThatNamesNoFile) {
  WriteFileBytes(dir_manifest_, "");
  const std::string expected = "RUNFILES_MANIFEST_ONLY=1 RUNFILES_MANIFEST_FILE=" +
                               Utf8(Slashed(dir_manifest_)) + " ";
  EXPECT_EQ(Seen({{L"RUNFILES_MANIFEST_FILE", other_ / L"sub"}}), expected);
  EXPECT_EQ(Seen({{L"RUNFILES_MANIFEST_FILE", other_ / L"missing"}}), expected);
  EXPECT_EQ(Seen({{L"RUNFILES_MANIFEST_FILE", L""}}), expected);
}

TEST_F(RunfilesDiscovery, TakesTheManifestOfRunfilesDirOrElseTheLaunchersOwn) {
  WriteFileBytes(side_manifest_, "");
  // RUNFILES_DIR without a MANIFEST: the launcher's own manifest, and the
  // variable reaches the child unchanged.
  EXPECT_EQ(Seen({{L"RUNFILES_DIR", other_ / L"sub"}}),
            "RUNFILES_MANIFEST_ONLY=1 RUNFILES_MANIFEST_FILE=" +
                Utf8(Slashed(side_manifest_)) + " RUNFILES_DIR=" +
                Utf8(other_ / L"sub") + " ");
  WriteFileBytes(other_ / L"sub\\MANIFEST", "");
  EXPECT_EQ(Seen({{L"RUNFILES_DIR", other_ / L"sub"}}),
            "RUNFILES_MANIFEST_ONLY=1 RUNFILES_MANIFEST_FILE=" +
                Utf8(Slashed(other_ / L"sub\\MANIFEST")) + " RUNFILES_DIR=" +
                Utf8(other_ / L"sub") + " ");
}

TEST_F(RunfilesDiscovery, FallsBackToTheRunfilesDirectoryAsItIsSpelled) {
  EXPECT_EQ(Seen({}), "RUNFILES_DIR=" + Utf8(target_.dir() / L"tool.exe.runfiles") + " ");
  EXPECT_EQ(Seen({}, target_.dir() / L"tool"),
            "RUNFILES_DIR=" + Utf8(target_.dir() / L"tool.exe.runfiles") + " ");
  EXPECT_EQ(Seen({{L"RUNFILES_DIR", L"D:/elsewhere"}}), "RUNFILES_DIR=D:/elsewhere ");
  EXPECT_EQ(Seen({{L"RUNFILES_DIR", L""}}),
            "RUNFILES_DIR=" + Utf8(target_.dir() / L"tool.exe.runfiles") + " ");
}

TEST_F(RunfilesDiscovery, FindsTheManifestBesideALauncherStartedWithoutExe) {
  WriteFileBytes(side_manifest_, "");
  EXPECT_EQ(Seen({}, target_.dir() / L"tool"),
            "RUNFILES_MANIFEST_ONLY=1 RUNFILES_MANIFEST_FILE=" +
                Utf8(Slashed(side_manifest_)) + " ");
}

// Started as "..\tool.exe" from a directory below it, the launcher finds
// the manifest beside itself, not a stray one where it stands.
TEST_F(RunfilesDiscovery, FindsTheManifestOfALauncherStartedFromBelow) {
  WriteFileBytes(side_manifest_, "");
  const std::wstring below = target_.dir() / L"below";
  MakeDirectory(below);
  WriteFileBytes(below + L"\\tool.exe.runfiles_manifest", "stray\n");
  EXPECT_EQ(Seen({}, L"..\\tool.exe", below),
            "RUNFILES_MANIFEST_ONLY=1 RUNFILES_MANIFEST_FILE=../tool.exe.runfiles_manifest ");
  DeleteFileW(side_manifest_.c_str());
  EXPECT_EQ(Seen({}, L"..\\tool.exe", below), "RUNFILES_DIR=..\\tool.exe.runfiles ");
}

// Extended-length paths, from the environment or the launcher's own start,
// are tested and opened as found; the children get their forward-slash
// form.
TEST_F(RunfilesDiscovery, FindsManifestsByExtendedLengthPaths) {
  const std::wstring extended = L"\\\\?\\";
  const std::wstring slashed = L"//?/";
  WriteFileBytes(env_manifest_, "ws/a C:\\a\n");
  EXPECT_EQ(Seen({{L"RUNFILES_MANIFEST_FILE", extended + env_manifest_}}),
            "RUNFILES_MANIFEST_ONLY=1 RUNFILES_MANIFEST_FILE=" +
                Utf8(slashed + Slashed(env_manifest_)) + " ");

  WriteFileBytes(other_ / L"sub\\MANIFEST", "ws/a C:\\a\n");
  EXPECT_EQ(Seen({{L"RUNFILES_DIR", extended + (other_ / L"sub")}}),
            "RUNFILES_MANIFEST_ONLY=1 RUNFILES_MANIFEST_FILE=" +
                Utf8(slashed + Slashed(other_ / L"sub\\MANIFEST")) +
                " RUNFILES_DIR=" + Utf8(extended + (other_ / L"sub")) + " ");

  const std::wstring started_as = extended + target_.launcher();
  WriteFileBytes(dir_manifest_, "ws/a C:\\a\n");
  EXPECT_EQ(Seen({}, started_as),
            "RUNFILES_MANIFEST_ONLY=1 RUNFILES_MANIFEST_FILE=" +
                Utf8(slashed + Slashed(dir_manifest_)) + " ");
  DeleteFileW(dir_manifest_.c_str());
  WriteFileBytes(side_manifest_, "ws/a C:\\a\n");
  EXPECT_EQ(Seen({}, started_as),
            "RUNFILES_MANIFEST_ONLY=1 RUNFILES_MANIFEST_FILE=" +
                Utf8(slashed + Slashed(side_manifest_)) + " ");
}

TEST_F(RunfilesDiscovery, EndsOnAMalformedManifestLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ws/a C:\\a\nnoblank\n", "noblank"},
      {"ws/a C:\\a\n\nws/b C:\\b\n", ""},
      {"ws/a C:\\a\r\nlast", "last"},
      // A carriage return goes only before a line feed.
      {"ws/a C:\\a\r\n\r\n", ""},
      {"ws/a C:\\a\n\r", "\r"},
      // Shown as the line reads: UTF-8, or else one character per byte.
      {"ws/a C:\\a\nJos\xc3\xa9\n", "Jos\xc3\xa9"},
      {"ws/a C:\\a\nJos\xe9\n", "Jos\xc3\xa9"},
      // An escaped line needs a blank after its leading one.
      {"ws/a C:\\a\n ws/b\\sc\n", " ws/b\\sc"},
      {"ws/a C:\\a\n \n", " "},
  };
  for (const auto& [text, line] : cases) {
    WriteFileBytes(side_manifest_, text);
    const RunResult run = target_.Run({});
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_EQ(run.err, "LAUNCHER ERROR: Wrong MANIFEST format at line: " + line + "\r\n");
    EXPECT_FALSE(target_.Child().ran);
  }
}

TEST_F(RunfilesDiscovery, ReportsAManifestThatCannotBeOpened) {
  WriteFileBytes(side_manifest_, "ws/a C:\\a\n");
  // Held open without sharing, the file exists but cannot be opened.
  HANDLE held = CreateFileW(side_manifest_.c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const RunResult run = target_.Run({});
  CloseHandle(held);
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_EQ(run.err, "LAUNCHER ERROR: Couldn't open MANIFEST file: " +
                         Utf8(Slashed(side_manifest_)) + "\r\n");
}

TEST(RunfilesEnvironment, RefusesAManifestVariableInAnUnsupportedForm) {
  const Target target("Python", {{"python_bin_path", Utf8(TestChildExe())}});
  const RunResult run = target.Run({}, {{L"RUNFILES_MANIFEST_FILE", L"/c/m"}});
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_EQ(run.err,
            "LAUNCHER ERROR: Couldn't convert /c/m to absolute Windows path: "
            "Unix-style paths are unsupported\r\n");
}

using Entries = std::unordered_map<std::wstring, std::wstring>;

std::wstring Widened(std::string_view bytes) {
  std::wstring wide;
  for (char c : bytes) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return wide;
}

// `bytes` decoded as UTF-8; false when they are not UTF-8.
bool FromUtf8(std::string_view bytes, std::wstring* wide) {
  wide->assign(bytes.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                         static_cast<int>(bytes.size()), &(*wide)[0],
                                         static_cast<int>(wide->size()));
  wide->resize(length > 0 ? length : 0);
  return bytes.empty() || length > 0;
}

// A part of a manifest line as the line reads: UTF-8 when the whole line
// is, else one character per byte.
std::wstring AsTheLineReads(std::string_view part, std::string_view runfiles_path,
                            std::string_view real_path) {
  std::wstring line;
  std::wstring text;
  const std::string whole = std::string(runfiles_path) + " " + std::string(real_path);
  if (FromUtf8(whole, &line) && FromUtf8(part, &text)) return text;
  return Widened(part);
}

// Loads the manifest at `path` for `use`.
template <typename Use>
void WithManifest(const std::wstring& path, Use use) {
  launcher::ManifestEntries manifest;
  launcher::LoadManifestOrExit(manifest, path);
  use(manifest);
}

// Every runfiles path of the file with what a lookup of it finds.
Entries LoadedEntries(const std::wstring& path) {
  Entries entries;
  WithManifest(path, [&](const launcher::ManifestEntries& manifest) {
    manifest.ForEachLineOrExit([&](std::string_view runfiles_path, std::string_view real_path) {
      const std::wstring key = AsTheLineReads(runfiles_path, runfiles_path, real_path);
      std::wstring found;
      EXPECT_TRUE(manifest.FindOrExit(key, &found)) << Utf8(key);
      entries[key] = found;
    });
  });
  return entries;
}

TEST(RunfilesManifest, ReadsLinesAsTheFormatSays) {
  const TempDir dir;
  const std::wstring manifest = dir / L"MANIFEST";
  WriteFileBytes(manifest,
                 "ws/pkg/tool C:\\out\\bin\\pkg\\tool.exe\n"
                 "ws/a C:\\b c\n"
                 "ws/crlf C:\\x\r\n"
                 "ws/dup C:\\first\n"
                 "ws/dup C:\\second\n"
                 "  C:\\empty-key\n"
                 "ws/empty-value \n"
                 "ws/tab\tx C:\\y\n"
                 "ws/caf\xe9 C:\\\xe9\n"
                 "ws/last C:\\last");
  const Entries entries = LoadedEntries(manifest);
  const Entries expected = {
      {L"ws/pkg/tool", L"C:\\out\\bin\\pkg\\tool.exe"},
      {L"ws/a", L"C:\\b c"},
      {L"ws/crlf", L"C:\\x"},
      {L"ws/dup", L"C:\\first"},
      {L"", L"C:\\empty-key"},
      {L"ws/empty-value", L""},
      {L"ws/tab\tx", L"C:\\y"},
      {L"ws/caf\u00e9", L"C:\\\u00e9"},
      {L"ws/last", L"C:\\last"},
  };
  EXPECT_EQ(entries, expected);
}

TEST(RunfilesManifest, ReadsLinesThatSpanReadChunks) {
  const TempDir dir;
  std::string text;
  Entries expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string key = "ws/k" + std::to_string(i);
    const std::string value = "C:\\" + std::string(i % 97, 'v');
    text += key + " " + value + (i % 2 ? "\r\n" : "\n");
    expected[std::wstring(key.begin(), key.end())] = std::wstring(value.begin(), value.end());
  }
  // Far from their first lines, later lines of a runfiles path still lose.
  text += "ws/k0 C:\\late\nws/k4999 C:\\late";
  WriteFileBytes(dir / L"MANIFEST", text);
  EXPECT_EQ(LoadedEntries(dir / L"MANIFEST"), expected);
}

// Checked, the manifest is let go, so that a build can rewrite it while the
// target runs; a lookup reads the file as it is then.
TEST(RunfilesManifest, LetsGoOfTheFileUntilALookup) {
  const TempDir dir;
  const std::wstring path = dir / L"MANIFEST";
  WriteFileBytes(path, "ws/a C:\\old\n");
  launcher::ManifestEntries manifest;
  launcher::LoadManifestOrExit(manifest, path);
  WriteFileBytes(path, "ws/a C:\\new\n");
  std::wstring real_path;
  EXPECT_TRUE(manifest.FindOrExit(L"ws/a", &real_path));
  EXPECT_EQ(real_path, L"C:\\new");
}

// A build that rewrites the manifest in place cuts it short for a moment.
// Copies that start meanwhile read the file as it was, whole, cut or half
// written back, and never past its end: each one runs its child or ends
// with a message.
TEST(RunfilesManifest, CopiesStartWhileAWriterCutsTheFileShort) {
  const Target target("Python", {{"python_bin_path", Utf8(TestChildExe())}});
  const std::wstring path = target.dir() / L"tool.exe.runfiles_manifest";
  std::string text;
  while (text.size() < 65536) {
    text += "ws/pkg/file" + std::to_string(text.size()) + ".py C:/out/file.py\n";
  }
  const size_t first_line = text.find('\n') + 1;
  WriteFileBytes(path, text);
  std::atomic<bool> done{false};
  std::atomic<int> cuts{0};
  // Cuts the file to its first line and writes it back, over and over;
  // while a copy maps it, the system refuses the cut.
  std::thread writer([&] {
    while (!done) {
      const Handle file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (file.get() == INVALID_HANDLE_VALUE) continue;
      LARGE_INTEGER at{};
      at.QuadPart = static_cast<LONGLONG>(first_line);
      if (SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(file.get())) {
        ++cuts;
      }
      at.QuadPart = 0;
      DWORD written = 0;
      SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN);
      WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
  });
  // A few seconds of starts, however slowly this machine starts programs.
  const ULONGLONG end = GetTickCount64() + 3000;
  int launches = 0;
  while (GetTickCount64() < end || launches < 3) {
    const RunResult run = target.Run({});
    ++launches;
    // A copy that read the file half written back says where it stops.
    if (run.exit_code != 0) {
      EXPECT_EQ(run.exit_code, 1u) << "launch " << launches << ": " << run.err;
      EXPECT_THAT(run.err, StartsWith("LAUNCHER ERROR: ")) << "launch " << launches;
    }
  }
  done = true;
  writer.join();
  EXPECT_GT(cuts.load(), 0);
}

// Whatever a copy looks up in the manifest, here its interpreter or java
// and its classpath, it lets go of the file before its child starts: a
// build can rewrite the file in place, or replace it, while the target
// runs, as a watch mode does.
TEST(RunfilesManifest, LetsABuildRewriteAndReplaceItWhileTheChildRuns) {
  const struct {
    const char* kind;
    tools::LaunchInfoEntries entries;
  } kinds[] = {
      {"Python", {{"python_bin_path", "bin/child.exe"}}},
      {"Bash", {{"bash_bin_path", "bin/child.exe"}}},
      {"Java",
       {{"java_bin_path", "bin/child.exe"},
        {"java_start_class", "Main"},
        {"jvm_flags", ""},
        {"classpath", "a.jar"}}},
  };
  for (const auto& k : kinds) {
    const Target target(k.kind, k.entries);
    const std::wstring path = target.dir() / L"tool.exe.runfiles_manifest";
    const std::string text = "ws/bin/child.exe " + Utf8(TestChildExe()) + "\nws/a.jar C:/a.jar\n";
    WriteFileBytes(path, text);
    const Handle launcher = target.Start({}, {{L"TEST_CHILD_SLEEP_MS", L"3000"}});
    ASSERT_TRUE(launcher) << k.kind;
    // The child records what it was given before it sleeps.
    for (int i = 0; i < 600 && !target.Child().ran; ++i) Sleep(50);
    ASSERT_TRUE(target.Child().ran) << k.kind;

    {
      const Handle file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      EXPECT_NE(file.get(), INVALID_HANDLE_VALUE)
          << k.kind << ": rewriting failed with error " << GetLastError();
    }
    const std::wstring replacement = target.dir() / L"new-manifest";
    WriteFileBytes(replacement, text);
    EXPECT_TRUE(MoveFileExW(replacement.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        << k.kind << ": replacing failed with error " << GetLastError();

    ASSERT_EQ(WaitForSingleObject(launcher.get(), 60000), WAIT_OBJECT_0) << k.kind;
    DWORD exit_code = 1;
    GetExitCodeProcess(launcher.get(), &exit_code);
    EXPECT_EQ(exit_code, 0u) << k.kind;
  }
}

// Build tools write UTF-8: a line that is UTF-8 reads so, and any other
// line one character per byte, as older manifests were read. The first
// line that reads as a runfiles path wins, whatever its bytes.
TEST(RunfilesManifest, ReadsUtf8LinesAsUtf8AndOtherLinesByteByByte) {
  const TempDir dir;
  WriteFileBytes(dir / L"MANIFEST",
                 "ws/caf\xc3\xa9 C:\\Users\\Jos\xc3\xa9\\a.jar\n"
                 "ws/latin\xe9 /\xe9\n"
                 "ws/key\xc3\xa9 /\xff\n"
                 "ws/dup\xc3\xa9 /\xff\n"
                 "ws/dup\xc3\xa9 /second\n"
                 "ws/\xe5\xbc\xa0 /\xe4\xb8\x89\r\n"
                 "ws/a /a\n");
  const std::vector<std::pair<std::wstring, const wchar_t*>> cases = {
      {L"ws/caf\u00e9", L"C:\\Users\\Jos\u00e9\\a.jar"},
      {L"ws/caf\u00c3\u00a9", nullptr},
      {L"ws/latin\u00e9", L"/\u00e9"},
      // Not UTF-8 as a whole, so the key's UTF-8 bytes read one by one.
      {L"ws/key\u00c3\u00a9", L"/\u00ff"},
      {L"ws/key\u00e9", nullptr},
      {L"ws/dup\u00e9", L"/second"},
      {L"ws/dup\u00c3\u00a9", L"/\u00ff"},
      {L"ws/\u5f20", L"/\u4e09"},
      {std::wstring(L"ws/\xd800", 4), nullptr},
      {L"ws/a", L"/a"},
      {L"ws/", nullptr},
      {L"", nullptr},
  };
  WithManifest(dir / L"MANIFEST", [&](const launcher::ManifestEntries& manifest) {
    for (const auto& [query, expected] : cases) {
      std::wstring real_path;
      EXPECT_EQ(manifest.FindOrExit(query, &real_path), expected != nullptr) << Utf8(query);
      if (expected != nullptr) {
        EXPECT_EQ(real_path, expected) << Utf8(query);
      }
    }
  });
}

// Each lookup of `cases` against a manifest of `text`: the real path, or
// null for a path that no line lists.
using Lookups = std::vector<std::pair<std::wstring, const wchar_t*>>;

void ExpectLookups(const std::string& text, const Lookups& cases) {
  const TempDir dir;
  WriteFileBytes(dir / L"MANIFEST", text);
  WithManifest(dir / L"MANIFEST", [&](const launcher::ManifestEntries& manifest) {
    for (const auto& [query, expected] : cases) {
      std::wstring real_path = L"untouched";
      EXPECT_EQ(manifest.FindOrExit(query, &real_path), expected != nullptr) << Utf8(query);
      EXPECT_EQ(real_path, expected != nullptr ? expected : L"untouched") << Utf8(query);
    }
  });
}

// A line that starts with a blank is escaped: "\s", "\n" and "\b" in its
// runfiles path, "\n" and "\b" in its real path, read left to right; any
// other backslash stays. Other lines keep their backslashes.
TEST(RunfilesManifest, ReadsEscapedLinesAsBuildToolsWriteThem) {
  ExpectLookups(
      " ws/lib\\sdir/a\\sb.jar C:/r/lib dir/a b.jar\n"
      " ws/back\\bslash C:\\br\\bx\\b\n"
      " ws/new\\nline C:/r/x\\ny\n"
      " ws/kept\\q\\s\\ C:/\\s\\q\n"
      " ws/\\b\\bs\\b\\s C:/x\n"
      " ws/caf\xe9\\s1 C:/\xe9\\b\n"
      " ws/caf\xc3\xa9\\s2 C:/\xc3\xa9\n"
      "  C:/empty\n"
      "ws/plain\\s C:\\new\\b\n",
      {
          {L"ws/lib dir/a b.jar", L"C:/r/lib dir/a b.jar"},
          {L"ws/lib\\sdir/a\\sb.jar", nullptr},
          {L"ws/back\\slash", L"C:\\r\\x\\"},
          {L"ws/new\nline", L"C:/r/x\ny"},
          {L"ws/kept\\q \\", L"C:/\\s\\q"},
          {L"ws/\\\\s\\ ", L"C:/x"},
          {L"ws/caf\u00e9 1", L"C:/\u00e9\\"},
          {L"ws/caf\u00e9 2", L"C:/\u00e9"},
          {L"", L"C:/empty"},
          {L"ws/plain\\s", L"C:\\new\\b"},
      });
}

// A listed directory serves every path below it, the longest listed one
// first; a line of the path itself wins over any directory, wherever it
// stands.
TEST(RunfilesManifest, ResolvesPathsBelowAListedDirectory) {
  ExpectLookups(
      "ws/gen C:/out/gen\n"
      "ws/gen/deep C:\\other\\deep\n"
      "ws/gen/deep/exact.txt C:/exact.txt\n"
      "ws/gen/deep/a/b/c C:/abc\n"
      " ws/sp\\sace C:/sp ace\n"
      "ws/caf\xc3\xa9 C:/caf\xc3\xa9\n",
      {
          {L"ws/gen/x", L"C:/out/gen/x"},
          {L"ws/gen/x/y.txt", L"C:/out/gen/x/y.txt"},
          {L"ws/gen/deep/y/z", L"C:\\other\\deep/y/z"},
          {L"ws/gen/deep/exact.txt", L"C:/exact.txt"},
          {L"ws/gen/deep/a/b/c/d", L"C:/abc/d"},
          {L"ws/gen/deep/a/b/x", L"C:\\other\\deep/a/b/x"},
          {L"ws/gen", L"C:/out/gen"},
          {L"ws/gen/", L"C:/out/gen/"},
          {L"ws/sp ace/x y", L"C:/sp ace/x y"},
          {L"ws/caf\u00e9/\u00e9", L"C:/caf\u00e9/\u00e9"},
          {L"ws/genx", nullptr},
          {L"ws/ge", nullptr},
          {L"ws", nullptr},
          {L"other/ws/gen/x", nullptr},
          {std::wstring(L"ws/gen/\xd800", 8), nullptr},
      });
}

// A relative real path is a link: from its own runfiles path's folder it
// names another runfiles path, looked up in turn, also through a listed
// directory; an absolute or empty real path ends the chain.
TEST(RunfilesManifest, FollowsRelativeRealPathsAsLinks) {
  ExpectLookups(
      "ws/venv/bin/python python3\n"
      "ws/venv/bin/python3 ../../interp/python.exe\n"
      "ws/interp/python.exe C:/py/python.exe\n"
      "ws/alias ../other\n"
      "other C:\\o\n"
      "ws/back ..\\other\\.\\f\n"
      "ws/dot ./venv//bin/python\n"
      "ws/empty \n"
      "ws/unix /usr/bin/x\n"
      "ws/lib/link ../gen/real\n"
      "ws/gen C:/gen\n"
      "ws/up ..\n"
      "ws/up2 ../\n"
      "ws/sub/up ../..\n",
      {
          {L"ws/venv/bin/python", L"C:/py/python.exe"},
          {L"ws/venv/bin/python3", L"C:/py/python.exe"},
          {L"ws/alias/x/y", L"C:\\o/x/y"},
          {L"ws/back", L"C:\\o/f"},
          {L"ws/dot", L"C:/py/python.exe"},
          {L"ws/empty", L""},
          {L"ws/unix", L"/usr/bin/x"},
          {L"ws/lib/link/z", L"C:/gen/real/z"},
          // Links to the runfiles root, and paths below them.
          {L"ws/up/other/x", L"C:\\o/x"},
          {L"ws/up2/other/x", L"C:\\o/x"},
          {L"ws/sub/up/other/x", L"C:\\o/x"},
          {L"ws/sub/up/ws/gen/y", L"C:/gen/y"},
      });
}

// 32 links in a row are followed; a path that lists none of them stays
// not found.
TEST(RunfilesManifest, FollowsThirtyTwoLinksInARow) {
  std::string text;
  for (int i = 0; i < 32; ++i) {
    text += "ws/l" + std::to_string(i) + " l" + std::to_string(i + 1) + "\n";
  }
  text += "ws/l32 C:/end\n";
  ExpectLookups(text, {{L"ws/l0", L"C:/end"}, {L"ws/l32", L"C:/end"}, {L"ws/l", nullptr}});
}

// Each refused link ends the process with a message that names the path
// asked, the link and the reason.
TEST(RunfilesManifest, RefusesLinksAboveTheRootTooManyOrToNothing) {
  std::string loop;
  for (int i = 0; i < 33; ++i) {
    loop += "ws/l" + std::to_string(i) + " l" + std::to_string(i + 1) + "\n";
  }
  loop += "ws/l33 C:/end\n";
  const struct {
    std::string text;
    const wchar_t* query;
    const char* message;
  } cases[] = {
      {"ws/a ../../x\n", L"ws/a",
       "Rlocation failed on ws/a: the link ws/a -> ../../x leads above the runfiles root"},
      {"ws/a b/../../../x\n", L"ws/a",
       "Rlocation failed on ws/a: the link ws/a -> b/../../../x leads above the runfiles root"},
      {"ws/a b\nws/b ../..\n", L"ws/a/c",
       "Rlocation failed on ws/a/c: the link ws/b -> ../.. leads above the runfiles root"},
      {"ws/a b\nws/b a\n", L"ws/a",
       "Rlocation failed on ws/a: the link ws/a -> b makes more than 32 links in a row"},
      {loop, L"ws/l0",
       "Rlocation failed on ws/l0: the link ws/l32 -> l33 makes more than 32 links in a row"},
      {"ws/a b\nws/b missing\n", L"ws/a/x",
       "Rlocation failed on ws/a/x: the link ws/b -> missing leads to no path in "
       "MANIFEST file"},
      {"ws/sub/up ../..\n", L"ws/sub/up",
       "Rlocation failed on ws/sub/up: the link ws/sub/up -> ../.. leads to the runfiles "
       "root, which has no real path"},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    WriteFileBytes(dir / L"MANIFEST", c.text);
    launcher::ManifestEntries manifest;
    launcher::LoadManifestOrExit(manifest, dir / L"MANIFEST");
    std::wstring real_path;
    EXPECT_EXIT(manifest.FindOrExit(c.query, &real_path), ::testing::ExitedWithCode(1),
                std::string("LAUNCHER ERROR: ") + c.message)
        << Utf8(c.query);
  }
}

// Many paths in one call: each answered as alone, those found before
// left as they are.
TEST(RunfilesManifest, LooksUpManyPathsAtOnce) {
  const TempDir dir;
  WriteFileBytes(dir / L"MANIFEST",
                 "ws/a C:/a\nws/d C:/d\nws/l d\nws/a C:/later\nws/m l/../l\nws/n m\n");
  WithManifest(dir / L"MANIFEST", [&](const launcher::ManifestEntries& manifest) {
    // Chains of none to three links side by side.
    launcher::ManifestLookup lookups[] = {
        {L"ws/a", false, {}},     {L"ws/d/x", false, {}}, {L"ws/none", false, {}},
        {L"ws/a", true, L"given"}, {L"ws/l/y", false, {}}, {L"ws/a", false, {}},
        {L"ws/n/z", false, {}},   {L"ws/m", false, {}}};
    manifest.FindEachOrExit(lookups, 8);
    const std::vector<std::pair<bool, std::wstring>> expected = {
        {true, L"C:/a"},  {true, L"C:/d/x"}, {false, L""},     {true, L"given"},
        {true, L"C:/d/y"}, {true, L"C:/a"},  {true, L"C:/d/z"}, {true, L"C:/d"}};
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(lookups[i].found, expected[i].first) << i;
      EXPECT_EQ(lookups[i].real_path, expected[i].second) << i;
    }
  });
}

// The runfiles of a launcher started as `argv0` whose manifest, named by
// RUNFILES_MANIFEST_FILE while they are found, holds `manifest`.
class RlocationTest : public ::testing::Test {
 protected:
  launcher::Runfiles Probe(const std::string& manifest,
                           const std::wstring& argv0) {
    WriteFileBytes(dir_ / L"MANIFEST", manifest);
    const ScopedEnvironment env({{L"RUNFILES_MANIFEST_FILE", dir_ / L"MANIFEST"},
                                 {L"RUNFILES_DIR", std::nullopt}});
    return launcher::DiscoverRunfilesOrExit(argv0.c_str(), table_);
  }

  const TempDir dir_;
  const launcher::LaunchInfoTable table_ = {{"workspace_name", L"ws"}};
};

using launcher::ExecutableRunfilesDirectory;
using launcher::RlocationOrExit;
using launcher::WorkspacePrefix;

TEST_F(RlocationTest, LooksUpTheManifestWithOrWithoutTheWorkspace) {
  const launcher::Runfiles probe =
      Probe("ws/pkg/a.jar C:\\real\\a.jar\npkg/a.jar C:\\bare\\a.jar\n", L"C:\\t\\tool");
  EXPECT_EQ(RlocationOrExit(probe, L"pkg/a.jar", WorkspacePrefix::kWith), L"C:\\real\\a.jar");
  EXPECT_EQ(RlocationOrExit(probe, L"pkg/a.jar", WorkspacePrefix::kWithout), L"C:\\bare\\a.jar");
  EXPECT_EQ(RlocationOrExit(probe, L"C:\\j\\bin\\java.exe", WorkspacePrefix::kWith), L"C:\\j\\bin\\java.exe");
  EXPECT_EQ(RlocationOrExit(probe, L"/usr/bin/x", WorkspacePrefix::kWith), L"/usr/bin/x");
  EXPECT_EXIT(RlocationOrExit(probe, L"pkg/b.jar", WorkspacePrefix::kWith), ::testing::ExitedWithCode(1),
              "LAUNCHER ERROR: Rlocation failed on ws/pkg/b.jar, path doesn't "
              "exist in MANIFEST file");
}

TEST_F(RlocationTest, ReadsAManifestNamedByAnExtendedLengthPath) {
  WriteFileBytes(dir_ / L"MANIFEST", "ws/pkg/a.jar C:\\real\\a.jar\n");
  const ScopedEnvironment env(
      {{L"RUNFILES_MANIFEST_FILE", L"\\\\?\\" + (dir_ / L"MANIFEST")},
       {L"RUNFILES_DIR", std::nullopt}});
  const launcher::Runfiles probe = launcher::DiscoverRunfilesOrExit(L"C:\\t\\tool", table_);
  EXPECT_EQ(Utf8(probe.manifest_path), Utf8(L"//?/" + Slashed(dir_ / L"MANIFEST")));
  EXPECT_EQ(RlocationOrExit(probe, L"pkg/a.jar", WorkspacePrefix::kWith), L"C:\\real\\a.jar");
}

// A manifest without lines leaves the lookups to the runfiles directory.
TEST_F(RlocationTest, JoinsUnderTheRunfilesDirectoryWithoutAManifestEntry) {
  const launcher::Runfiles probe = Probe("", L"C:/t/tool");
  EXPECT_EQ(RlocationOrExit(probe, L"pkg/a.jar", WorkspacePrefix::kWith), L"C:/t/tool.exe.runfiles/ws/pkg/a.jar");
  EXPECT_EQ(RlocationOrExit(probe, L"pkg/a.jar", WorkspacePrefix::kWithout), L"C:/t/tool.exe.runfiles/pkg/a.jar");
  EXPECT_EQ(ExecutableRunfilesDirectory(L"C:/t/tool"), L"C:\\t\\tool.exe.runfiles");
  const ScopedEnvironment elsewhere(Env{{L"RUNFILES_DIR", L"D:\\r"}});
  EXPECT_EQ(ExecutableRunfilesDirectory(L"C:/t/tool"), L"C:\\t\\tool.exe.runfiles");
}

TEST(RunfilesDotSegments, AppliesThemAndRefusesToClimbAboveTheRoot) {
  const std::vector<std::pair<std::wstring, std::wstring>> applied = {
      {L"ws/a.jar", L"ws/a.jar"},
      {L"ws/../maven~~/v1/guava.jar", L"maven~~/v1/guava.jar"},
      {L"ws/./sub/../a.jar", L"ws/a.jar"},
      {L"./ws/a.jar", L"ws/a.jar"},
      {L"ws/sub/..", L"ws/"},
      {L"ws/..", L""},
      {L"ws//a/../b", L"ws//b"},
      {L"ws/..a/.b./...", L"ws/..a/.b./..."},
      {L"ws/back\\..\\slash", L"ws/back\\..\\slash"},
      {L"", L""},
  };
  for (const auto& [path, expected] : applied) {
    std::wstring result = path;
    EXPECT_TRUE(launcher::ApplyDotSegments(&result)) << Utf8(path);
    EXPECT_EQ(Utf8(result), Utf8(expected)) << Utf8(path);
  }
  for (const wchar_t* climbing : {L"..", L"../x", L"ws/../../x", L"./../x", L"a/b/../../.."}) {
    std::wstring result = climbing;
    EXPECT_FALSE(launcher::ApplyDotSegments(&result)) << Utf8(climbing);
  }
}

// Dot segments are applied before the lookup in both modes, and a path
// that climbs above the root is refused in both. Below a runfiles
// directory in the "\\?\" form, which the system takes as it stands,
// the path joins with backslashes only.
TEST_F(RlocationTest, AppliesDotSegmentsInBothModesAndJoinsAnExtendedRootWithBackslashes) {
  // An empty manifest leaves the lookups to the directory; the one with
  // lines is read again at each lookup, so it is written last.
  const launcher::Runfiles directory = Probe("", L"C:\\t\\tool");
  const launcher::Runfiles extended = Probe("", L"\\\\?\\C:\\t\\tool");
  const launcher::Runfiles manifest =
      Probe("maven/v1/g.jar C:\\m\\g.jar\nws/a.jar C:\\w\\a.jar\n", L"C:\\t\\tool");
  const std::wstring root = L"\\\\?\\C:\\t\\tool.exe.runfiles\\";
  const struct {
    const wchar_t* path;
    std::wstring in_manifest, in_directory, in_extended;
  } cases[] = {
      {L"../maven/v1/g.jar", L"C:\\m\\g.jar", L"C:\\t\\tool.exe.runfiles/maven/v1/g.jar",
       root + L"maven\\v1\\g.jar"},
      {L"./sub/../a.jar", L"C:\\w\\a.jar", L"C:\\t\\tool.exe.runfiles/ws/a.jar",
       root + L"ws\\a.jar"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RlocationOrExit(manifest, c.path, WorkspacePrefix::kWith), c.in_manifest);
    EXPECT_EQ(RlocationOrExit(directory, c.path, WorkspacePrefix::kWith), c.in_directory);
    EXPECT_EQ(RlocationOrExit(extended, c.path, WorkspacePrefix::kWith), c.in_extended);
  }
  for (const launcher::Runfiles* runfiles : {&manifest, &directory}) {
    EXPECT_EXIT(RlocationOrExit(*runfiles, L"../../x.jar", WorkspacePrefix::kWith),
                ::testing::ExitedWithCode(1),
                "LAUNCHER ERROR: Rlocation failed on \\.\\./\\.\\./x\\.jar, path leads "
                "above the runfiles root");
    EXPECT_EXIT(RlocationOrExit(*runfiles, L"../x.jar", WorkspacePrefix::kWithout),
                ::testing::ExitedWithCode(1), "leads above the runfiles root");
  }
}

}  // namespace
}  // namespace korvat::test
