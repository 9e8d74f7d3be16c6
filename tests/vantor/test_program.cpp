// The vantor program run as a child process on the test working directory: command line,
// start-up texts and statuses, configuration failures, the fixed port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "config/IniDidazizo.h"
#include "config/IniRicariche.h"
#include "crypto/CryptoManager.h"
#include "crypto/KeyMaterial.h"
#include "support/cash_register.h"
#include "support/child_process.h"
#include "support/day_log.h"
#include "support/test_home.h"
#include "support/trickling_clients.h"

using testsupport::ChildProcess;
using testsupport::dayLogHas;
using testsupport::homeFile;
using testsupport::runToEnd;
using testsupport::VANTOR_PORT;
using testsupport::vantorPath;

namespace {

constexpr char HOST_LOG[] = "_hostRIC_debug_log.txt";
constexpr char LIB_LOG[] = "_libRIC_debug_log.txt";
constexpr double kStartSeconds = 15.0;
constexpr double kPortFreeSeconds = 90.0;
// A hundred clients each trickling a request that never ends, a byte every 0.8 s (within the
// listener's pause), against a set of 64 held connections; the state queries asked meanwhile
// and the bound on the slowest of them (well beyond what a loaded 2-core machine needs).
constexpr int kTricklers = 100;
constexpr std::chrono::milliseconds kTrickleInterval{800};
constexpr double kTrickleStartSeconds = 30.0;
constexpr int kQueriesWhileTrickling = 20;
constexpr double kPromptAnswerSeconds = 1.0;

const char kUsage[] =
    "\nPelvoria - zendo \n"
    "usage: %s [-V] [-d directory] [-l log_level]\n"
    "       -V get version \n"
    "       -D for debug mode \n"
    "       -d set working directory (default /cfs/dorex/pelvoria)\n"
    "       -l set log level for SYSLOG\n"
    "       -h set host name\n"
    "       -p set port\n";

std::string usageText() {
    std::string text(kUsage);
    text.replace(text.find("%s"), 2, vantorPath());
    return text;
}

void copySample(const std::string& name) {
    testsupport::writeFile(homeFile(name), testsupport::readFile(std::string(PELVORIA_SOURCE_DIR) +
                                                                 "/sample/" + name));
}

class Program : public ::testing::Test {
  protected:
    void SetUp() override { testsupport::resetHome(); }
    void useSampleConfiguration() {
        copySample("QX7_MU_ricariche.ini");
        copySample("EMV_didazizo.ini");
    }
    void waitPortFree() {
        ASSERT_TRUE(testsupport::waitPortFree(VANTOR_PORT, kPortFreeSeconds))
            << "port " << VANTOR_PORT << " stays taken";
    }
};

TEST_F(Program, VersionOptionPrintsTheVersionAndExits) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-V"},
                                                 {"-D", "-V"},
                                                 {"-V", "-x"},
                                                 {"a", "b", "c", "d", "e", "-V"}}) {
        const auto r = runToEnd(vantorPath(), args);
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.out, "Versione: 2.0.2.4\n") << args[0];
        EXPECT_EQ(r.err, "");
    }
    // -V reads no configuration: none is there, and no error record is written.
    EXPECT_FALSE(testsupport::fileExists(homeFile("_StartupError.log")));
}

TEST_F(Program, OptionsOutsideTheReadSetEndWithTheUsageText) {
    const struct {
        std::vector<std::string> args;
        bool readerComplains;
    } cases[] = {
        {{"-x"}, true},
        {{"-d", "/tmp"}, false},
        {{"-p", "30101"}, false},
        {{"-h", "host"}, false},
        {{"-l"}, true},
        {{"-D", "-D", "-D", "-D", "-D", "-D", "-D"}, false},
        {{"-l", "3", "a", "b", "c", "d", "-V"}, false},
    };
    for (const auto& c : cases) {
        const auto r = runToEnd(vantorPath(), c.args);
        ASSERT_TRUE(r.ended) << c.args[0];
        EXPECT_EQ(r.exitStatus, 0) << c.args[0];
        EXPECT_EQ(r.out, "") << c.args[0];  // no -D before the bad option, no trace
        ASSERT_GE(r.err.size(), usageText().size());
        EXPECT_EQ(r.err.substr(r.err.size() - usageText().size()), usageText()) << c.args[0];
        EXPECT_EQ(r.err.size() > usageText().size(), c.readerComplains) << r.err;
    }
    EXPECT_FALSE(testsupport::fileExists(homeFile("_StartupError.log")));
}

