// Log files of vantor: HOST and LIB day files in the working directory.
#pragma once

#include <string>

namespace Utility {
// Opens vantor's two day logs in dir (HOST first, LIB second).
void SetupLoggers(const std::string& dir);
}  // namespace Utility
