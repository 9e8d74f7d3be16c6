// Logger of one log file.
#include "log/Logger.h"

namespace Log {

const std::string VERSIONE = "1.0.1.0";

namespace {
constexpr char VERSION_LINE_HEAD[] = "LibLogger v.";
}

Logger::Logger(const std::string& appName, const std::string& tag, const std::string& dir,
               const std::string& fileName, bool console, bool plain)
    : manager(new LogManager(appName, tag, dir, fileName, console, plain)) {
    // The version line is a DEBUG line with no forcing, so it is enciphered unless the manager
    // writes in clear.
    log(LogGravity::DEBUG, nullptr, VERSION_LINE_HEAD + VERSIONE);
}

// The level shortcuts pass a null forceEncrypt, so only the level and the manager's clear-text
// setting decide enciphering.
void Logger::logVerbose(const std::string& text) {
    log(LogGravity::VERBOSE, nullptr, text);
}
void Logger::logDebug(const std::string& text) {
    log(LogGravity::DEBUG, nullptr, text);
}
void Logger::logInfo(const std::string& text) {
    log(LogGravity::INFO, nullptr, text);
}
void Logger::logWarn(const std::string& text) {
    log(LogGravity::WARN, nullptr, text);
}
void Logger::logError(const std::string& text) {
    log(LogGravity::ERROR, nullptr, text);
}

// Failures stay inside the manager, which reports them on stderr, so the caller gets no result.
void Logger::log(LogGravity::Value level, bool* forceEncrypt, const std::string& text) {
    manager->logga(level, forceEncrypt, text);
}

// This is the name given at construction, without the directory.
std::string Logger::getLogFileName() {
    return manager->getLogFileName();
}

}  // namespace Log