TEST_F(Program, DebugTraceShowsTheBadOptionBeforeTheUsage) {
    const auto r = runToEnd(vantorPath(), {"-D", "-x"});
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "\n opzioni non valide\n");
    EXPECT_NE(r.err.find("invalid option"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(usageText()), std::string::npos);
}

TEST_F(Program, NoReadableUtilityIniWritesTheStartupErrorLine) {
    const auto r = runToEnd(vantorPath(), {});
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_NE(r.out.find("\nStarting Server...\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Server started"), std::string::npos);
    EXPECT_EQ(testsupport::readFile(homeFile("_StartupError.log")),
              " v2.0.2.4 Errore Lettura file  Err:0\n\n");
    EXPECT_TRUE(dayLogHas(HOST_LOG, "Errore lettura file INI (MU)"));
    EXPECT_TRUE(dayLogHas(HOST_LOG, "Errore lettura file INI (EMV)"));
    EXPECT_TRUE(dayLogHas(HOST_LOG, "Errore lettura ranghi da path " + homeFile("Ranghi.ini")));

    // A second failed start appends its own line.
    runToEnd(vantorPath(), {});
    EXPECT_EQ(testsupport::readFile(homeFile("_StartupError.log")),
              " v2.0.2.4 Errore Lettura file  Err:0\n\n v2.0.2.4 Errore Lettura file  Err:0\n\n");
}

TEST_F(Program, SampleConfigurationIsCompleteAndItsKeysUnwrap) {
    useSampleConfiguration();
    EXPECT_TRUE(Ini::Ricariche::leggiIni(homeFile("QX7_MU_ricariche.ini")));
    EXPECT_TRUE(Ini::Didazizo::leggiIni(homeFile("EMV_didazizo.ini")));
    for (const std::string& key : {Ini::Ricariche::getEncKey(), Ini::Ricariche::getEncKeyGift()}) {
        EXPECT_NO_THROW(Crypto::Manager(key, KeyMaterial::SKEY1, KeyMaterial::SKEY2, false)) << key;
    }
}

