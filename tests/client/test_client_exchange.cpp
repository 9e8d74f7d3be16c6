// The client libraries as callers load them: their exports, their log files and their exchange
// with a fake local server on the ports of vantor and kelsid.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "client/client_test_util.h"
#include "client/log_pattern.h"
#include "pelvoria_config.h"
#include "sim/FakeCashServer.h"
#include "support/test_home.h"

using clienttest::homeText;
using clienttest::kKelsidPort;
using clienttest::kVantorPort;
using clienttest::LoadedLibrary;
using clienttest::today;
using sim::FakeCashServer;
using sim::FakeReply;
using testsupport::homeFile;
using testsupport::writeFile;

namespace {

using Exchange = int (*)(const char*, char*);
using Logga = void (*)(const char*, int);

// Far larger than the 4097-byte buffer of the exported exchange, so tests can prefill it and see
// whether anything past the accepted length was written.
constexpr int kAnswerSize = 10000;
// libvantor exports its exchange and logging with C++ linkage, so they are found by their mangled
// names: InviaDati(const char*, char*) and logga(const char*, int), matching Exchange and Logga.
constexpr const char* kVantorExchange = "_Z9InviaDatiPKcPc";
constexpr const char* kVantorLogga = "_Z5loggaPKci";

// Lists the dynamic symbols a library defines by running nm; each output line is address, kind and
// name, and only the name is kept. A failed popen gives an empty set, which then fails the
// equality check that uses it.
std::set<std::string> exportedNames(const std::string& library) {
    const std::string command = "nm -D --defined-only " + library;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::set<std::string> names;
    if (pipe == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string address, kind, name;
        // Lines that do not split into three fields are skipped.
        if (fields >> address >> kind >> name) names.insert(name);
    }
    ::pclose(pipe);
    return names;
}

// Both libraries' INIs with the given DEBUG value; libvantor's also keeps product-code mapping
// off.
void writeInis(const char* debug) {
    writeFile(homeFile("EMV_didazizo.ini"), std::string("DEBUG=") + debug + "\n");
    writeFile(homeFile("QX7_MU_ricariche.ini"),
              std::string("DEBUG=") + debug + "\nCOD_EAN_MAPPING=0\n");
}

// Each library's daily log, named from today() and a suffix of its own.
std::string kelsidLog() {
    return homeText(today() + "_EMV_lib.txt");
}
std::string vantorLog() {
    return homeText(today() + "_MU_lib.txt");
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each test gets its own loaded copies of both libraries and their three exchange entry points;
// SetUp stops the test if a library or an entry point is missing, and TearDown clears the home
// directory the logs are read from.
class ClientExchangeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        ASSERT_TRUE(vantor.loaded()) << vantor.error();
        ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
        vantorExchange = vantor.function<Exchange>(kVantorExchange);
        kelsidExchange = kelsid.function<Exchange>("InviaDati");
        multiUtility = kelsid.function<Exchange>("InviaDatiMultiUtility");
        ASSERT_NE(vantorExchange, nullptr);
        ASSERT_NE(kelsidExchange, nullptr);
        ASSERT_NE(multiUtility, nullptr);
        std::memset(answer, 0, sizeof answer);
    }
    void TearDown() override { testsupport::resetHome(); }

    LoadedLibrary vantor{"vantor"};
    LoadedLibrary kelsid{"kelsid"};
    Exchange vantorExchange = nullptr;
    Exchange kelsidExchange = nullptr;
    Exchange multiUtility = nullptr;
    // Shared output buffer; tests that check exact contents refill it with a marker byte first.
    char answer[kAnswerSize];
};

}  // namespace

