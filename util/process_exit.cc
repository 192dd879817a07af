// The one way out of the process, with every exit code.
#include "util/process_exit.h"

#include <cstdlib>

namespace tessel_util {

void EndProcess(int exit_code) { std::exit(exit_code); }

}  // namespace tessel_util
