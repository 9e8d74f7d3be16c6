// The kelsid program run as a child process on the test working directory: command line,
// configuration failures and their startup-error records, the taken port, the database set-up,
// a start on the sample configuration that serves queries on port 30000, and the terminal
// operations there: a payment handed to the worker and realigned while it runs, the refusals
// that change nothing, and a terminal type that allows no operation.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sim/pinpad_emulator.h"
#include "support/cash_register.h"
#include "support/child_process.h"
#include "support/day_log.h"
#include "support/test_home.h"

using testsupport::ChildProcess;
using testsupport::homeFile;
using testsupport::KELSID_PORT;
using testsupport::kelsidPath;
using testsupport::runToEnd;
using testsupport::withChecksum;

namespace {

constexpr char PINPAD_LOG[] = "_pinpad.log";
constexpr char LIB_LOG[] = "_lib.log";
constexpr double kStartSeconds = 15.0;
constexpr double kPortFreeSeconds = 90.0;
constexpr int EXIT_START_FAILED = 255;
constexpr int kScriptMs = 20000;
constexpr double kReleaseSeconds = 20.0;

const char kUsage[] =
    "\nPelvoria - zendo \n"
    "usage: %s [-V] [-d directory] [-l log_level]\n"
    "       -V get version \n"
    "       -D for debug mode \n"
    "       -d set working directory (default /home/usr/Desktop/kelsid)\n"
    "       -l set log level for SYSLOG\n"
    "       -h set host name\n"
    "       -p set port\n";

std::string usageNaming(const std::string& name) {
    std::string text(kUsage);
    text.replace(text.find("%s"), 2, name);
    return text;
}

std::string sampleIni() {
    return testsupport::readFile(std::string(PELVORIA_SOURCE_DIR) + "/sample/EMV_didazizo.ini");
}

std::string startupErrors() {
    return testsupport::readFile(homeFile("_StartupError.log"));
}

// The record a failed read of the configuration leaves.
std::string readFailureRecord() {
    return " v2.0.2.4 Errore Lettura del file.  EMV_didazizo.ini " + testsupport::home() + "\n\n";
}

// Names of the tables and indexes of the database in the working directory.
std::vector<std::string> schemaNames() {
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(homeFile("Pel_Didazizo.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_exec(
            db, "SELECT name FROM sqlite_master ORDER BY name;",
            [](void* out, int, char** values, char**) {
                static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
                return 0;
            },
            &names, nullptr);
    }
    sqlite3_close(db);
    return names;
}

class KelsidProgram : public ::testing::Test {
  protected:
    void SetUp() override { testsupport::resetHome(); }
    void waitPortFree() {
        ASSERT_TRUE(testsupport::waitPortFree(KELSID_PORT, kPortFreeSeconds))
            << "port " << KELSID_PORT << " stays taken";
    }
    // Starts kelsid on the sample configuration with the terminal name pos (and the terminal's
    // port when padPort is not 0), once its port is free; the caller asserts that it serves.
    std::unique_ptr<ChildProcess> startOnTerminal(const std::string& pos, unsigned padPort = 0) {
        std::string ini = sampleIni();
        ini.replace(ini.find("POS=INGENICO"), 12, "POS=" + pos);
        if (padPort != 0)
            ini.replace(ini.find("PORT_POS=40007"), 14, "PORT_POS=" + std::to_string(padPort));
        testsupport::writeFile(homeFile("EMV_didazizo.ini"), ini);
        waitPortFree();
        auto kelsid = std::make_unique<ChildProcess>(kelsidPath(), std::vector<std::string>{});
        EXPECT_TRUE(kelsid->waitForPort(KELSID_PORT, kStartSeconds)) << kelsid->err();
        return kelsid;
    }
    static std::string ask(const std::string& body) {
        return testsupport::request(KELSID_PORT, body);
    }
};

TEST_F(KelsidProgram, CommandLineTextsAndStatuses) {
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::string usageName;  // empty: no usage text
    } cases[] = {
        {{"-V"}, "Versione: 2.0.2.4\n", ""},
        {{"-D", "-V"}, "Versione: 2.0.2.4\n", ""},
        {{"-x"}, "Opzioni non valide\n", "-x"},
        {{"-l", "3", "-d", "/tmp"}, "Opzioni non valide\n", "-l"},
        {{"-p", "1"}, "Opzioni non valide\n", "-p"},
        {{"a", "b", "c", "d", "e", "f", "-V"}, "", kelsidPath()},
    };
    for (const auto& c : cases) {
        const auto r = runToEnd(kelsidPath(), c.args);
        ASSERT_TRUE(r.ended) << c.args[0];
        EXPECT_EQ(r.exitStatus, 0) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        if (c.usageName.empty()) {
            EXPECT_EQ(r.err, "") << c.args[0];
        } else {
            const std::string usage = usageNaming(c.usageName);
            ASSERT_GE(r.err.size(), usage.size()) << c.args[0];
            EXPECT_EQ(r.err.substr(r.err.size() - usage.size()), usage) << c.args[0];
        }
    }
    // None of them read the configuration or wrote a log.
    EXPECT_FALSE(testsupport::fileExists(homeFile("_StartupError.log")));
    EXPECT_TRUE(testsupport::readDayLog(PINPAD_LOG).empty());
}

