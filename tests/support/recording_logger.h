// A logger for the tests that keeps every line in memory, with its level letter.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log/ILogger.h"

namespace testsupport {

class RecordingLogger : public Log::ILogger {
  public:
    struct Line {
        char level;  // V, D, I, W, E (N for any other value)
        std::string text;
    };

    void logVerbose(const std::string& text) override { add('V', text); }
    void logDebug(const std::string& text) override { add('D', text); }
    void logInfo(const std::string& text) override { add('I', text); }
    void logWarn(const std::string& text) override { add('W', text); }
    void logError(const std::string& text) override { add('E', text); }
    void log(Log::LogGravity::Value level, bool* forceEncrypt, const std::string& text) override;
    std::string getLogFileName() override { return "memory"; }

    std::vector<Line> lines() const;
    // Lines of the level (0 for any level) whose text contains part.
    int count(char level, const std::string& part) const;
    bool has(char level, const std::string& part) const { return count(level, part) > 0; }
    // Every line as "<letter> <text>\n", for failure messages.
    std::string dump() const;
    void clear();

  private:
    void add(char level, const std::string& text);
    mutable std::mutex mutex;
    std::vector<Line> recorded;
};

}  // namespace testsupport
