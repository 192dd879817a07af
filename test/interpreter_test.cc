// Interpreters named by their runfiles path: a relative "python_bin_path",
// "bash_bin_path" or "java_bin_path", and a Native target's "program", is
// looked for in the runfiles, the short form first, before the current
// directory or the bare name along "PATH". End to end through stamped launchers with the test child as the
// interpreter; the candidate paths in process.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "launcher/runfiles/runfiles.h"
#include "native/windows/text.h"
#include "test/harness/target.h"

namespace korvat::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using native::WithBackslashes;
using Lines = std::vector<std::string>;

constexpr char kTrace[] = "launcher trace: ";

struct Kind {
  const char* type;
  const char* key;
};
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.type; }

const Kind kPython = {"Python", "python_bin_path"};
const Kind kBash = {"Bash", "bash_bin_path"};
const Kind kJava = {"Java", "java_bin_path"};
const Kind kNative = {"Native", "program"};

enum class Mode { kManifest, kDirectory };

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The absolute, normal form of `path`, "..", "." and "/" resolved.
std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return std::wstring(full, length);
}

// The absolute folder of the file `path`, as "PATH" gets it.
std::wstring FolderOf(const std::wstring& path) {
  const std::wstring full = FullPath(path);
  return full.substr(0, full.find_last_of(L'\\'));
}

// The trace lines of standard error that tell how the interpreter was
// found, without the trace's prefix.
Lines InterpreterLines(const std::string& err) {
  Lines found;
  for (const std::string& line : LinesOf(err)) {
    for (const char* start : {"short form ", "runfiles path ", "not in runfiles: ",
                              "from the current directory: ", "bare name "}) {
      if (line.rfind(kTrace + std::string(start), 0) == 0) {
        found.push_back(line.substr(sizeof(kTrace) - 1));
      }
    }
  }
  return found;
}

// A target of `kind` whose interpreter value is `value`, in a fresh
// directory with a current directory of its own below it (cwd\in) and a
// folder for "PATH".
class InterpreterTarget {
 public:
  InterpreterTarget(const Kind& kind, const std::string& value)
      : kind_(kind), target_(kind.type, Entries(kind, value)) {
    MakeDirectory(cwd());
    MakeDirectory(path_dir());
  }

  const Target& target() const { return target_; }
  std::wstring cwd() const { return target_.dir() / L"cwd\\in"; }
  std::wstring path_dir() const { return target_.dir() / L"path"; }
  std::wstring root() const { return target_.launcher() + L".runfiles"; }

  // Makes each runfiles path a test child: a line of the manifest beside
  // the launcher, whose real path is a file of its own, or a file under
  // the runfiles directory. Returns the paths the launcher gives them.
  std::vector<std::wstring> Provide(Mode mode, const std::vector<std::string>& paths) const {
    std::vector<std::wstring> real_paths;
    std::string manifest = "ws/unrelated C:\\unrelated\n";
    for (size_t i = 0; i < paths.size(); ++i) {
      if (mode == Mode::kManifest) {
        real_paths.push_back(target_.dir() / (L"real\\" + std::to_wstring(i) + L"\\i.exe"));
        manifest += paths[i] + " " + Utf8(real_paths.back()) + "\n";
      } else {
        real_paths.push_back(root() + L"/" + Wide(paths[i]));
      }
      Target::PlaceTestChild(WithBackslashes(real_paths.back()));
    }
    if (mode == Mode::kManifest) {
      WriteFileBytes(target_.launcher() + L".runfiles_manifest", manifest);
    }
    return real_paths;
  }

  // Runs the launcher from cwd(), with `extra` variables, started as
  // `argv0` when given.
  RunResult Run(const std::vector<std::wstring>& args = {}, const Env& extra = {},
                const std::wstring& argv0 = L"") const {
    Env env = {{L"KORVAT_LAUNCHER_TRACE", L"1"},
               {L"PATH", path_dir()},
               {L"JAVA_RUNFILES", std::nullopt}};
    for (const auto& [name, value] : extra) env[name] = value;
    RunOptions options = target_.Options(args, env, argv0);
    options.cwd = cwd();
    return RunProgram(target_.launcher(), options);
  }

