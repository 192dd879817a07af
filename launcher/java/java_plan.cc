// Reading one Java run's plan from the arguments, the launch info, the
// runfiles and the environment, each once and in the order of the run.
#include "launcher/java/java_plan.h"

#include <cstdio>
#include <cwchar>
#include <utility>

#include "launcher/files.h"
#include "launcher/java/jvm_command.h"
#include "launcher/launcher_error.h"
#include "launcher/paths.h"
#include "launcher/run/environment.h"
#include "launcher/trace.h"
#include "native/windows/text.h"
#include "util/code_page.h"

namespace korvat::launcher {
namespace {

// The feature release that a Java version text begins with: "21.0.2" is
// 21, "1.8.0_402" is 8 (the numbering before JDK 9), "26-ea" is 26; 0,
// unknown, without a leading digit.
uint32_t FeatureRelease(const wchar_t* text) {
  uint32_t number = 0;
  for (; *text >= L'0' && *text <= L'9' && number < 100000; ++text) {
    number = number * 10 + static_cast<uint32_t>(*text - L'0');
  }
  if (number == 1 && *text == L'.') return FeatureRelease(text + 1);
  return number;
}

// The feature release in the JDK's "release" file (JAVA_VERSION="..."),
// in the folder above the folder of `java`'s real path; 0 when it cannot
// be read.
uint32_t ReleaseFileVersion(const std::wstring& java) {
  std::wstring release;
  if (!FinalDirectoryPath(java, &release)) release = java;
  // From "...\bin\java.exe" up to "...\release".
  for (int up = 0; up < 2; ++up) {
    const size_t separator = release.find_last_of(L"\\/");
    release.resize(separator == std::wstring::npos ? 0 : separator);
  }
  native::AppendWidenedBytes(&release, "\\release");
  Trace("Java version from ", release);
  // The key stands in the first lines.
  char bytes[1024];
  size_t size = 0;
  if (std::FILE* file = OpenToReadBytes(release)) {
    size = std::fread(bytes, 1, sizeof(bytes), file);
    std::fclose(file);
  }
  // Widened after a line feed, so that the key is found at the start of
  // any line: JAVA_RUNTIME_VERSION ends in the same letters.
  wchar_t text[sizeof(bytes) + 2];
  text[0] = L'\n';
  for (size_t i = 0; i < size; ++i) {
    text[i + 1] = static_cast<unsigned char>(bytes[i]);
  }
  text[size + 1] = L'\0';
  for (const wchar_t* line = text; *line != L'\0'; ++line) {
    if (*line == L'\n' && std::wcsncmp(line + 1, L"JAVA_VERSION=\"", 14) == 0) {
      return FeatureRelease(line + 15);
    }
  }
  return 0;
}

// The route of `plan`'s classpath, with its Java version read from the
// JDK when the classpath is over the limit and the version was not given.
// A classpath that the ANSI code page cannot hold takes, for JDK 24 and
// later, the short (8.3) names of its entries where these are held: its
// jar could not reach entries on another drive, which those JDKs no longer
// follow through junctions.
void ChooseClasspathRoute(JavaPlan* plan) {
  uint32_t& version = plan->java_version;
  for (bool short_names = false;; short_names = true) {
    bool held = true;
    size_t length = 0;
    for (std::wstring& entry : plan->classpath) {
      if (short_names && !tessel_util::HeldInCodePage(entry, CP_ACP) &&
          ShortPath(entry, &entry)) {
        Trace("short name ", entry);
      }
      held = held && tessel_util::HeldInCodePage(entry, CP_ACP);
      // The classpath text: every entry and its ";".
      length += entry.size() + 1;
    }
    const bool over = ExceedsClasspathLimit(length, plan->options.classpath_limit);
    if (over && version == 0) version = ReleaseFileVersion(plan->java);
    if (held || short_names || version < 24) {
      ClasspathRoute route = ClasspathRoute::kJar;
      const char* why = ": jar (ANSI code page)";
      if (held) {
        why = ": jar (before 9, or 0: unknown)";
        if (!over) {
          route = ClasspathRoute::kCommandLine;
          why = ": command line";
        } else if (version >= 9) {
          route = ClasspathRoute::kArgumentFile;
          why = ": argument file";
        }
      }
      plan->classpath_route = route;
      Trace("classpath for Java ", version, why);
      return;
    }
  }
}

}  // namespace

JvmEnvironment ReadJvmEnvironmentOrExit() {
  JvmEnvironment environment;
  ReadJvmEnvironmentOrExit(&environment);
  return environment;
}

void ReadJvmEnvironmentOrExit(JvmEnvironment* environment) {
  LookupEnvironmentVariable(L"JVM_FLAGS", &environment->jvm_flags);
  LookupEnvironmentVariable(L"DEFAULT_JVM_DEBUG_SUSPEND",
                            &environment->debug_suspend);
  std::wstring value;
  environment->persistent_test_runner =
      LookupEnvironmentVariable(L"PERSISTENT_TEST_RUNNER", &value) &&
      value == L"true";
  if (LookupEnvironmentVariable(L"TEST_TMPDIR", &value) &&
      IsExistingDirectoryOrExit(value.c_str())) {
    environment->tmpdir = std::move(value);
  }
}

std::vector<std::wstring> ClasspathEntriesOrExit(
    const JavaWrapperOptions& options, const LaunchInfoTable& launch_info,
    const Runfiles& runfiles, const std::wstring& launcher_path) {
  std::vector<std::wstring> entries;
  ClasspathEntriesOrExit(options, launch_info, runfiles, launcher_path,
                         &entries);
  return entries;
}

void ClasspathEntriesOrExit(const JavaWrapperOptions& options,
                            const LaunchInfoTable& launch_info,
                            const Runfiles& runfiles,
                            const std::wstring& launcher_path,
                            std::vector<std::wstring>* entries) {
  if (options.singlejar) {
    // The deploy jar alone.
    std::wstring deploy_jar = StripExeExtension(launcher_path);
    native::AppendWidenedBytes(&deploy_jar, "_deploy.jar");
    if (!IsExistingFileOrExit(deploy_jar.c_str())) {
      ExitWithLauncherError("Option --singlejar was passed, but ", deploy_jar,
                            " does not exist.\n  (You may need to build it "
                            "explicitly.)");
    }
    entries->push_back(std::move(deploy_jar));
    return;
  }
  if (!options.main_advice_classpath.empty()) {
    entries->push_back(options.main_advice_classpath);
  }
  // Every entry looked up at once: one pass over the manifest.
  RlocateEachOrExit(runfiles,
                    SplitPieces(LaunchInfoValueOrExit(launch_info, "classpath"), L';'),
                    WorkspacePrefix::kWith, entries);
}

void JavaExecutableOrExit(const LaunchInfoTable& launch_info,
                          const Runfiles& runfiles, std::wstring* java) {
  const std::wstring& value = LaunchInfoValueOrExit(launch_info, "java_bin_path");
  *java = value;
  if (!FindInRunfilesOrExit(runfiles, java)) {
    // Absolute, or found by neither form: the value as it stands through
    // the runfiles, with its message when the manifest does not list it.
    *java = RlocationOrExit(runfiles, value, WorkspacePrefix::kWithout);
  }
}

JavaPlan ReadJavaPlanOrExit(const std::vector<std::wstring>& arguments,
                            const LaunchInfoTable& launch_info,
                            const Runfiles& runfiles) {
  JavaPlan plan;
  // The launch info's "java_version" unless "--java_version=" says
  // otherwise.
  const auto java_version = launch_info.find("java_version");
  if (java_version != launch_info.end()) {
    plan.options.java_version = java_version->second;
  }
  CollectProgramArgumentsOrExit(arguments, &plan.options, &plan.program_arguments);
  if (!LookupEnvironmentVariable(L"JAVA_RUNFILES", &plan.java_runfiles)) {
    plan.java_runfiles = ExecutableRunfilesDirectory(arguments[0]);
  }
  JavaExecutableOrExit(launch_info, runfiles, &plan.java);
  // With --print_javabin the start class is not needed, and may be missing.
  if (!plan.options.print_javabin) {
    plan.start_class = LaunchInfoValueOrExit(launch_info, "java_start_class");
  }
  plan.print_javabin =
      plan.options.print_javabin || plan.start_class == L"--print_javabin";
  if (plan.print_javabin) return plan;
  ClasspathEntriesOrExit(plan.options, launch_info, runfiles, arguments[0],
                         &plan.classpath);
  ReadJvmEnvironmentOrExit(&plan.environment);
  plan.jvm_flags = LaunchInfoValueOrExit(launch_info, "jvm_flags");
  plan.java_version = FeatureRelease(plan.options.java_version.c_str());
  ChooseClasspathRoute(&plan);
  const auto jar_bin_path = launch_info.find("jar_bin_path");
  if (plan.classpath_route == ClasspathRoute::kJar &&
      jar_bin_path != launch_info.end()) {
    plan.jar_tool =
        RlocationOrExit(runfiles, jar_bin_path->second, WorkspacePrefix::kWith);
  }
  return plan;
}

}  // namespace korvat::launcher