TEST(ClientExports, EachLibraryExportsOnlyItsInterface) {
    const std::set<std::string> vantorNames = {
        "path",
        "versione",
        "_debug_file",
        "_letto_ini",
        "MappingEnabled",
        "_Z10argv_parsePcS_S_i",
        "_Z8leggiIniv",
        "_Z5loggaPKci",
        "_Z11GetFieldCSViPcS_i",
        "_Z11GetFieldCSViPcS_ic",
        "_Z17ReadCodEanMappingPcS_",
        "_Z11hex_to_charPcS_",
        "_Z9millitimev",
        "_Z9InviaDatiPKcPc",
        // Top-ups, PIN sales and queries.
        "RichiestaPIN",
        "RichiestaPinAdvanced",
        "InquiryPIN",
        "ConfermaRicarica",
        "Annullo",
        "GetIdOperazione",
        "GetDatiOper",
        "GetDatiOperBP",
        "GetStatoRicarica",
        "GetStato",
        "BolletteGetStato",
        "GetNumErr",
        "GetMsgErr",
        "BolletteGetMsgErr",
        "BolletteGetScontrino",
        "GetTransidOperation",
        "GetMsgEsito",
        // Gift cards and the builder of the second generation's requests.
        "GiftCardActivation",
        "GiftCardLoading",
        "GiftCardPayment",
        "GiftCardBalance",
        "GiftCardCancellation",
        "Attivazione",
        "DisAttivazione",
        "GiftCardActivationV2",
        "GiftCardLoadingV2",
        "GiftCardPaymentV2",
        "GiftCardBalanceV2",
        "GiftCardCancellationV2",
        "GiftCardBlockV2",
        "_Z18buildMsgGiftcardV2PKciiiS0_S0_S0_S0_S0_Pc",
        // Meal vouchers, bills, PagoPA notices and hybrid payments.
        "OpenTicketBC",
        "CloseTicketBC",
        "RiallineamentoBC",
        "ValidationBuonoChiaroBC",
        "VoidBuonoChiaroBC",
        "CheckAvailablityBP",
        "CommitTransactionBP",
        "ReverseTransactionBP",
        "RiallineamentoBP",
        "DematerializzazioneBP",
        "ReverseTransactionDBP",
        "RiallineamentoDBP",
        "CommitTransactionDBP",
        "RichiestaBillPayment",
        "ConfirmBillPayment",
        "RePrintBillPayment",
        "VerificaBollettino",
        "ConfermaBolletino",
        "VerificaPagamentoBollettino",
        "VerificaUtenzaBarCode",
        "ConfermaPagamentoBollette",
        "AnnulloBollette",
        "PagamentoPa",
        "ConfirmPagamentoPa",
        "VerificaStatoPa",
        "PagamentoPOSPA",
        "PaymentHybridBPE",
    };
    // libkelsid: its runtime, its exchanges and restart, and its operations, nothing else.
    const std::set<std::string> kelsidNames = {
        "path",
        "versione",
        "_debug_file",
        "_letto_ini",
        "leggiIni",
        "logga",
        "GetFieldCSV",
        "GetFieldCSVExt",
        "millitime",
        "InviaDati",
        "InviaDatiMultiUtility",
        "KillAndStartPaymentServer",
        "PelReplace",
        // Operations on kelsid.
        "Pagamento",
        "PagamentoPlus",
        "Conferma",
        "Storno",
        "StornoPlus",
        "Annulla",
        "GetStato",
        "GetNumErrore",
        "GetMsgErrore",
        "GetScontrino",
        "GetScontrinoDatiAgg",
        "RichiestaTotali",
        "Chiusura",
        "Apertura",
        "Riallineamento",
        "RiallineaChiave",
        "GetABI",
        "RiStampaScontrino",
        "RiStampaScontrinoBPE",
        "PaymentBPE",
        "VoidBPE",
        "BalanceBPE",
        "PaymentCeliachia",
        "PagamentoDTP",
        "PagamentoADV",
        "StornoADV",
        "PagamentoADVGetResult",
        "PagoPaMod3",
        // Operations on vantor.
        "ChiusuraBPE",
        "TotaliBPE",
        "StornoCeliachia",
        "GetStatoChiBPE",
        "GetScontrinoChiBPE",
    };
    // Exactly these names: never a mangled internal name or a name of the core library (the
    // address sanitizer adds its own markers).
    const auto exports = [](const std::string& library) {
        std::set<std::string> names;
        for (const std::string& name : exportedNames(library))
            if (name.rfind("__odr_asan.", 0) != 0) names.insert(name);
        return names;
    };
    const std::string dir = testsupport::buildDir();
    // Set equality: a missing export and an extra one both fail.
    EXPECT_EQ(exports(dir + "/libvantor.so"), vantorNames);
    EXPECT_EQ(exports(dir + "/libkelsid.so"), kelsidNames);
}

