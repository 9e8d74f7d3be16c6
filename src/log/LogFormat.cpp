// printf-style formatting into std::string and the dated log file names.
#include "log/LogFormat.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace Utility {

namespace {
constexpr std::size_t SHORT_TEXT_CHARS = 256;
}  // namespace

std::string format(const char* fmt, va_list ap) {
    if (fmt == nullptr) return std::string();
    // Most texts fit the short buffer and are formatted once; a longer one is measured first.
    char shortText[SHORT_TEXT_CHARS];
    va_list attempt;
    va_copy(attempt, ap);
    const int needed = std::vsnprintf(shortText, sizeof shortText, fmt, attempt);
    va_end(attempt);
    if (needed <= 0) return std::string();
    if (static_cast<std::size_t>(needed) < sizeof shortText) {
        return std::string(shortText, strnlen(shortText, static_cast<std::size_t>(needed)));
    }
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
