// A logger for the tests that keeps every line in memory.
#include "support/recording_logger.h"

namespace testsupport {

// Maps levels 0 to 4 to V, D, I, W, E, e.g. level 3 to 'W'; any other level is kept as 'N'. The
// bool pointer is ignored.
void RecordingLogger::log(Log::LogGravity::Value level, bool*, const std::string& text) {
    static const char kLetters[] = "VDIWE";
    add(level >= 0 && level <= 4 ? kLetters[level] : 'N', text);
}

void RecordingLogger::add(char level, const std::string& text) {
    // Every access to recorded takes the mutex, so reads see whole lines.
    std::lock_guard<std::mutex> lock(mutex);
    recorded.push_back({level, text});
}

std::vector<RecordingLogger::Line> RecordingLogger::lines() const {
    std::lock_guard<std::mutex> lock(mutex);
    // Returns a copy, read afterwards without the lock.
    return recorded;
}

int RecordingLogger::count(char level, const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (const auto& line : recorded) {
        // A level of 0 matches every level, and an empty part matches every line.
        if ((level == 0 || line.level == level) && line.text.find(part) != std::string::npos) ++n;
    }
    return n;
}

std::string RecordingLogger::dump() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::string out;
    for (const auto& line : recorded) out += std::string(1, line.level) + " " + line.text + "\n";
    return out;
}

void RecordingLogger::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    recorded.clear();
}

}  // namespace testsupport