TEST_F(Program, StartsWithTheSampleConfigurationAndServesItsPort) {
    useSampleConfiguration();
    waitPortFree();
    ChildProcess vantor(vantorPath(), {"-D", "-l", "3"});
    ASSERT_TRUE(vantor.waitForPort(VANTOR_PORT, kStartSeconds)) << vantor.err();
    // The console: "Starting Server..." after an empty line, the traces, "Server started".
    // The port opens before the worker starts: give a loaded machine the same start-up time.
    for (int i = 0; i < static_cast<int>(kStartSeconds * 50) &&
                    vantor.out().find("Server started\n") == std::string::npos;
         ++i)
        usleep(20000);
    const std::string out = vantor.out();
    const std::size_t starting = out.find("\nStarting Server...\n");
    const std::size_t lib = out.find("\nStarting lib_thread...");
    const std::size_t host = out.find("\nStarting host_thread...");
    const std::size_t started = out.find("Server started\n");
    ASSERT_NE(starting, std::string::npos) << out;
    ASSERT_NE(started, std::string::npos) << out;
    EXPECT_LT(starting, lib);
    EXPECT_LT(lib, host);
    EXPECT_LT(host, started);
    EXPECT_FALSE(testsupport::fileExists(homeFile("_StartupError.log")));

    // Requests: rejections and one that reaches its table entry.
    EXPECT_EQ(testsupport::exchange(VANTOR_PORT, "ECR;0001;25;;53"), "1011");
    EXPECT_EQ(testsupport::request(VANTOR_PORT, "ECR;0001;025;;"), "1011");
    testsupport::exchange(VANTOR_PORT, "", 0.2);  // connects and goes
    const std::string state = testsupport::request(VANTOR_PORT, "ECR;0001;25;;");
    EXPECT_EQ(state.rfind("ECR;0001;25;", 0), 0u) << state;
    // The same request in two pieces, well within the pause that ends a request.
    EXPECT_EQ(testsupport::exchangeInPieces(
                  VANTOR_PORT, testsupport::cutAt(testsupport::withChecksum("ECR;0001;25;;"), {10}),
                  std::chrono::milliseconds(20)),
              state);
    EXPECT_TRUE(dayLogHas(LIB_LOG, "[lib_thread] [main] Errore Richiesta: tipoOp=025"));
    EXPECT_TRUE(dayLogHas(LIB_LOG, "[lib_thread] [main] Messaggio da Cassa:ECR;0001;25;;52"));
    EXPECT_FALSE(dayLogHas(LIB_LOG, "Errore Richiesta: tipoOp=25"));

    // The worker started and logged its heap counter.
    EXPECT_TRUE(dayLogHas(HOST_LOG, "Start Host Thread"));
    EXPECT_TRUE(dayLogHas(HOST_LOG, "[host_thread] [main] Azzero counter memoria heap. Era "));
    EXPECT_TRUE(dayLogHas(HOST_LOG, "[host_thread] [main] Memoria heap allocata "));
    EXPECT_TRUE(dayLogHas(HOST_LOG, "Errore lettura ranghi da path"));  // no Ranghi.ini here
    EXPECT_FALSE(dayLogHas(HOST_LOG, "Errore lettura file INI"));

    EXPECT_TRUE(vantor.running());
    vantor.stop();
}

// While a hundred connections hold begun requests that never end, a state query is answered at
// once: the begun request that has waited longest gets the bare "1011" and makes room.
TEST_F(Program, AStateQueryIsAnsweredAtOnceWhileAHundredClientsTrickle) {
    useSampleConfiguration();
    waitPortFree();
    ChildProcess vantor(vantorPath(), {});
    ASSERT_TRUE(vantor.waitForPort(VANTOR_PORT, kStartSeconds)) << vantor.err();
    testsupport::TricklingClients clients(VANTOR_PORT, kTricklers, kTrickleInterval);
    ASSERT_TRUE(clients.waitSent(3L * kTricklers, kTrickleStartSeconds));
    std::vector<std::string> answers;
    const double slowest = testsupport::slowestExchange(
        VANTOR_PORT, testsupport::withChecksum("ECR;0001;25;;"), kQueriesWhileTrickling, &answers);
    for (const std::string& answer : answers)
        EXPECT_EQ(answer.rfind("ECR;0001;25;", 0), 0u) << answer;
    std::cout << "slowest state query beside " << kTricklers
              << " trickling clients: " << static_cast<int>(slowest * 1000) << " ms" << std::endl;
    RecordProperty("slowest_state_query_ms", static_cast<int>(slowest * 1000));
    EXPECT_LT(slowest, kPromptAnswerSeconds);
    EXPECT_GT(clients.closedByServer(), 0);
    EXPECT_TRUE(dayLogHas(LIB_LOG, "rispondo 1011 alla richiesta incompleta"));
    vantor.stop();
}

TEST_F(Program, APortAlreadyTakenEndsStartUpWithAnErrorAndNonZeroStatus) {
    useSampleConfiguration();
    waitPortFree();
    const int fd = testsupport::holdPort(VANTOR_PORT);
    ASSERT_GE(fd, 0);

    const auto r = runToEnd(vantorPath(), {});
    ::close(fd);
    ASSERT_TRUE(r.ended);
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_EQ(r.out.find("Server started"), std::string::npos);
    EXPECT_NE(r.err.find("vantor: Impossibile aprire la porta 30101"), std::string::npos) << r.err;
    bool logged = false;
    for (const auto& e : testsupport::readDayLog(HOST_LOG)) {
        logged |= e.letter == "E" &&
                  e.body.find("Impossibile aprire la porta 30101") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

}  // namespace
