// vantor's process entry: working directory, loggers, command line, configuration, then the
// cash-register listener and the worker thread, which run for the life of the process.
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>

#include "base/ConsoleTrace.h"
#include "base/UtilityText.h"
#include "base/Version.h"
#include "base/WorkDir.h"
#include "config/IniDidazizo.h"
#include "config/IniFlat.h"
#include "config/IniRicariche.h"
#include "config/Ranghi.h"
#include "front/CommandLine.h"
#include "front/Supervisor.h"
#include "log/HostLogger.h"
#include "pacc/SocketException.h"
#include "pacc/ThreadingException.h"
#include "vantor/front/lib_thread.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorLogs.h"
#include "vantor/worker/host_thread.h"

pthread_mutex_t msg_in_mutex = PTHREAD_MUTEX_INITIALIZER;
unsigned TCPListenPort = 30101;
int logLevel = 0;

void GetDateTime(char* out);

namespace {
constexpr int FILE_NAME_SIZE = PATH_SIZE + 32;
constexpr int DATE_TIME_SIZE = 25;
constexpr int SHELL_COMMAND_SIZE = PATH_SIZE + 200;
constexpr int EXIT_BAD_VERSION = 1;
constexpr int EXIT_START_FAILED = 2;  // listener or thread could not start
constexpr char DEFAULT_DIRECTORY_TEXT[] = "/cfs/dorex/pelvoria";
constexpr char TAG_UNIT[] = "[vantor_main]";
constexpr char TAG_MAIN[] = "[main]";
constexpr Supervisor::EndTexts THREAD_ENDED{"Il thread host e' terminato: il server si ferma",
                                            "Il thread lib e' terminato: il server si ferma"};

void console(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void trace(const char* text) {
    std::snprintf(cLog, sizeof cLog, "%s", text);
    logga();
}

// Ends start-up with an ERROR line in the HOST log, the same text on the error stream and a
// non-zero status. Threads may already run, so no static destructor is run.
[[noreturn]] void failStart(const std::string& text) {
    Log::Host::logError("%s %s %s", TAG_UNIT, TAG_MAIN, text.c_str());
    std::fprintf(stderr, "vantor: %s\n", text.c_str());
    std::fflush(nullptr);
    _exit(EXIT_START_FAILED);
}

// An option vantor does not read: a trace line (shown with -D) and the usage text.
[[noreturn]] void badOption(int /*argc*/, char** argv) {
    trace("\n opzioni non valide\n");
    CommandLine::usage(argv[0], DEFAULT_DIRECTORY_TEXT);
}

void readConfiguration() {
    char fileEmv[FILE_NAME_SIZE];
    char fileMu[FILE_NAME_SIZE];
    char fileMuAlt[FILE_NAME_SIZE];
    std::snprintf(fileEmv, sizeof fileEmv, "%s/EMV_didazizo.ini", path);
    std::snprintf(fileMu, sizeof fileMu, "%s/%s", path, CONFFILE);
    std::snprintf(fileMuAlt, sizeof fileMuAlt, "%s/%s", path, CONFFILE_ALT);

    Pos::Ranghi::leggiRanghi();
    if (!Ini::Ricariche::leggiIni(fileMu) && !Ini::Ricariche::leggiIni(fileMuAlt)) {
        Log::Host::logError("Errore lettura file INI (MU)");
    }
    if (!Ini::Didazizo::leggiIni(fileEmv)) Log::Host::logError("Errore lettura file INI (EMV)");

    const int code = Ini::Flat::leggiIni();
    if (code != 1) {
        char command[SHELL_COMMAND_SIZE];
        std::snprintf(command, sizeof command, "echo '%s v%s %s Err:%d\n' >> %s/_StartupError.log",
                      "", VER_TXT, "Errore Lettura file ", code, path);
        if (std::system(command) == -1) {
            // The shell could not run: nothing else records the failure.
        }
        std::exit(0);
    }
    if (!Utility::isLibVersionCorrectFormat()) {
        Log::Host::logError("Errore formato VER_TXT (%s) in input", VER_TXT);
        std::exit(EXIT_BAD_VERSION);
    }
}

SckSvr* buildListener() {
    try {
        return new SckSvr(TCPListenPort, LISTEN_BACKLOG);
    } catch (const PACC::Socket::Exception& e) {
        failStart(Log::format("Impossibile aprire la porta %u: %s", TCPListenPort,
                              e.getMessage().c_str()));
    }
}

void startThreads(SckSvr* server, HostThread* worker) {
    try {
        trace("\nStarting lib_thread...");
        server->run(1, 1.0);
        trace("\nStarting host_thread...");
        worker->run();
        console("Server started\n");
    } catch (const PACC::Threading::Exception& e) {
        if (_debug) {
            std::snprintf(cLog, sizeof cLog, "\nThread ErrCode:%d ErrDesc:%s", e.getErrorCode(),
                          e.getMessage().c_str());
            logga();
        }
        failStart(Log::format("Impossibile avviare i thread: %s", e.getMessage().c_str()));
    }
}
}  // namespace

// Local time as "%Y-%m-%d %H:%M:%S" with milliseconds and a blank, into out (at least
// DATE_TIME_SIZE).
void GetDateTime(char* out) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    char stamp[20];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    const int ms = static_cast<int>(now.tv_usec / 1000 % 1000);
    std::snprintf(out, DATE_TIME_SIZE, "%.19s.%c%c%c ", stamp, '0' + ms / 100, '0' + ms / 10 % 10,
                  '0' + ms % 10);
}

int main(int argc, char** argv) {
    try {
        std::snprintf(path, sizeof path, "%s", WorkDir::path());
        Utility::SetupLoggers(path);
        if (argc > CommandLine::kMaxWords) CommandLine::usage(argv[0], DEFAULT_DIRECTORY_TEXT);
        CommandLine::readOptions(argc, argv, &logLevel, badOption);

        if (std::system("tput clear") == -1) {
            // The console is only cleared for the operator's eye.
        }
        console("\nStarting Server...\n");
        readConfiguration();

        SckSvr* server = buildListener();
        HostThread* worker = new HostThread();
        startThreads(server, worker);
        // A worker or listener that ended anyway (an exception past its own guards) leaves no
        // one to run or to take requests: stop the server loudly rather than run on half.
        failStart(Supervisor::waitForAnEnd(*server, *worker, THREAD_ENDED));
    } catch (const std::exception& e) {
        failStart(Log::format("Errore all'avvio: %s", e.what()));
    } catch (...) {
        failStart("Errore all'avvio: eccezione sconosciuta");
    }
    return 0;
}
