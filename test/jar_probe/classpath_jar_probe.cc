// Writes DIR\cp.jar whose Class-Path lists the given entries, relative to
// DIR, with the launcher's own classpath jar code, so that a real JVM can
// be asked to read it. Every entry must exist under DIR; it is listed as a
// directory when it is one.
//   classpath_jar_probe DIR ENTRY...
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/files.h"
#include "launcher/java/classpath_jar_writer.h"
#include "launcher/launcher_error.h"

using korvat::launcher::Narrow;
using korvat::launcher::PrintLauncherError;

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    PrintLauncherError(L"usage: classpath_jar_probe DIR ENTRY...");
    return 2;
  }
  const std::wstring dir = argv[1];
  std::vector<std::string> urls;
  for (int i = 2; i < argc; ++i) {
    const std::wstring entry = argv[i];
    const DWORD attributes = GetFileAttributesW((dir + L"\\" + entry).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      PrintLauncherError(L"no classpath entry ", entry, L" under ", dir);
      return 1;
    }
    urls.emplace_back();
    const bool is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!korvat::launcher::ClasspathEntryUrl(entry, is_directory, &urls.back())) {
      PrintLauncherError(L"classpath entry is not valid UTF-16: ", entry);
      return 1;
    }
  }
  const std::wstring jar = dir + L"\\cp.jar";
  const std::string zip = korvat::launcher::StoredZipWithManifest(
      korvat::launcher::JarManifestTextForTesting(urls));
  std::wstring error;
  if (!korvat::launcher::WriteWholeFile(jar, zip, &error)) {
    PrintLauncherError(L"Couldn't write ", jar, L": ", error);
    return 1;
  }
  return 0;
}
