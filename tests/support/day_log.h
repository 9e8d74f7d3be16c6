// Reads a log file, a server's day log in the test working directory among them, as clear text:
// each entry's level letter and its body, enciphered bodies deciphered. Header only; a test that
// includes it links OpenSSL::Crypto (the deciphering is independent of the program's own code).
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "log/LogFormat.h"
#include "log/log_oracle.h"
#include "support/test_home.h"

namespace testsupport {

struct LogEntry {
    std::string letter;       // V, D, I, W, E
    std::string body;         // clear text
    bool deciphered = false;  // the body was enciphered
};

// Entries of the log file at path. A line with a server log's head starts an entry, its body
// deciphered when its level is enciphered; any other line joins the entry before it with '\n'
// (a clear body that spans lines) or, before the first head, starts an entry without a letter
// (the libraries' and bridges' logs, whose lines have no such head, read as one entry).
inline std::vector<LogEntry> readLogEntries(const std::string& path) {
    std::vector<LogEntry> entries;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t close = line.find("] ");
        const std::size_t letterAt = close == std::string::npos ? 0 : close + 2 + 24;
        const bool head = !line.empty() && line[0] == '[' && close != std::string::npos &&
                          line.size() >= letterAt + 3 && line.compare(letterAt + 1, 2, ". ") == 0;
        if (!head) {
            if (entries.empty()) {
                entries.push_back(LogEntry{"", line});
            } else {
                entries.back().body += "\n" + line;
            }
            continue;
        }
        LogEntry e{line.substr(letterAt, 1), line.substr(letterAt + 3)};
        std::string clear;
        if ((e.letter == "V" || e.letter == "D" || e.letter == "I") &&
            logtest::decipherLogBody(e.body, clear)) {
            e.body = clear;
            e.deciphered = true;
        }
        entries.push_back(e);
    }
    return entries;
}

// Entries of the day log whose name ends in suffix (e.g. "_libRIC_debug_log.txt").
inline std::vector<LogEntry> readDayLog(const std::string& suffix) {
    return readLogEntries(homeFile(Utility::getLogFileNameWithDate(suffix)));
}

// True when some entry's body contains text.
inline bool dayLogHas(const std::string& suffix, const std::string& text) {
    for (const LogEntry& e : readDayLog(suffix)) {
        if (e.body.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace testsupport