 private:
  static tools::LaunchInfoEntries Entries(const Kind& kind, const std::string& value) {
    tools::LaunchInfoEntries entries = {{kind.key, value}};
    if (std::string(kind.type) == kJava.type) {
      entries.insert(entries.end(),
                     {{"java_start_class", "Main"}, {"jvm_flags", ""}, {"classpath", ""}});
    }
    return entries;
  }

  const Kind kind_;
  const Target target_;
};

struct FoundCase {
  const char* value;
  // The runfiles paths laid out, each a test child.
  std::vector<std::string> runfiles_paths;
  // The one that must run, and the form that finds it.
  size_t winner;
  const char* form;
};

// Every case holds a decoy at the value's path from the current directory
// and one on "PATH": the runfiles win over both.
const FoundCase kFoundCases[] = {
    {"tools/i.exe", {"ws/tools/i.exe", "tools/i.exe"}, 0, "short form "},
    {"../rt/i.exe", {"rt/i.exe"}, 0, "short form "},
    {"..\\rt\\i.exe", {"rt/i.exe"}, 0, "short form "},
    {"rt/i.exe", {"rt/i.exe"}, 0, "runfiles path "},
};

class InterpreterInRunfiles
    : public ::testing::TestWithParam<std::tuple<Kind, Mode>> {};

TEST_P(InterpreterInRunfiles, RunsTheFirstRunfileTheValueNamesWhereverTheUserStands) {
  const auto [kind, mode] = GetParam();
  for (const FoundCase& c : kFoundCases) {
    SCOPED_TRACE(c.value);
    const InterpreterTarget t(kind, c.value);
    const std::wstring expected = t.Provide(mode, c.runfiles_paths)[c.winner];
    Target::PlaceTestChild(FullPath(t.cwd() + L"\\" + WithBackslashes(Wide(c.value))));
    Target::PlaceTestChild(t.path_dir() + L"\\python.exe");
    Target::PlaceTestChild(t.path_dir() + L"\\bash.exe");
    Target::PlaceTestChild(t.path_dir() + L"\\i.exe");

    const RunResult run = t.Run();
    ASSERT_EQ(run.exit_code, 0u) << run.err;
    const ChildRecord child = t.target().Child();
    EXPECT_EQ(Utf8(child.program), Utf8(WithBackslashes(expected)));
    EXPECT_THAT(Utf8(child.command_line), StartsWith("\"" + Utf8(expected) + "\""));
    EXPECT_THAT(InterpreterLines(run.err),
                ElementsAreArray({c.form + c.runfiles_paths[c.winner] +
                                  (mode == Mode::kManifest ? " in manifest -> "
                                                           : " in directory -> ") +
                                  Utf8(expected)}));
    if (std::string(kind.type) == kBash.type) {
      EXPECT_THAT(Utf8(child.env.at(L"PATH").value()),
                  StartsWith(Utf8(FolderOf(expected)) + ";" + Utf8(t.path_dir())));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndModes, InterpreterInRunfiles,
    ::testing::Combine(::testing::Values(kPython, kBash, kJava, kNative),
                       ::testing::Values(Mode::kManifest, Mode::kDirectory)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).type) +
             (std::get<1>(info.param) == Mode::kManifest ? "Manifest" : "Directory");
    });

// Below a runfiles directory in the "\\?\\" form, which the system takes
// as it stands, each kind finds its interpreter, whether the launcher was
// started by such a path or "RUNFILES_DIR" names one.
class InterpreterBelowExtendedLengthRoot : public ::testing::TestWithParam<Kind> {};

