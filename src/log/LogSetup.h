// Opens the day log files of a server: each program names its loggers, tags and file names.
#pragma once

#include <string>
#include <vector>

namespace Log {

using InitializeFn = void (*)(const std::string& appName, const std::string& tag,
                              const std::string& dir, const std::string& fileName, bool console,
                              bool plain);

// One log file of a program: the logger's initialize, its tag and the file name after the date.
struct DayLogFile {
    InitializeFn initialize;
    std::string tag;
    std::string fileSuffix;
};

// Initialises each logger in the given order on <YYYYMMDD><fileSuffix> in dir, without console
// echo and with VERBOSE, DEBUG and INFO texts enciphered.
void openDayLogs(const std::string& dir, const std::string& appName,
                 const std::vector<DayLogFile>& files);

}  // namespace Log
