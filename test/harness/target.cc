/*
 * Stamps a launcher once, then runs or starts it with an environment that names the file for the
 * child's record. Run and Start both go through Options, which deletes the previous record, so
 * Child must be called before the next of these calls.
 */
#include "test/harness/target.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace korvat::test {

Target::Target(const std::string& kind, const tools::LaunchInfoEntries& extra)
    : launcher_(dir_ / L"tool.exe"), record_(dir_ / L"child-record") {
  tools::LaunchInfoEntries entries = {{"binary_type", kind},
                                      {"workspace_name", "ws"}};
  // Extras are appended, so a key repeated there follows the default entry instead of replacing
  // it.
  entries.insert(entries.end(), extra.begin(), extra.end());
  StampLauncher(launcher_, entries);
}

RunOptions Target::Options(
    const std::vector<std::wstring>& args,
    std::map<std::wstring, std::optional<std::wstring>> env,
    const std::wstring& argv0) const {
  DeleteFileW(record_.c_str());
  for (const wchar_t* name :
       {L"RUNFILES_MANIFEST_FILE", L"RUNFILES_DIR", L"RUNFILES_MANIFEST_ONLY"}) {
    // A value the caller gave for the name stays; only missing names are filled in.
    env.try_emplace(name, std::nullopt);
  }
  // Assigned, not emplaced: Child reads record_, so a caller's own value must not win here.
  env[L"TEST_CHILD_RECORD"] = record_;
  env.try_emplace(L"TEST_CHILD_ENV",
                  L"RUNFILES_MANIFEST_ONLY;RUNFILES_MANIFEST_FILE;RUNFILES_DIR;PATH");
  RunOptions options;
  options.argv0 = argv0;
  options.args = args;
  options.env = env;
  return options;
}

RunResult Target::Run(const std::vector<std::wstring>& args,
                      std::map<std::wstring, std::optional<std::wstring>> env,
                      const std::wstring& argv0) const {
  return RunProgram(launcher_, Options(args, std::move(env), argv0));
}

Handle Target::Start(const std::vector<std::wstring>& args,
                     std::map<std::wstring, std::optional<std::wstring>> env) const {
  return StartProgram(launcher_, Options(args, std::move(env), L""));
}

ChildRecord Target::Child() const { return ReadChildRecord(record_); }

void Target::PlaceTestChild(const std::wstring& path) {
  // The folder is what precedes the last backslash, so `path` needs one: "C:\a\b.exe" makes
  // "C:\a".
  MakeDirectory(path.substr(0, path.find_last_of(L'\\')));
  ASSERT_TRUE(CopyFileW(TestChildExe().c_str(), path.c_str(), FALSE))
      << Utf8(path);
}

}  // namespace korvat::test