TEST(ClientExports, GlobalsStartAsAFreshLibraryHasThem) {
    testsupport::resetHome();
    // Both libraries are loaded after the reset, so their globals are those of a fresh load.
    LoadedLibrary vantor("vantor");
    LoadedLibrary kelsid("kelsid");
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    ASSERT_TRUE(kelsid.loaded()) << kelsid.error();
    // A fresh load carries the configured home path, and each library its own version string.
    EXPECT_STREQ(static_cast<const char*>(vantor.symbol("path")), PELVORIA_HOME_DIR);
    EXPECT_STREQ(static_cast<const char*>(kelsid.symbol("path")), PELVORIA_HOME_DIR);
    EXPECT_STREQ(static_cast<const char*>(vantor.symbol("versione")), "1.0.8");
    EXPECT_STREQ(static_cast<const char*>(kelsid.symbol("versione")), "2.0.2.4");
    // Before any call the INI counts as unread and mapping as off.
    EXPECT_FALSE(*static_cast<const bool*>(kelsid.symbol("_letto_ini")));
    EXPECT_EQ(*static_cast<const int*>(vantor.symbol("MappingEnabled")), 0);

    // A lowercase y still turns the debug file on, as the checks below show.
    writeFile(homeFile("QX7_MU_ricariche.ini"), "DEBUG=y\nCOD_EAN_MAPPING=1\n");
    const auto leggi = vantor.function<int (*)()>("_Z8leggiIniv");
    ASSERT_NE(leggi, nullptr);
    // leggiIni returns 1 after a successful read and sets the flags from what it read.
    EXPECT_EQ(leggi(), 1);
    EXPECT_TRUE(*static_cast<const bool*>(vantor.symbol("_letto_ini")));
    EXPECT_TRUE(*static_cast<const bool*>(vantor.symbol("_debug_file")));
    EXPECT_EQ(*static_cast<const int*>(vantor.symbol("MappingEnabled")), 1);
    // Cleared again so the INI written here does not reach the next test.
    testsupport::resetHome();
}

// A till loads libvantor afresh at every call of a bridge: with the sample configuration the
// read of its INI must say nothing on the till's console (a missing COD_EAN_MAPPING did).
TEST(ClientExports, TheSampleConfigurationIsReadWithoutAWordOnTheConsole) {
    testsupport::resetHome();
    // The shipped sample INI is copied into the home directory, where the library reads it.
    writeFile(
        homeFile("QX7_MU_ricariche.ini"),
        testsupport::readFile(std::string(PELVORIA_SOURCE_DIR) + "/sample/QX7_MU_ricariche.ini"));
    LoadedLibrary vantor("vantor");
    ASSERT_TRUE(vantor.loaded()) << vantor.error();
    const auto leggi = vantor.function<int (*)()>("_Z8leggiIniv");
    ASSERT_NE(leggi, nullptr);
    ::testing::internal::CaptureStdout();
    const int read = leggi();
    // Output is captured around the read alone, so any print it makes shows here; with the sample,
    // mapping stays off.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(read, 1);
    EXPECT_TRUE(*static_cast<const bool*>(vantor.symbol("_letto_ini")));
    EXPECT_EQ(*static_cast<const int*>(vantor.symbol("MappingEnabled")), 0);
    testsupport::resetHome();
}

TEST_F(ClientExchangeTest, FieldWindowIsThatOfEachLibrary) {
    using Field = bool (*)(int, char*, char*, int);
    const Field vantorField = vantor.function<Field>("_Z11GetFieldCSViPcS_i");
    const Field kelsidField = kelsid.function<Field>("GetFieldCSV");
    const auto kelsidExt =
        kelsid.function<bool (*)(int, char*, char*, int, char)>("GetFieldCSVExt");
    ASSERT_NE(vantorField, nullptr);
    ASSERT_NE(kelsidField, nullptr);
    ASSERT_NE(kelsidExt, nullptr);
    // Field 2 lies between byte 4987 and 4992: past libvantor's window, inside libkelsid's.
    std::string text = std::string(4986, 'a') + ";bcdef;";
    char field[8] = {};
    // Field 2 is bcdef, bytes 4987 to 4991; libvantor refuses it, libkelsid returns it, and the
    // 8-byte field has room for its five letters and the terminator.
    EXPECT_FALSE(vantorField(2, &text[0], field, sizeof field));
    EXPECT_TRUE(kelsidField(2, &text[0], field, sizeof field));
    EXPECT_STREQ(field, "bcdef");
    std::string piped = "a|b|c";
    // The Ext form takes the separator as its last argument; fields count from 1, so field 3 of
    // a|b|c is c.
    EXPECT_TRUE(kelsidExt(3, &piped[0], field, sizeof field, '|'));
    EXPECT_STREQ(field, "c");
}

