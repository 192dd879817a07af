// The version that a launcher image carries in its version resource, so
// that "launch_info read" can tell which launcher a stamped copy holds.
#ifndef KORVAT_TOOLS_LAUNCHER_VERSION_H_
#define KORVAT_TOOLS_LAUNCHER_VERSION_H_

#include <string>
#include <string_view>

namespace korvat::tools {

// The "FileVersion" text of the image's version resource (digits and dots),
// or the empty string when it has none. The text is found by its UTF-16 key
// rather than through the PE's resource directory: a version resource stores
// each text as a header of three 16-bit words (length, value length in
// characters, type 1 for text), the key, padding to 32 bits and the value,
// and this key occurs nowhere else in a launcher.
std::string FindLauncherVersion(std::string_view image);

}  // namespace korvat::tools

#endif  // KORVAT_TOOLS_LAUNCHER_VERSION_H_
