// Opens the day log files of a server.
#include "log/LogSetup.h"

#include "log/LogFormat.h"

namespace Log {

void openDayLogs(const std::string& dir, const std::string& appName,
                 const std::vector<DayLogFile>& files) {
    for (const DayLogFile& file : files) {
        const std::string fileName = Utility::getLogFileNameWithDate(file.fileSuffix);
        file.initialize(appName, file.tag, dir, fileName, false, false);
    }
}

}  // namespace Log
