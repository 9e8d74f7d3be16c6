// Console trace of the servers.
#include "base/ConsoleTrace.h"

#include <cstdio>

#include "pelvoria_config.h"

bool _debug = false;
bool _debug_file = false;
thread_local char cLog[CLOG_SIZE] = {0};
char path[PATH_SIZE] = PELVORIA_HOME_DIR;

void logga() {
    if (!_debug) return;
    cLog[CLOG_SIZE - 1] = '\0';
    std::printf("%s", cLog);
    std::fflush(stdout);
}
