// printf-style formatting into std::string and the dated log file names.
#include "LogFormat.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace Utility {

std::string format(const char* fmt, va_list ap) {
    if (fmt == nullptr) return std::string();
    va_list measure;
    va_copy(measure, ap);
    const int needed = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (needed <= 0) return std::string();
    // Formatted straight into the string: no stack buffer sized by the message.
    std::string out(static_cast<std::size_t>(needed), '\0');
    std::vsnprintf(&out[0], out.size() + 1, fmt, ap);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string getLogFileNameWithDate(const std::string& name) {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char date[16] = {0};
    std::strftime(date, sizeof date, "%Y%m%d", &local);
    return date + name;
}

}  // namespace Utility

namespace Log {

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string out = Utility::format(fmt, ap);
    va_end(ap);
    return out;
}

}  // namespace Log
