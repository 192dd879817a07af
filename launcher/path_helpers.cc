#include "launcher/path_helpers.h"

namespace korvat::launcher {
namespace {

constexpr wchar_t kExeExtension[] = L".exe";
constexpr size_t kExeExtensionLength = 4;

}  // namespace

std::wstring StripExeExtension(const std::wstring& path) {
  if (path.size() >= kExeExtensionLength &&
      path.compare(path.size() - kExeExtensionLength, kExeExtensionLength,
                   kExeExtension) == 0) {
    return path.substr(0, path.size() - kExeExtensionLength);
  }
  return path;
}

std::wstring EnsureExeExtension(const std::wstring& path) {
  return StripExeExtension(path) + kExeExtension;
}

}  // namespace korvat::launcher
