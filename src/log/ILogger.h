// Logger interface and log levels shared by every logger of the servers.
#pragma once

#include <string>

namespace Log {

namespace LogGravity {
// Level of a log line; any other value is written with the letter N and in clear.
enum Value { VERBOSE = 0, DEBUG = 1, INFO = 2, WARN = 3, ERROR = 4 };
}  // namespace LogGravity

// Abstract logger: the host links and the process-wide loggers log through it.
class ILogger {
  public:
    virtual ~ILogger() = default;
    virtual void logVerbose(const std::string& text) = 0;
    virtual void logDebug(const std::string& text) = 0;
    virtual void logInfo(const std::string& text) = 0;
    virtual void logWarn(const std::string& text) = 0;
    virtual void logError(const std::string& text) = 0;
    // A non-null forceEncrypt enciphers the text at any level (the pointed value is not read).
    virtual void log(LogGravity::Value level, bool* forceEncrypt, const std::string& text) = 0;
    virtual std::string getLogFileName() = 0;
};

}  // namespace Log