TEST_F(ClientExchangeTest, LibraryLogsHaveTheirOwnFileAndVersionTag) {
    writeInis("Y");
    vantor.function<Logga>(kVantorLogga)("RichiestaPIN", 0);
    kelsid.function<Logga>("logga")("Pagamento", 0);
    // isLog wants each file to hold exactly one stamped line; libvantor's body has a space before
    // the version tag, libkelsid's does not.
    EXPECT_TRUE(clienttest::isLog(vantorLog(), {" lib_v2.0.2.4 RichiestaPIN"})) << vantorLog();
    EXPECT_TRUE(clienttest::isLog(kelsidLog(), {"lib_v2.0.2.4 Pagamento"})) << kelsidLog();
}

TEST_F(ClientExchangeTest, OneRequestPerConnectionAndOneAnswer) {
    writeInis("N");
    struct Case {
        const char* label;
        Exchange* exchange;
        int port;
    };
    // libkelsid has two exchanges: InviaDati to kelsid's port and InviaDatiMultiUtility to
    // vantor's.
    const Case cases[] = {
        {"libvantor", &vantorExchange, kVantorPort},
        {"libkelsid", &kelsidExchange, kKelsidPort},
        {"libkelsid to vantor", &multiUtility, kVantorPort},
    };
    for (const Case& c : cases) {
        // A fresh fake server per case, on that case's port, answering one fixed line.
        FakeCashServer server(c.port, FakeReply{{"ECR;0001;GST;1234567890;0;105;4C"}});
        ASSERT_TRUE(server.listening()) << c.label << ": port " << c.port << " busy";
        // Prefilled with X so that an answer copied without its terminator would fail the string
        // compare.
        std::memset(answer, 'X', sizeof answer);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ((*c.exchange)("ECR;0001;GST;1234567890;7A", answer), 1) << c.label;
        const std::string console = ::testing::internal::GetCapturedStdout();
        EXPECT_STREQ(answer, "ECR;0001;GST;1234567890;0;105;4C") << c.label;
        ASSERT_TRUE(server.waitConnections(1, 3000)) << c.label;
        const auto seen = server.connections();
        // Exactly one connection, carrying the request unchanged, closed by the client after the
        // answer, with nothing more sent.
        ASSERT_EQ(seen.size(), 1u) << c.label;
        EXPECT_EQ(seen[0].request, "ECR;0001;GST;1234567890;7A") << c.label;
        EXPECT_TRUE(seen[0].peerClosed) << c.label;
        EXPECT_EQ(seen[0].extra, "") << c.label;
        // Only the exchange towards vantor through libkelsid prints the answer on the console.
        const bool printed = c.exchange == &multiUtility;
        EXPECT_EQ(console, printed ? "\nDati ricevuti: ECR;0001;GST;1234567890;0;105;4C" : "")
            << c.label;
    }
    EXPECT_EQ(kelsidLog(), "");  // DEBUG=N and nothing failed
    EXPECT_EQ(vantorLog(), "");
}