TEST_F(KelsidProgram, AnUnusableConfigurationEndsStartUpWith255AndARecord) {
    const std::string sample = sampleIni();
    std::vector<std::pair<std::string, std::string>> cases = {
        {"no file", ""},
        {"empty file", "\x01"},  // written as empty below
        {"8000 bytes", sample + std::string(8000 - sample.size(), '#')},
        {"more than 8000 bytes", sample + std::string(9000 - sample.size(), '#')},
    };
    for (const char* key : {"SERIALE=", "DEBUG=", "GRASSETTO=", "NORMALE=", "CONFERMA_IMPORTO=",
                            "STAMPA_TR_KO_CASSA=", "TMO_IMPORTO=", "TMO_PAGAMENTO=", "TMO_STORNO=",
                            "TMO_TOTALI=", "TMO_CHIUSURA=", "ABIL_CHIUS_SCON=", "ABIL_SCON_DETT=",
                            "TMO_ATT_CHIUS_SCON=", "STAMPANTE_BACKUP="}) {
        std::string ini = "\n" + sample;
        const std::size_t at = ini.find(std::string("\n") + key);
        ini.replace(at + 1, std::string(key).size(), "X_");  // the key is no longer there
        cases.emplace_back(key, ini);
    }
    for (const auto& c : cases) {
        testsupport::resetHome();
        if (c.first != "no file")
            testsupport::writeFile(homeFile("EMV_didazizo.ini"),
                                   c.second == "\x01" ? std::string() : c.second);
        const auto r = runToEnd(kelsidPath(), {});
        ASSERT_TRUE(r.ended) << c.first;
        EXPECT_EQ(r.exitStatus, EXIT_START_FAILED) << c.first;
        // Whatever "tput clear" writes for the terminal comes first.
        const std::string starting = "\nStarting Server...\n";
        EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), starting.size())), starting)
            << c.first;
        EXPECT_EQ(startupErrors(), readFailureRecord()) << c.first;
    }
    // A second failed start appends its own record.
    runToEnd(kelsidPath(), {});
    EXPECT_EQ(startupErrors(), readFailureRecord() + readFailureRecord());
}

