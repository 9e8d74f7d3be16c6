// A logger that keeps every line in memory, for tests of the units that log through a share.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ILogger.h"

namespace testsupport {

class RecordingLogger : public Log::ILogger {
  public:
    using Line = std::pair<int, std::string>;  // level, text

    void logVerbose(const std::string& t) override { add(Log::LogGravity::VERBOSE, t); }
    void logDebug(const std::string& t) override { add(Log::LogGravity::DEBUG, t); }
    void logInfo(const std::string& t) override { add(Log::LogGravity::INFO, t); }
    void logWarn(const std::string& t) override { add(Log::LogGravity::WARN, t); }
    void logError(const std::string& t) override { add(Log::LogGravity::ERROR, t); }
    void log(Log::LogGravity::Value level, bool*, const std::string& t) override { add(level, t); }
    std::string getLogFileName() override { return "memory"; }

    std::vector<Line> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // Number of lines at level that contain text.
    int count(int level, const std::string& text) {
        int n = 0;
        for (const Line& l : lines())
            n += (l.first == level && l.second.find(text) != std::string::npos);
        return n;
    }
    bool has(int level, const std::string& text) { return count(level, text) > 0; }
    // Whether a line is exactly text, at level.
    bool hasExactly(int level, const std::string& text) {
        for (const Line& l : lines()) {
            if (l.first == level && l.second == text) return true;
        }
        return false;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

  private:
    void add(int level, const std::string& t) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(level, t);
    }
    std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace testsupport