TEST_P(InterpreterBelowExtendedLengthRoot, IsFoundStartedSoOrNamedByRunfilesDir) {
  const Kind kind = GetParam();
  const std::wstring extended = L"\\\\?\\";
  for (const bool by_variable : {false, true}) {
    SCOPED_TRACE(by_variable ? "RUNFILES_DIR" : "started");
    const InterpreterTarget t(kind, "../rt/./bin/i.exe");
    const std::wstring root = by_variable ? t.target().dir() / L"elsewhere" : t.root();
    const std::wstring found = extended + root + L"\\rt\\bin\\i.exe";
    Target::PlaceTestChild(root + L"\\rt\\bin\\i.exe");
    Target::PlaceTestChild(t.path_dir() + L"\\python.exe");
    Target::PlaceTestChild(t.path_dir() + L"\\bash.exe");

    const RunResult run =
        by_variable ? t.Run({}, {{L"RUNFILES_DIR", extended + root}})
                    : t.Run({}, {}, extended + t.target().launcher());
    ASSERT_EQ(run.exit_code, 0u) << run.err;
    const ChildRecord child = t.target().Child();
    EXPECT_THAT(Utf8(child.command_line), StartsWith("\"" + Utf8(found) + "\""));
    EXPECT_THAT(InterpreterLines(run.err),
                ElementsAreArray({"short form rt/bin/i.exe in directory -> " + Utf8(found)}));
    if (std::string(kind.type) == kBash.type) {
      EXPECT_THAT(Utf8(child.env.at(L"PATH").value()),
                  StartsWith(Utf8(root) + "\\rt\\bin;" + Utf8(t.path_dir())));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, InterpreterBelowExtendedLengthRoot,
                         ::testing::Values(kPython, kBash, kJava),
                         [](const auto& info) { return std::string(info.param.type); });

struct FallbackCase {
  const char* name;
  // The value; "<abs>" stands for the target's directory.
  std::string value;
  // Whether the value names a test child, from the current directory when
  // relative.
  bool exists;
  // The runfiles hold only an unrelated entry.
  Mode mode;
  Lines trace;
};

// What a value that the runfiles do not hold gives, as before: an existing
// file as it stands, else the bare name along "PATH".
class InterpreterFallback : public ::testing::TestWithParam<Kind> {};

TEST_P(InterpreterFallback, TakesAnExistingFileAsItStandsElseTheBareName) {
  const Kind kind = GetParam();
  const std::string bare = std::string(kind.type) == kPython.type ? "python.exe" : "bash.exe";
  const std::vector<FallbackCase> cases = {
      {"RelativeInTheCurrentDirectoryOnly", "tools/i.exe", true, Mode::kManifest,
       {"not in runfiles: tools/i.exe", "from the current directory: tools/i.exe"}},
      {"RelativeInTheCurrentDirectoryOnlyWithoutManifest", "tools/i.exe", true,
       Mode::kDirectory,
       {"not in runfiles: tools/i.exe", "from the current directory: tools/i.exe"}},
      {"RelativeNowhere", "../rt/i.exe", false, Mode::kManifest,
       {"not in runfiles: ../rt/i.exe", "bare name " + bare}},
      {"RelativeNowhereWithoutManifest", "tools/i.exe", false, Mode::kDirectory,
       {"not in runfiles: tools/i.exe", "bare name " + bare}},
      {"AbsoluteExisting", "<abs>\\abs\\i.exe", true, Mode::kManifest, {}},
      {"AbsoluteMissing", "<abs>\\abs\\i.exe", false, Mode::kDirectory,
       {"bare name " + bare}},
  };
  for (const FallbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir scratch;
    const bool absolute = c.value.rfind("<abs>", 0) == 0;
    const std::string value = absolute ? Utf8(scratch.path()) + c.value.substr(5) : c.value;
    const InterpreterTarget t(kind, value);
    t.Provide(c.mode, {});
    const std::wstring file =
        absolute ? Wide(value) : FullPath(t.cwd() + L"\\" + WithBackslashes(Wide(value)));
    if (c.exists) Target::PlaceTestChild(file);
    Target::PlaceTestChild(t.path_dir() + L"\\" + Wide(bare));
    // The runfiles root holds the value's path below the workspace only in
    // manifest mode, where the manifest is what counts.
    if (c.mode == Mode::kManifest) Target::PlaceTestChild(t.root() + L"\\ws\\tools\\i.exe");

    const RunResult run = t.Run();
    ASSERT_EQ(run.exit_code, 0u) << run.err;
    const ChildRecord child = t.target().Child();
    const std::string ran = c.exists ? value : bare;
    EXPECT_EQ(Utf8(child.program), Utf8(c.exists ? file : t.path_dir() + L"\\" + Wide(bare)));
    EXPECT_THAT(Utf8(child.command_line), StartsWith("\"" + ran + "\" "));
    EXPECT_THAT(InterpreterLines(run.err), ElementsAreArray(c.trace));
    if (std::string(kind.type) == kBash.type) {
      const std::string path = Utf8(child.env.at(L"PATH").value());
      // Absolute, also for a file found from the current directory.
      if (c.exists) {
        EXPECT_EQ(path, Utf8(FolderOf(file)) + ";" + Utf8(t.path_dir()));
      } else {
        EXPECT_EQ(path, Utf8(t.path_dir()));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, InterpreterFallback, ::testing::Values(kPython, kBash),
                         [](const auto& info) { return std::string(info.param.type); });

// A Java value that neither form finds keeps its lookup as it stands: the
// manifest's message, or the path joined under the runfiles directory; in
// both modes a value that climbs above the runfiles root is refused.
TEST(JavaExecutableFallback, KeepsTheLookupOfTheValueAsItStands) {
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"jdk/./bin/../java.exe", "jdk/java.exe, path doesn't exist in MANIFEST file"},
      {"../local_jdk/bin/java.exe",
       "../local_jdk/bin/java.exe, path leads above the runfiles root"},
  };
  for (const Mode mode : {Mode::kManifest, Mode::kDirectory}) {
    for (const auto& [value, message] : refused) {
      if (mode == Mode::kDirectory && value[0] != '.') continue;
      SCOPED_TRACE(value);
      const InterpreterTarget t(kJava, value);
      t.Provide(mode, {"local_jdk/bin/other.exe"});
      const RunResult run = t.Run();
      EXPECT_EQ(run.exit_code, 1u);
      EXPECT_THAT(run.err,
                  ::testing::HasSubstr("LAUNCHER ERROR: Rlocation failed on " + message));
      EXPECT_THAT(InterpreterLines(run.err),
                  ElementsAreArray({std::string("not in runfiles: ") + value}));
      EXPECT_FALSE(t.target().Child().ran);
    }
  }
  {
    const InterpreterTarget t(kJava, "jdk/bin/java.exe");
    const RunResult run = t.Run({L"--print_javabin"});
    EXPECT_EQ(run.exit_code, 0u) << run.err;
    EXPECT_EQ(run.out, Utf8(t.root()) + "/jdk/bin/java.exe\r\n");
    EXPECT_THAT(InterpreterLines(run.err),
                ElementsAreArray({"not in runfiles: jdk/bin/java.exe"}));
  }
}

struct PathsCase {
  std::wstring value;
  std::vector<std::wstring> paths;
};

TEST(InterpreterRunfilesPaths, GivesTheShortFormFirstThenTheValueNeverClimbingOut) {
  const std::vector<PathsCase> cases = {
      {L"tools/bash.exe", {L"ws/tools/bash.exe", L"tools/bash.exe"}},
      {L"py3_runtime/python.exe", {L"ws/py3_runtime/python.exe", L"py3_runtime/python.exe"}},
      {L"../py3_runtime/python.exe", {L"py3_runtime/python.exe"}},
      {L"..\\py3_runtime\\python.exe", {L"py3_runtime/python.exe"}},
      {L"tools\\bash.exe", {L"ws/tools/bash.exe", L"tools/bash.exe"}},
      {L"../../x.exe", {}},
      {L"tools/./bin/../bash.exe", {L"ws/tools/bash.exe", L"tools/bash.exe"}},
      {L"a/../../rt/x.exe", {L"rt/x.exe"}},
      {L"..\\rt\\.\\x.exe", {L"rt/x.exe"}},
      {L"..", {L""}},
  };
  for (const PathsCase& c : cases) {
    EXPECT_THAT(launcher::RunfilesPathsOf(L"ws", c.value), ElementsAreArray(c.paths))
        << Utf8(c.value);
  }
}

TEST(InterpreterRunfilesPaths, LeaveAnAbsoluteValueToTheCaller) {
  const launcher::Runfiles runfiles{L"", L"C:\\nowhere", L"ws", {}};
  std::wstring real_path = L"untouched";
  for (const wchar_t* value : {L"C:\\py\\python.exe", L"/usr/bin/bash", L"\\\\?\\C:\\j.exe"}) {
    EXPECT_FALSE(launcher::FindInRunfilesOrExit(runfiles, value, &real_path)) << Utf8(value);
  }
  EXPECT_EQ(real_path, L"untouched");
}

}  // namespace
}  // namespace korvat::test
