// The one door through which the configuration readers write their HOST log lines.
#pragma once

namespace Ini {
namespace detail {

enum class LogLevel { VERBOSE, DEBUG, INFO, WARN, ERROR };

// Formats printf-style and writes one line at the given level.
void log(LogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace detail
}  // namespace Ini
