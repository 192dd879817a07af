// The application manifest that each launcher image carries, read back as
// the loader reads it: the RT_MANIFEST resource with ID 1. It asks for no
// elevation (installer detection would otherwise prompt for a program with
// "install" or "setup" in its name), declares the launcher aware of long
// paths, and names every Windows from 7 to 11 as supported, so that the
// system does not run it as a legacy program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "test/harness/harness.h"

namespace korvat::test {
namespace {

// The manifest text of the image at `path`, or "" if it has none.
std::string ManifestOf(const std::wstring& path) {
  HMODULE image = LoadLibraryExW(
      path.c_str(), nullptr,
      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (image == nullptr) return "";
  std::string text;
  HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST);
  if (found != nullptr) {
    const char* bytes =
        static_cast<const char*>(LockResource(LoadResource(image, found)));
    text.assign(bytes, SizeofResource(image, found));
  }
  FreeLibrary(image);
  return text;
}

class ApplicationManifest : public testing::TestWithParam<const wchar_t*> {};

TEST_P(ApplicationManifest, AsksNoElevationIsLongPathAwareAndNamesWindows7To11) {
  const std::string manifest = ManifestOf(ProgramDirectory() + L"\\" + GetParam());
  ASSERT_FALSE(manifest.empty());
  const char* const kRequired[] = {
      "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">",
      "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
      "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>",
      // Windows 7, 8, 8.1, and 10 and 11 (one identifier for both).
      "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",
      "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>",
      "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>",
      "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
  };
  for (const char* element : kRequired) {
    EXPECT_NE(manifest.find(element), std::string::npos) << element;
  }
}

INSTANTIATE_TEST_SUITE_P(LauncherImages, ApplicationManifest,
                         testing::Values(L"launcher.exe", L"launcherw.exe"));

}  // namespace
}  // namespace korvat::test