// The exported exchange reads to the server's close: an answer in pieces arrives whole, and one
// longer than its 4097-byte buffer is refused, never handed on cut.
TEST_F(ClientExchangeTest, ExportedExchangeReadsTheWholeAnswerOrNone) {
    writeInis("N");
    // 4 + 4092 = 4096 bytes, the longest answer taken; one more y makes 4097, which is refused, as
    // is 4 + 2500 + 2496 = 5000 arriving in three chunks.
    const std::string longest = "ECR;" + std::string(4092, 'x');
    struct Case {
        const char* label;
        FakeReply reply;
        // The exchange's return: 1 when the answer is handed on, 0 when it is refused.
        int result;
        std::string expected;
    };
    const Case cases[] = {
        {"two chunks", FakeReply{{"ECR;0001;25;", "1234567890;0;105;"}, 300}, 1,
         "ECR;0001;25;1234567890;0;105;"},
        {"4096 bytes", FakeReply{{longest}}, 1, longest},
        {"4097 bytes", FakeReply{{longest + "y"}}, 0, ""},
        {"5000 bytes in three chunks",
         FakeReply{{"ECR;", std::string(2500, 'x'), std::string(2496, 'x')}, 100}, 0, ""},
        {"NUL inside", FakeReply{{std::string("ECR;0001;\0;0;", 13)}}, 1, "ECR;0001;"},
    };
    for (const Exchange* exchange : {&kelsidExchange, &vantorExchange}) {
        for (const Case& c : cases) {
            // The port follows the exchange: libvantor's goes to vantor's port, libkelsid's
            // InviaDati to kelsid's.
            const int port = exchange == &vantorExchange ? kVantorPort : kKelsidPort;
            FakeCashServer server(port, c.reply);
            ASSERT_TRUE(server.listening());
            std::memset(answer, 'X', sizeof answer);
            EXPECT_EQ((*exchange)("ECR;0001;GST;;00", answer), c.result) << c.label;
            // std::string(answer) stops at the first NUL: a refused answer must leave an empty
            // string, not the X prefill, and the NUL case compares only the nine bytes before it.
            EXPECT_EQ(std::string(answer), c.expected) << c.label;
            EXPECT_TRUE(server.waitConnections(1, 3000)) << c.label;
        }
    }
    // Even with DEBUG=N the refusal reaches libkelsid's log; libvantor's log is not checked for
    // it.
    EXPECT_TRUE(contains(kelsidLog(), "Risposta oltre 4096 caratteri: scartata")) << kelsidLog();
    // An answer refused for its length is no failure of kelsid: nothing is listed or stopped.
    EXPECT_FALSE(contains(kelsidLog(), "Exception was caught")) << kelsidLog();
}

TEST_F(ClientExchangeTest, FailedExchangesReturnZeroAndWriteForcedLines) {
    writeInis("N");  // forced lines only
    struct Case {
        const char* label;
        Exchange* exchange;
        int port;
        bool serverCloses;  // false: nothing listens
        std::string (*log)();
        const char* header;
    };
    const Case cases[] = {
        {"libkelsid, no server", &kelsidExchange, kKelsidPort, false, kelsidLog,
         "Payment server processes present:"},
        {"libkelsid, closed", &kelsidExchange, kKelsidPort, true, kelsidLog,
         "Payment server processes present:"},
        {"libkelsid to vantor, closed", &multiUtility, kVantorPort, true, kelsidLog,
         "Payment server processes present:"},
        {"libvantor, no server", &vantorExchange, kVantorPort, false, vantorLog,
         "Ricariche server processes present:"},
        {"libvantor, closed", &vantorExchange, kVantorPort, true, vantorLog,
         "Ricariche server processes present:"},
    };
    for (const Case& c : cases) {
        // The home directory is cleared for every case, which also removes the INIs, so they are
        // written again and each log holds only that case's lines.
        testsupport::resetHome();
        writeInis("N");
        std::unique_ptr<FakeCashServer> server;
        if (c.serverCloses) {
            server = std::make_unique<FakeCashServer>(c.port, FakeReply{});
            ASSERT_TRUE(server->listening()) << c.label;
        }
        // A marker text: it stays when nothing listens and the connection fails, and becomes empty
        // when the server accepts and closes without answering.
        std::strcpy(answer, "untouched");
        ::testing::internal::CaptureStdout();
        EXPECT_EQ((*c.exchange)("ECR;0001;GST;;00", answer), 0) << c.label;
        ::testing::internal::GetCapturedStdout();
        EXPECT_STREQ(answer, c.serverCloses ? "" : "untouched") << c.label;
        // The step that fails picks the first forced line: a read on a closed connection, or the
        // failure with no server.
        const std::string description =
            c.serverCloses ? "Could not read from socket." : "Could not bind to port.";
        // The function pointers tell the two logs apart; libvantor's tag begins with a space.
        const std::string tag = c.log == vantorLog ? " lib_v2.0.2.4 " : "lib_v2.0.2.4 ";
        // With DEBUG=N exactly two lines are written, the exception first and then the process
        // header.
        EXPECT_TRUE(clienttest::isLog(
            c.log(), {tag + "Exception was caught:" + description, tag + c.header}))
            << c.label << ": [" << c.log() << "]";
    }
}

