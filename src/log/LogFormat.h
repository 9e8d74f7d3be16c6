// printf-style formatting into std::string and the dated log file names.
#pragma once

#include <cstdarg>
#include <string>

namespace Log {
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
}

namespace Utility {
std::string format(const char* fmt, va_list ap) __attribute__((format(printf, 1, 0)));
// Local date as YYYYMMDD followed by name.
std::string getLogFileNameWithDate(const std::string& name);
}  // namespace Utility