TEST_F(KelsidProgram, ATakenPortEndsStartUpWithAnErrorEverywhere) {
    testsupport::writeFile(homeFile("EMV_didazizo.ini"), sampleIni());
    waitPortFree();
    const int fd = testsupport::holdPort(KELSID_PORT);
    ASSERT_GE(fd, 0);
    const auto r = runToEnd(kelsidPath(), {});
    ::close(fd);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitStatus, EXIT_START_FAILED);
    EXPECT_EQ(r.out.find("Server started"), std::string::npos);
    EXPECT_NE(r.err.find("kelsid: Impossibile aprire la porta 30000"), std::string::npos) << r.err;
    EXPECT_EQ(startupErrors().rfind(" v2.0.2.4 Impossibile aprire la porta 30000", 0), 0u)
        << startupErrors();
    bool logged = false;
    for (const auto& e : testsupport::readDayLog(PINPAD_LOG))
        logged |= e.letter == "E" &&
                  e.body.find("Impossibile aprire la porta 30000") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(KelsidProgram, StartsOnTheSampleConfigurationAndAnswersQueries) {
    std::string ini = sampleIni();
    ini.replace(ini.find("SSA_NOTIFICATIONS=0"), 19, "SSA_NOTIFICATIONS=1");
    testsupport::writeFile(homeFile("EMV_didazizo.ini"), ini);
    waitPortFree();
    ChildProcess kelsid(kelsidPath(), {"-D"});
    ASSERT_TRUE(kelsid.waitForPort(KELSID_PORT, kStartSeconds)) << kelsid.err();
    for (int i = 0; i < 500 && kelsid.out().find("Server started\n") == std::string::npos; ++i)
        usleep(20000);
    EXPECT_NE(kelsid.out().find("\nStarting Server...\n"), std::string::npos) << kelsid.out();
    EXPECT_NE(kelsid.out().find("Server started\n"), std::string::npos) << kelsid.out();

    EXPECT_EQ(testsupport::request(KELSID_PORT, "ECR;0001;GST;;"), "ECR;0001;GST;;0;0;15");
    // The same request in three pieces, well within the pause that ends a request.
    EXPECT_EQ(
        testsupport::exchangeInPieces(KELSID_PORT, testsupport::cutAt("ECR;0001;GST;;15", {10, 14}),
                                      std::chrono::milliseconds(20)),
        "ECR;0001;GST;;0;0;15");
    EXPECT_EQ(testsupport::request(KELSID_PORT, "ECR;0001;ANN;1234567890;"), "1011");
    EXPECT_TRUE(testsupport::dayLogHas(LIB_LOG, "errore: tipoOp non gestito (ANN)"));

    // Both logs carry the logger's first line; notifications on: the database is set up.
    EXPECT_FALSE(testsupport::readDayLog(PINPAD_LOG).empty());
    EXPECT_TRUE(testsupport::dayLogHas(PINPAD_LOG, "Inizio il setup del db (SSA_NOTIFICATIONS=1)"));
    EXPECT_EQ(schemaNames(),
              (std::vector<std::string>{"IX_ID_PENDING_BMP", "IX_ID_PENDING_TRANSACTIONS",
                                        "T_Pending_BMP", "T_Pending_Transactions"}));
    EXPECT_FALSE(testsupport::fileExists(homeFile("_StartupError.log")));
    EXPECT_TRUE(kelsid.running());
    kelsid.stop();
}

