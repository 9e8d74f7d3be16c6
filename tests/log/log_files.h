// Helpers of the logging tests: a private scratch directory and the lines of a log file.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace logtest {

// A fresh directory under /tmp, removed when the object goes.
class ScratchDir {
  public:
    ScratchDir() {
        char pattern[] = "/tmp/pvlogXXXXXX";
        const char* made = mkdtemp(pattern);
        dir_ = made ? made : "/tmp";
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& path() const { return dir_; }

  private:
    std::string dir_;
};

inline std::vector<std::string> readLines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

struct Parsed {
    std::string label, stamp, letter, body;
};

// True when s has the shape "YYYY-MM-DD HH:MM:SS.mmm".
inline bool isStamp(const std::string& s) {
    const std::string shape = "dddd-dd-dd dd:dd:dd.ddd";
    if (s.size() != shape.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool digit = s[i] >= '0' && s[i] <= '9';
        if (shape[i] == 'd' ? !digit : s[i] != shape[i]) return false;
    }
    return true;
}

// Splits "[label] stamp L. body"; fails the test when the line has another shape.
inline Parsed parse(const std::string& line) {
    const std::size_t close = line.find("] ");
    const std::size_t letterAt = close + 2 + 23 + 1;
    const bool shaped = !line.empty() && line[0] == '[' && close != std::string::npos &&
                        line.size() >= letterAt + 3 && line[letterAt - 1] == ' ' &&
                        line.compare(letterAt + 1, 2, ". ") == 0 &&
                        isStamp(line.substr(close + 2, 23));
    EXPECT_TRUE(shaped) << line;
    if (!shaped) return {};
    return {line.substr(1, close - 1), line.substr(close + 2, 23), line.substr(letterAt, 1),
            line.substr(letterAt + 3)};
}

}  // namespace logtest
