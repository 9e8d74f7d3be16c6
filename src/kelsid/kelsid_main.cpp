// kelsid's process entry: command line, working directory, loggers, configuration, card ranges,
// then the cash-register listener and the PIN pad worker, which run for the life of the process.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/ConsoleTrace.h"
#include "base/UtilityText.h"
#include "base/Version.h"
#include "base/WorkDir.h"
#include "config/IniDidazizo.h"
#include "config/Ranghi.h"
#include "front/CommandLine.h"
#include "front/RequestListener.h"
#include "front/Supervisor.h"
#include "kelsid/front/CashListener.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/worker/PinpadThread.h"
#include "log/LogFormat.h"
#include "pacc/SocketException.h"
#include "pacc/ThreadingException.h"

unsigned TCPListenPort = KELSID_PORT;
int logLevel = 0;

namespace {
constexpr int EXIT_BAD_VERSION = 1;
constexpr int EXIT_START_FAILED = 255;
constexpr char DEFAULT_DIRECTORY_TEXT[] = "/home/usr/Desktop/kelsid";
constexpr char TAG_UNIT[] = "[kelsid_main]";
constexpr char TAG_MAIN[] = "[main]";
constexpr Supervisor::EndTexts THREAD_ENDED{"Il thread pinpad e' terminato: il server si ferma",
                                            "Il thread lib e' terminato: il server si ferma"};

void console(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Appends one record to _StartupError.log: the text, a line feed and an empty line.
void recordStartupError(const std::string& text) {
    const std::string line = text + "\n\n";
    const int fd = ::open(WorkDir::file(STARTUP_ERROR_FILE).c_str(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return;
    if (::write(fd, line.data(), line.size()) < 0) {
        // Nothing else is left to record the failure in; the error stream still has it.
    }
    ::close(fd);
}

// Ends the process with status 255 after an ERROR line in the PIN pad log, one record in
// _StartupError.log and the text on the error stream. Threads may already run, so no static
// destructor is run.
[[noreturn]] void failStart(const std::string& text) {
    Log::Pinpad::logError("%s %s %s", TAG_UNIT, TAG_MAIN, text.c_str());
    recordStartupError(Log::format(" v%s %s", VER_TXT, text.c_str()));
    std::fprintf(stderr, "kelsid: %s\n", text.c_str());
    std::fflush(nullptr);
    _exit(EXIT_START_FAILED);
}

// An option kelsid does not read: the complaint and the usage text naming the first word after
// the program's name.
[[noreturn]] void badOption(int /*argc*/, char** argv) {
    std::printf("Opzioni non valide\n");
    CommandLine::usage(argv[1], DEFAULT_DIRECTORY_TEXT);
}

// The payment INI, read against its key table and then by the flat reader; the version text.
void readConfiguration() {
    Ini::Didazizo::setKnownTipoPos(Ini::Didazizo::kTipoPosAll);
    if (!Ini::Didazizo::leggiIni(WorkDir::file(CONFFILE))) {
        Log::Pinpad::logError("Errore lettura file INI (EMV)");
    }
    if (KelsidIni::leggiIni() != 1) {
        recordStartupError(
            Log::format(" v%s %s %s %s", VER_TXT, "Errore Lettura del file. ", CONFFILE, path));
        std::exit(EXIT_START_FAILED);
    }
    if (!Utility::isLibVersionCorrectFormat()) {
        Log::Pinpad::logError("Errore formato VER_TXT (%s) in input", VER_TXT);
        std::exit(EXIT_BAD_VERSION);
    }
}

SckSvr* buildListener() {
    try {
        return new SckSvr(TCPListenPort, Front::kListenBacklog);
    } catch (const PACC::Socket::Exception& e) {
        failStart(Log::format("Impossibile aprire la porta %u: %s", TCPListenPort,
                              e.getMessage().c_str()));
    }
}

void startThreads(SckSvr* server, PinpadThread* worker) {
    try {
        server->run(1, 1.0);
        worker->run();
        console("Server started\n");
    } catch (const PACC::Threading::Exception& e) {
        if (_debug)
            std::printf("Thread ErrCode:%d ErrDesc: %s\n", e.getErrorCode(),
                        e.getMessage().c_str());
        failStart(Log::format("Impossibile avviare i thread: %s", e.getMessage().c_str()));
    }
}
}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc > CommandLine::kMaxWords) CommandLine::usage(argv[0], DEFAULT_DIRECTORY_TEXT);
        CommandLine::readOptions(argc, argv, &logLevel, badOption);
        if (std::system("tput clear") == -1) {
            // The console is only cleared for the operator's eye.
        }
        console("\nStarting Server...\n");
        std::snprintf(path, sizeof path, "%s", WorkDir::path());
        Utility::SetupLoggers(path);
        readConfiguration();
        Pos::Ranghi::leggiRanghi();

        SckSvr* server = buildListener();
        PinpadThread* worker = new PinpadThread();
        startThreads(server, worker);
        // A worker or listener that ended anyway leaves no one to run or to take requests:
        // stop the server loudly rather than run on half.
        failStart(Supervisor::waitForAnEnd(*server, *worker, THREAD_ENDED));
    } catch (const std::exception& e) {
        failStart(Log::format("Errore all'avvio: %s", e.what()));
    } catch (...) {
        failStart("Errore all'avvio: eccezione sconosciuta");
    }
    return 0;
}