TEST_F(ClientExchangeTest, SocketLinesFollowDebugOfEachLibrary) {
    writeInis("Y");
    {
        // Each server lives only in its own block, so it is gone before the next exchange.
        FakeCashServer server(kKelsidPort, FakeReply{{"ECR;0001;GST;1234567890;0;103;4C"}});
        ASSERT_TRUE(server.listening());
        EXPECT_EQ(kelsidExchange("ECR;0001;GST;1234567890;7A", answer), 1);
    }
    {
        FakeCashServer server(kVantorPort, FakeReply{{"ECR;0001;25;;0;105;11"}});
        ASSERT_TRUE(server.listening());
        EXPECT_EQ(vantorExchange("ECR;0001;25;;52", answer), 1);
    }
    const std::string pid = std::to_string(::getpid());
    // With DEBUG=Y libkelsid's log gets its socket's steps with the process id, and the message
    // texts sent and received.
    const std::string k = kelsidLog();
    for (const std::string& line :
         {"Create PID:" + pid, "Connect. PID:" + pid, "Send. PID:" + pid, "Recv. PID:" + pid,
          "[Socket::send - Line 157 PID " + pid +
              "] Sending Message to local server: ECR;0001;GST;1234567890;7A",
          "[Socket::recv - Line 206, PID " + pid +
              "] Message Received from local server: ECR;0001;GST;1234567890;0;103;4C"})
        EXPECT_TRUE(clienttest::hasLogLine(k, line)) << line << " in [" << k << "]";
    // libvantor's socket writes the same four steps into a file of its own, without the message
    // texts, and nothing with PID: goes into libvantor's log.
    const std::string socketLog = homeText("_debug_lib_sck_log.txt");
    for (const std::string& line :
         {"Create PID:" + pid, "Connect. PID:" + pid, "Send. PID:" + pid, "Recv. PID:" + pid})
        EXPECT_TRUE(clienttest::hasLogLine(socketLog, line)) << line << " in [" << socketLog << "]";
    EXPECT_FALSE(contains(socketLog, "Sending Message"));
    EXPECT_FALSE(contains(vantorLog(), "PID:"));  // libvantor's socket has its own file
}

TEST_F(ClientExchangeTest, ClosedConnectionIsLoggedByLibkelsidSocketOnlyWithDebug) {
    writeInis("Y");
    // A server with no reply lines accepts and closes, so the exchange reads nothing and returns
    // 0.
    FakeCashServer server(kKelsidPort, FakeReply{});
    ASSERT_TRUE(server.listening());
    EXPECT_EQ(kelsidExchange("ECR;0001;GST;;00", answer), 0);
    EXPECT_TRUE(contains(kelsidLog(), "[PID " + std::to_string(::getpid()) +
                                          "] Connection closed with local server."))
        << kelsidLog();
}

TEST_F(ClientExchangeTest, FailuresTowardsVantorNeverStopAVantorProcess) {
    writeInis("N");
    const std::string program = homeFile("vantor");
    clienttest::installStandin(program);
    const pid_t standin = clienttest::startChild(program);
    // Waits up to 5000 ms for the start mark, so the exchanges run with the process up.
    ASSERT_TRUE(clienttest::waitForFile(homeFile("started." + std::to_string(standin)), 5000));
    // Both exchanges towards vantor's port, each against a server that closes without answering.
    for (Exchange exchange : {multiUtility, vantorExchange}) {
        FakeCashServer server(kVantorPort, FakeReply{});
        ASSERT_TRUE(server.listening());
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(exchange("ECR;0001;25;;52", answer), 0);
        ::testing::internal::GetCapturedStdout();
    }
    ::usleep(300 * 1000);
    // After 300 ms it must still run, with no SIGTERM mark beside it.
    EXPECT_TRUE(clienttest::alive(standin));
    EXPECT_FALSE(testsupport::fileExists(homeFile("sigterm." + std::to_string(standin))));
    EXPECT_TRUE(
        contains(kelsidLog(), "Payment server processes present: " + std::to_string(standin) + ","))
        << kelsidLog();
    EXPECT_TRUE(contains(vantorLog(),
                         "Ricariche server processes present: " + std::to_string(standin) + ","))
        << vantorLog();
    ::kill(standin, SIGKILL);
    int status = 0;
    // Reaps the killed child, waiting up to 5000 ms.
    clienttest::waitChild(standin, 5000, &status);
}
