// Console trace of the servers.
#include "base/ConsoleTrace.h"

#include <cstdio>
#include <cstring>

#include "base/CardMask.h"
#include "pelvoria_config.h"

bool _debug = false;
bool _debug_file = false;
thread_local char cLog[CLOG_SIZE] = {0};
char path[PATH_SIZE] = PELVORIA_HOME_DIR;

void logga() {
    if (!_debug) return;
    cLog[CLOG_SIZE - 1] = '\0';
    // The trace shows a record or a receipt as a log line does: no card number readable.
    static thread_local char shown[CLOG_SIZE];
    const std::size_t length = std::strlen(cLog);
    std::memcpy(shown, cLog, length + 1);
    CardMask::maskCardNumbers(shown, length);
    std::printf("%s", shown);
    std::fflush(stdout);
}
