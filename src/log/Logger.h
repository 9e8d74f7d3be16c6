// Logger of one log file: owns its manager and writes the start-up version line.
#pragma once

#include <memory>
#include <string>

#include "log/ILogger.h"
#include "log/LogManager.h"

namespace Log {

// Version of the logging library, written in the first line of each file at every start.
extern const std::string VERSIONE;

class Logger : public ILogger {
  public:
    Logger(const std::string& appName, const std::string& tag, const std::string& dir,
           const std::string& fileName, bool console, bool plain);

    void logVerbose(const std::string& text) override;
    void logDebug(const std::string& text) override;
    void logInfo(const std::string& text) override;
    void logWarn(const std::string& text) override;
    void logError(const std::string& text) override;
    void log(LogGravity::Value level, bool* forceEncrypt, const std::string& text) override;
    std::string getLogFileName() override;

  private:
    std::unique_ptr<LogManager> manager;
};

}  // namespace Log
