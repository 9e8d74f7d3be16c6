// The one door through which the configuration readers write their log lines.
#pragma once

#include <string>

#include "log/ILogger.h"

namespace Ini {
namespace detail {

using LogLevel = Log::LogGravity::Value;

// Formats printf-style and writes one line at the given level to the readers' logger.
void log(LogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace detail
}  // namespace Ini
