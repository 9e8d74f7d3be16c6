// HOST log lines of the configuration readers.
#include "IniLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace Ini {
namespace detail {

namespace {

// The length is measured on a copy of ap, because vsnprintf consumes the list it walks and ap is
// still needed for the second pass; a negative (failed) or zero length gives an empty string.
std::string formatList(const char* fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    const int len = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (len <= 0) return std::string();
    // One extra byte for the terminator that vsnprintf writes.
    std::vector<char> buf(static_cast<size_t>(len) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, ap);
    return std::string(buf.data(), static_cast<size_t>(len));
}

void write(LogLevel, const std::string&) {}

}  // namespace

void log(LogLevel level, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const std::string text = formatList(fmt, ap);
    va_end(ap);
    write(level, text);
}

}  // namespace detail
}  // namespace Ini
