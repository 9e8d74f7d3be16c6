// Matching of client log lines: "\n", the time stamp "YYYY-MM-DD hh:mm:ss.mmm ", then the body.
#pragma once

#include <string>
#include <vector>

namespace clienttest {

// The time stamp that starts every client log line; '#' stands for one decimal digit.
inline const std::string kStampPattern = "\n####-##-## ##:##:##.### ";

// True when text matches pattern whole; '#' in pattern matches one decimal digit.
inline bool matchesPattern(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '#' ? !digit : text[i] != pattern[i]) return false;
    }
    return true;
}

// True when text is exactly the given lines, each with its time stamp.
inline bool isLog(const std::string& text, const std::vector<std::string>& bodies) {
    size_t pos = 0;
    for (const std::string& body : bodies) {
        const std::string line = text.substr(pos, kStampPattern.size() + body.size());
        if (!matchesPattern(line.substr(0, kStampPattern.size()), kStampPattern)) return false;
        if (line.substr(kStampPattern.size()) != body) return false;
        pos += line.size();
    }
    return pos == text.size();
}

// True when text holds a whole line with the given body.
inline bool hasLogLine(const std::string& text, const std::string& body) {
    for (size_t p = text.find(body); p != std::string::npos; p = text.find(body, p + 1)) {
        const size_t end = p + body.size();
        if (p < kStampPattern.size() || (end < text.size() && text[end] != '\n')) continue;
        if (matchesPattern(text.substr(p - kStampPattern.size(), kStampPattern.size()),
                           kStampPattern))
            return true;
    }
    return false;
}

}  // namespace clienttest
