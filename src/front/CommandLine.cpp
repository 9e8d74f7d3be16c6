// The servers' command line.
#include "front/CommandLine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/ConsoleTrace.h"
#include "base/Version.h"

namespace CommandLine {

namespace {
// Letters followed by a colon take a value. Only D, V and l have a case below, so -d, -h and -p
// reach the default.
constexpr char kOptions[] = "VDd:l:h:p:";
}

void usage(const char* name, const char* defaultDirectory) {
    std::fprintf(stderr,
                 "\nPelvoria - zendo \n"
                 "usage: %s [-V] [-d directory] [-l log_level]\n"
                 "       -V get version \n"
                 "       -D for debug mode \n"
                 "       -d set working directory (default %s)\n"
                 "       -l set log level for SYSLOG\n"
                 "       -h set host name\n"
                 "       -p set port\n",
                 name, defaultDirectory);
    std::fflush(nullptr);
    std::exit(0);
}

void readOptions(int argc, char** argv, int* logLevel, BadOption badOption) {
    int option;
    // getopt returns '?' for an unknown option or a missing value, and that also reaches the
    // default.
    while ((option = getopt(argc, argv, kOptions)) != -1) {
        switch (option) {
            case 'D':
                _debug = true;
                break;
            case 'V':
                std::printf("Versione: %s\n", VER_TXT);
                // No break follows, because exit does not return.
                std::exit(0);
            case 'l':
                *logLevel = std::atoi(optarg);
                break;
            default:
                // If badOption returns, the loop goes on with the next option.
                badOption(argc, argv);
        }
    }
}

}  // namespace CommandLine
