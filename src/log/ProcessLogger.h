// Process-wide logger objects: one static front per log file of a server, reached through
// Instance(). A server declares each of its loggers as a class deriving from these templates.
#pragma once

#include <cstdarg>
#include <memory>
#include <string>
#include <utility>

#include "log/ILogger.h"
#include "log/LogFormat.h"
#include "log/LogManager.h"
#include "log/Logger.h"

namespace Log {

template <class Self>
class ProcessLogger {
  public:
    static Self* Instance() {
        static Self* single = new Self();
        return single;
    }

    // Replaces the logger of this process-wide object; the old one lives on while shared.
    static void initialize(const std::string& appName, const std::string& tag,
                           const std::string& dir, const std::string& fileName, bool console,
                           bool plain) {
        replace(std::make_shared<Logger>(appName, tag, dir, fileName, console, plain));
    }

    // Puts logger in place of the current one (tests put in one that records or fails).
    static void replace(std::shared_ptr<ILogger> logger) {
        std::atomic_store(&Instance()->logger, std::move(logger));
    }

    static void logVerbose(const std::string& text) { logAt(LogGravity::VERBOSE, text); }
    static void logDebug(const std::string& text) { logAt(LogGravity::DEBUG, text); }
    static void logInfo(const std::string& text) { logAt(LogGravity::INFO, text); }
    static void logWarn(const std::string& text) { logAt(LogGravity::WARN, text); }
    static void logError(const std::string& text) { logAt(LogGravity::ERROR, text); }

    static void log(LogManager::Gravity level, bool* forceEncrypt, const std::string& text) {
        if (auto current = held()) current->log(level, forceEncrypt, text);
    }

    // Empty before initialize.
    static std::string getLogFileName() {
        auto current = held();
        return current ? current->getLogFileName() : std::string();
    }

  protected:
    ProcessLogger() = default;

    // A copy of the held logger (null before initialize: calls then do nothing).
    static std::shared_ptr<ILogger> held() { return std::atomic_load(&Instance()->logger); }

    static void logAt(LogGravity::Value level, const std::string& text) {
        log(level, nullptr, text);
    }

  private:
    std::shared_ptr<ILogger> logger;
};

// Process-wide logger with printf forms and a shared handle for the host links.
template <class Self>
class FormattingLogger : public ProcessLogger<Self> {
    using Base = ProcessLogger<Self>;

  public:
    using Base::logDebug;
    using Base::logError;
    using Base::logInfo;
    using Base::logVerbose;
    using Base::logWarn;

    __attribute__((format(printf, 1, 2))) static void logVerbose(const char* fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        Base::logAt(LogGravity::VERBOSE, Utility::format(fmt, ap));
        va_end(ap);
    }
    __attribute__((format(printf, 1, 2))) static void logDebug(const char* fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        Base::logAt(LogGravity::DEBUG, Utility::format(fmt, ap));
        va_end(ap);
    }
    __attribute__((format(printf, 1, 2))) static void logInfo(const char* fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        Base::logAt(LogGravity::INFO, Utility::format(fmt, ap));
        va_end(ap);
    }
    __attribute__((format(printf, 1, 2))) static void logWarn(const char* fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        Base::logAt(LogGravity::WARN, Utility::format(fmt, ap));
        va_end(ap);
    }
    __attribute__((format(printf, 1, 2))) static void logError(const char* fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        Base::logAt(LogGravity::ERROR, Utility::format(fmt, ap));
        va_end(ap);
    }

    // A shared handle on the current logger (null before initialize).
    static std::shared_ptr<ILogger> getLogger() { return Base::held(); }
};

}  // namespace Log