TEST_F(KelsidProgram, APaymentIsHandedOverAndRefusalsChangeNothing) {
    using pinpadsim::Step;
    // The terminal takes the payment's first frame and keeps the worker waiting.
    pinpadsim::PinpadEmulator pad(pinpadsim::listenTcp());
    pad.play({Step::expectFrame(), Step::sendAck()});
    const auto kelsid = startOnTerminal("INGENICO", pad.port());
    const std::string a = "1234567890";
    const std::string b = "1111111111";
    EXPECT_EQ(ask("ECR;0001;PGM;" + a + ";R1;EUR;1250;"), "ECR;0001;PGM;1234567890;0;05");
    EXPECT_EQ(ask("ECR;0001;GST;" + a + ";"), withChecksum("ECR;0001;GST;" + a + ";0;103;"));

    // While the payment runs every terminal operation is refused with the running ticket.
    const struct {
        std::string request;  // after "ECR;"
        std::string answer;   // after "ECR;"
    } running[] = {
        {"0001;PGM;" + b + ";R1;EUR;700;", "0001;PGM;" + a + ";1008;"},
        {"0001;STN;" + a + ";R1;", "0001;STN;" + a + ";1008;"},
        {"0001;RTT;", "0001;RTT;1008;"},
        {"0001;CHI;", "0001;CHI;1008;"},
        {"0001;CON;" + a + ";", "0001;CON;" + a + ";1008;"},
        {"0001;BPE;" + b + ";X;;700;", "0001;BPE;" + a + ";1008;"},
        {"0001;CEL;" + b + ";X;;700;;1$2;;R;", "0001;CEL;" + a + ";1008;"},
        {"D;PGD;" + b + ";T;;700;C;", "0001;PGM;" + a + ";1008;"},
        // Nor may a realignment end it, nor an emptied receipt touch it.
        {"0001;RIA;", "0001;RIA;1008;"},
        {"0001;RCH;", "0001;RCH;1008;"},
        {"0001;GAB;", "0001;GAB;1008;"},
    };
    for (const auto& r : running)
        EXPECT_EQ(ask("ECR;" + r.request), withChecksum("ECR;" + r.answer)) << r.request;
    EXPECT_EQ(ask("ECR;0001;GST;" + a + ";"), withChecksum("ECR;0001;GST;" + a + ";0;103;"));

    // The terminal goes on and approves: the payment ends approved. Until the worker has let
    // the payment go, even a reversal of another ticket is refused as if it ran.
    pad.play({Step::sendFrame(pinpadsim::ingenico::amountRequest()), Step::expectAck(),
              Step::expectFrame(), Step::sendAck(), Step::sendFrame(pinpadsim::ingenico::payment()),
              Step::expectAck()});
    ASSERT_TRUE(pad.waitDone(kScriptMs));
    EXPECT_EQ(pad.failures(), std::vector<std::string>{});
    const std::string otherTicket = withChecksum("ECR;0001;STN;" + a + ";1012;");
    std::string answer;
    for (int i = 0; i < kReleaseSeconds * 20 && answer != otherTicket; ++i) {
        answer = ask("ECR;0001;STN;" + b + ";R1;");
        if (answer != otherTicket) usleep(50000);
    }
    EXPECT_EQ(answer, otherTicket);
    EXPECT_EQ(ask("ECR;0001;GST;" + a + ";"), withChecksum("ECR;0001;GST;" + a + ";0;105;"));

    // Refused requests leave its receipt and error code as they are.
    const std::string receipt = ask("ECR;0001;GSC;" + a + ";");
    EXPECT_NE(receipt, withChecksum("ECR;0001;GSC;" + a + ";0;;"));
    EXPECT_EQ(ask("ECR;0001;STNP;" + b + ";R1;D;"), withChecksum("ECR;0001;STN;" + a + ";1012;"));
    EXPECT_EQ(ask("ECR;0001;CON;" + b + ";"), withChecksum("ECR;0001;CON;" + a + ";1012;"));
    EXPECT_EQ(ask("ECR;0001;GST;" + a + ";"), withChecksum("ECR;0001;GST;" + a + ";0;105;"));
    EXPECT_EQ(ask("ECR;0001;GNE;" + a + ";"), withChecksum("ECR;0001;GNE;" + a + ";1008;;"));
    EXPECT_EQ(ask("ECR;0001;GSC;" + a + ";"), receipt);

    // The reversal of the running ticket starts.
    EXPECT_EQ(ask("ECR;0001;STN;" + a + ";R1;"), withChecksum("ECR;0001;STN;" + a + ";0;"));
    EXPECT_EQ(ask("ECR;0001;GST;" + a + ";"), withChecksum("ECR;0001;GST;" + a + ";0;103;"));
    EXPECT_TRUE(kelsid->running());
}

TEST_F(KelsidProgram, ATerminalTypeThatAllowsNoOperationEndsItWith1013) {
    const auto kelsid = startOnTerminal("NONE");
    const std::string a = "1234567890";
    EXPECT_EQ(ask("ECR;0001;PGM;" + a + ";R1;EUR;1250;"),
              withChecksum("ECR;0001;PGM;" + a + ";0;"));
    EXPECT_EQ(ask("ECR;0001;GST;" + a + ";"), withChecksum("ECR;0001;GST;" + a + ";0;104;"));
    EXPECT_EQ(ask("ECR;0001;GNE;" + a + ";"), withChecksum("ECR;0001;GNE;" + a + ";0;1013;"));
    // Totals clear the ticket and end in 110.
    EXPECT_EQ(ask("ECR;0001;RTT;"), withChecksum("ECR;0001;RTT;0;"));
    EXPECT_EQ(ask("ECR;0001;GST;;"), withChecksum("ECR;0001;GST;;0;110;"));
    EXPECT_EQ(ask("ECR;0001;GNE;;"), withChecksum("ECR;0001;GNE;;0;1013;"));
    // A DTP payment reaches the worker on any terminal, which takes its ticket; without a
    // terminal identifier for the merchant server it fails at once, as a failed connection.
    EXPECT_EQ(ask("ECR;D;PGD;" + a + ";T1;;500;C;"), withChecksum("ECR;0001;PGM;;0;"));
    std::string state;
    for (int i = 0; i < 100 && state != withChecksum("ECR;0001;GST;" + a + ";0;104;"); ++i) {
        usleep(50000);
        state = ask("ECR;0001;GST;" + a + ";");
    }
    EXPECT_EQ(state, withChecksum("ECR;0001;GST;" + a + ";0;104;"));
    EXPECT_EQ(ask("ECR;0001;GNE;" + a + ";"), withChecksum("ECR;0001;GNE;" + a + ";0;001;"));
    EXPECT_TRUE(kelsid->running());
}

}  // namespace
