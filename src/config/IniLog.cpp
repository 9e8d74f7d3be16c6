// Log lines of the configuration readers: the HOST logger unless a program names another.
#include "config/IniLog.h"

#include <cstdarg>

#include "config/IniFile.h"
#include "log/HostLogger.h"
#include "log/LogFormat.h"

namespace Ini {

namespace {

void toHostLog(Log::LogGravity::Value level, const std::string& text) {
    Log::Host::log(level, nullptr, text);
}

IniFile::LogSink currentSink = toHostLog;

}  // namespace

void IniFile::setLogSink(LogSink sink) {
    currentSink = sink != nullptr ? sink : toHostLog;
}

namespace detail {

void log(LogLevel level, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const std::string text = Utility::format(fmt, ap);
    va_end(ap);
    currentSink(level, text);
}

}  // namespace detail
}  // namespace Ini
