// Log files of kelsid: the LIB log of the cash-register side and the PIN pad log of everything
// else, day files in the working directory.
#pragma once

#include <string>

#include "log/HostLogger.h"
#include "log/LibLogger.h"

namespace Log {
// kelsid's HOST-tagged logger: the one the core's shared code writes to, here in the PIN pad
// log file.
using Pinpad = Host;
}  // namespace Log

namespace Utility {
// Opens kelsid's two day logs in dir: <YYYYMMDD>_lib.log first, then <YYYYMMDD>_pinpad.log.
void SetupLoggers(const std::string& dir);
}  // namespace Utility
