// The two readers of a stamped copy's launch info, side by side: the
// launcher's (ReadLaunchInfoBlock, over the Win32 stand-in) and the
// stamping tool's "launch_info read" (its command run in this process).
// The launch-info targets share them.
#ifndef KORVAT_TEST_FUZZ_LAUNCH_INFO_READERS_H_
#define KORVAT_TEST_FUZZ_LAUNCH_INFO_READERS_H_

#include <string>
#include <vector>

#include "launcher/launch_info.h"

namespace korvat::fuzz {

// Runs the stamping tool's command with `arguments` (argv without the
// program name); its standard output and error are kept.
int RunStampingTool(const std::vector<std::string>& arguments, std::string* output,
                    std::string* error);

// What both readers made of a file, once they agree.
struct AgreedReading {
  bool read = false;
  launcher::LaunchInfoTable table;  // the launcher's, when read
  std::string message;              // the reason, when not read
};

// Reads the file at `path` (a real file) with both readers and breaks the
// run unless they agree: both read it, with the same keys and values in
// block order (as the tool shows them), or both refuse it for the same
// reason. The tool writes the reason's bytes, the launcher the text they
// make: UTF-8 when they are, else one character per byte.
AgreedReading ReadWithBothReaders(const std::string& path);

}  // namespace korvat::fuzz

#endif  // KORVAT_TEST_FUZZ_LAUNCH_INFO_READERS_H_
