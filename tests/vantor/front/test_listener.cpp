// vantor's cash-register listener in process: framing and checksum rejections, the operation
// table, one request per connection, silent and vanishing clients, requests in pieces, answers
// with checksum.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Checksum.h"
#include "pacc/SocketTCP.h"
#include "support/cash_register.h"
#include "support/day_log.h"
#include "support/elapsed.h"
#include "support/test_home.h"
#include "vantor/front/RequestFields.h"
#include "vantor/front/lib_thread.h"
#include "vantor/setup/VantorLogs.h"

using Front::OperationKind;
using testsupport::cutAt;
using testsupport::exchangeInPieces;
using testsupport::request;
using testsupport::secondsSince;
using testsupport::withChecksum;

namespace {

constexpr char LIB_LOG[] = "_libRIC_debug_log.txt";
constexpr double kShortSilence = 2.0;

class Listener : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        Utility::SetupLoggers(testsupport::home());
        server = std::make_unique<SckSvr>(0, LISTEN_BACKLOG, kShortSilence);
        server->run(1, 1.0);
        port = server->getSockAddress().getPortNumber();
    }
    void TearDown() override { server.reset(); }

    std::unique_ptr<SckSvr> server;
    unsigned port = 0;
};

TEST_F(Listener, MalformedRequestsGetTheBare1011AndAreNotDispatched) {
    std::string lowerCase = withChecksum("ECR;0001;00;");  // checksum 6E
    ASSERT_TRUE(std::isalpha(static_cast<unsigned char>(lowerCase.back())) ||
                std::isalpha(static_cast<unsigned char>(lowerCase[lowerCase.size() - 2])))
        << "pick a body whose checksum has a letter: " << lowerCase;
    for (std::size_t i = lowerCase.size() - 2; i < lowerCase.size(); ++i)
        lowerCase[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowerCase[i])));

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"wrong checksum", "ECR;0001;25;;53"},
        {"lower-case checksum digits", lowerCase},
        {"seven characters", withChecksum("ECR;0")},
        {"checksum cut by the 512-byte bound",
         withChecksum("ECR;0001;25;" + std::string(600, 'x') + ";")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testsupport::exchange(port, c.bytes), "1011") << c.name;
    }
    const auto log = testsupport::readDayLog(LIB_LOG);
    int dataErrors = 0;
    for (const auto& e : log) dataErrors += e.body == "[lib_thread] [main] Dati errati";
    EXPECT_EQ(dataErrors, 4);
    EXPECT_TRUE(testsupport::dayLogHas(LIB_LOG, "[lib_thread] [main] DATI ERRATI"));
    EXPECT_FALSE(testsupport::dayLogHas(LIB_LOG, "Tipo operazione"));
}

TEST_F(Listener, CodesOutsideTheTableGetTheBare1011) {
    for (const char* code :
         {"04", "05", "35", "36", "66", "67", "68", "25 ", "025", "2", "", "XYZ", "chi", "25555"}) {
        EXPECT_EQ(request(port, std::string("ECR;0001;") + code + ";;"), "1011") << code;
    }
    EXPECT_TRUE(
        testsupport::dayLogHas(LIB_LOG, "[lib_thread] [main] Errore Richiesta: tipoOp=025"));
    EXPECT_TRUE(
        testsupport::dayLogHas(LIB_LOG, "[lib_thread] [main] Errore Richiesta: tipoOp=25 "));
    // A longer field 3 keeps its first four characters.
    EXPECT_TRUE(
        testsupport::dayLogHas(LIB_LOG, "[lib_thread] [main] Errore Richiesta: tipoOp=2555"));
}

TEST_F(Listener, AValidRequestReachesItsTableEntry) {
    // The state query's handler is a member of its own; until it answers, the log shows
    // that the request passed the checks and was dispatched, not refused.
    request(port, "ECR;0001;25;;");
    EXPECT_TRUE(
        testsupport::dayLogHas(LIB_LOG, "[lib_thread] [main] Messaggio da Cassa:ECR;0001;25;;52"));
    EXPECT_TRUE(testsupport::dayLogHas(LIB_LOG, "[lib_thread] [main] Tipo operazione: "));
    EXPECT_FALSE(testsupport::dayLogHas(LIB_LOG, "Errore Richiesta: tipoOp=25"));
    EXPECT_FALSE(testsupport::dayLogHas(LIB_LOG, "Dati errati"));

    // Eight characters that close an (empty) code field are tested normally; a NUL ends the
    // text that is judged.
    request(port, ";;;25;");
    EXPECT_TRUE(testsupport::dayLogHas(LIB_LOG, "Errore Richiesta: tipoOp="));
    testsupport::exchange(port, withChecksum("ECR;0001;19;;") + std::string(1, '\0') + "rubbish");
    EXPECT_FALSE(testsupport::dayLogHas(LIB_LOG, "Dati errati"));
}

TEST_F(Listener, OneRequestAndOneAnswerPerConnection) {
    PACC::Socket::TCP client;
    client.connect_withTimeout(PACC::Socket::Address(port, "127.0.0.1"), 3000);
    const std::string first = withChecksum("ECR;0001;04;;");
    client.sendMessage(first.data(), static_cast<unsigned>(first.size()));
    char buf[64];
    unsigned n = 0;
    ASSERT_TRUE(client.RecvDataReady(5.0));
    client.receiveMessage(buf, &n, sizeof buf);
    EXPECT_EQ(std::string(buf, n), "1011");
    // The server closes after its one answer: a second request on the connection is never
    // answered.
    try {
        client.sendMessage(first.data(), static_cast<unsigned>(first.size()));
    } catch (const PACC::Socket::Exception&) {
    }
    ASSERT_TRUE(client.RecvDataReady(5.0));
    EXPECT_THROW(client.receiveMessage(buf, &n, sizeof buf), PACC::Socket::Exception);
}

TEST_F(Listener, AClientThatConnectsAndClosesLeavesTheServerServing) {
    for (int i = 0; i < 3; ++i) {
        PACC::Socket::TCP quitter;
        quitter.connect_withTimeout(PACC::Socket::Address(port, "127.0.0.1"), 3000);
        quitter.close();
    }
    EXPECT_EQ(request(port, "ECR;0001;04;;"), "1011");
}

TEST_F(Listener, ASilentConnectionIsClosedAfterTheSilenceLimit) {
    const auto start = std::chrono::steady_clock::now();
    auto silent =
        std::async(std::launch::async, [this] { return testsupport::exchange(port, "", 30.0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto waiting =
        std::async(std::launch::async, [this] { return request(port, "ECR;0001;04;;", 30.0); });
    EXPECT_EQ(silent.get(), "");  // closed without an answer
    EXPECT_EQ(waiting.get(), "1011");
    const double took = secondsSince(start);
    EXPECT_GE(took, kShortSilence - 0.5);
    // Generous for a loaded machine, and still far below the silent client's own 30 seconds.
    EXPECT_LT(took, kShortSilence + 8.0);
}

// vantor's listener with a pause limit of the test's own: long, so that pieces a few
// milliseconds apart are never judged apart, or short, to be waited out.
class ListenerPieces : public ::testing::Test {
  protected:
    static constexpr double kLongPauseS = 60.0;
    static constexpr double kShortPauseS = 0.3;
    static constexpr double kAnswerWaitS = 10.0;  // far below kLongPauseS
    static constexpr std::chrono::milliseconds kGap{20};

    void SetUp() override {
        testsupport::resetHome();
        Utility::SetupLoggers(testsupport::home());
    }
    // The programs' listen queue: a burst of connections (one per code below) waits there for
    // the listener instead of being dropped by the system and retried by the peers' SYN timers,
    // which a loaded machine can stretch past a client's connect wait.
    void start(double pauseS) {
        server = std::make_unique<SckSvr>(0, LISTEN_BACKLOG, RECEIVE_TIMEOUT_S, pauseS);
        server->run(1, 1.0);
        port = server->getSockAddress().getPortNumber();
    }
    void TearDown() override { server.reset(); }

    std::unique_ptr<SckSvr> server;
    unsigned port = 0;
};

TEST_F(ListenerPieces, ARequestInPiecesIsAnsweredAsWhole) {
    start(kLongPauseS);
    const std::string poll = withChecksum("ECR;0001;25;;");
    const std::string whole = testsupport::exchange(port, poll, kAnswerWaitS);
    ASSERT_EQ(whole.rfind("ECR;0001;25;", 0), 0u) << whole;
    // Ten bytes first, as a loaded machine may deliver them; then the rest in one or two pieces.
    for (const auto& cuts : std::vector<std::vector<std::size_t>>{{10}, {10, 12}, {3, 14}}) {
        EXPECT_EQ(exchangeInPieces(port, cutAt(poll, cuts), kGap, kAnswerWaitS), whole)
            << "cut before byte " << cuts.front();
    }
    EXPECT_FALSE(testsupport::dayLogHas(LIB_LOG, "Dati errati"));
}

TEST_F(ListenerPieces, ARequestCutShortGetsTheBare1011AfterThePause) {
    start(kShortPauseS);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(testsupport::exchange(port, "ECR;0001;2", kAnswerWaitS), "1011");
    EXPECT_GE(secondsSince(start), kShortPauseS);
    EXPECT_TRUE(
        testsupport::dayLogHas(LIB_LOG, "[lib_thread] [main] Messaggio da Cassa:ECR;0001;2"));
    EXPECT_TRUE(testsupport::dayLogHas(LIB_LOG, "[lib_thread] [main] Dati errati"));
}

TEST_F(ListenerPieces, AnOverflowingRequestGetsTheBare1011AtOnceAndTheListenerGoesOn) {
    start(kLongPauseS);
    const std::string overflowing =
        withChecksum("ECR;0001;25;" + std::string(MAX_REQUEST_BYTES, 'x') + ";");
    EXPECT_EQ(exchangeInPieces(port, cutAt(overflowing, {300}), kGap, kAnswerWaitS), "1011");
    const std::string answer = request(port, "ECR;0001;25;;", kAnswerWaitS);
    EXPECT_EQ(answer.rfind("ECR;0001;25;", 0), 0u) << answer;
}

// A request split right after a caller's text "LAST" and two characters equal to the checksum
// of what came before: it ends as the requests in the libraries' own form do, but closes fewer
// fields than its code reads, so it waits for its rest and is judged whole.
TEST_F(ListenerPieces, ARequestSplitAfterALookalikeChecksumBehindATextLastWaitsForItsRest) {
    start(kLongPauseS);
    const std::string head = "ECR;EUR;75;LAST";
    const std::string lookalike = withChecksum(head).substr(head.size());
    const std::string whole = withChecksum(head + lookalike + ";R1;R2;LAST");
    const std::string answer = exchangeInPieces(
        port, {head + lookalike, whole.substr(head.size() + 2)}, kGap, kAnswerWaitS);
    EXPECT_EQ(answer.rfind("ECR;EUR;75;", 0), 0u) << answer;
    EXPECT_TRUE(testsupport::dayLogHas(LIB_LOG, "[lib_thread] [main] Messaggio da Cassa:" + whole));
    EXPECT_FALSE(testsupport::dayLogHas(LIB_LOG, "Dati errati"));
}

// The last field each code's handler or the worker's branch reads: a request whose checksum
// closes fewer is not whole (it waits for its rest) and once judged gets the bare "1011", else a
// request split after a lookalike checksum would run with its later fields missing.
TEST_F(ListenerPieces, ARequestOneFieldShortOfWhatItsCodeReadsGetsTheBare1011) {
    const struct {
        const char* code;
        std::size_t fields;
    } rows[] = {
        {"00", 8},  {"01", 9},  {"02", 8},  {"03", 5},  {"99", 3},  {"19", 4},  {"20", 4},
        {"21", 4},  {"28", 4},  {"25", 3},  {"26", 3},  {"27", 3},  {"72", 3},  {"73", 3},
        {"74", 3},  {"30", 8},  {"31", 8},  {"32", 8},  {"33", 8},  {"34", 9},  {"64", 8},
        {"65", 8},  {"77", 11}, {"78", 11}, {"79", 11}, {"80", 11}, {"81", 11}, {"82", 11},
        {"40", 7},  {"41", 7},  {"42", 7},  {"43", 5},  {"49", 7},  {"50", 7},  {"51", 7},
        {"52", 8},  {"53", 8},  {"54", 5},  {"55", 5},  {"56", 5},  {"57", 5},  {"CHI", 4},
        {"TOT", 4}, {"SCE", 6}, {"44", 5},  {"45", 5},  {"46", 5},  {"47", 7},  {"48", 4},
        {"69", 7},  {"70", 5},  {"71", 5},  {"75", 6},  {"60", 12}, {"61", 9},  {"62", 9},
        {"63", 9},  {"76", 11},
    };
    start(kShortPauseS);
    // "ECR;EUR;<code>;" and fields 4 to closed, each closed by ';', then the checksum; two
    // closed fields leave the code unclosed.
    const auto requestOf = [](const char* code, std::size_t closed) {
        std::string body = std::string("ECR;EUR;") + code + (closed >= 3 ? ";" : "");
        for (std::size_t n = 4; n <= closed; ++n) body += "F" + std::to_string(n) + ";";
        return withChecksum(body);
    };
    std::vector<std::future<std::string>> answers;
    for (const auto& row : rows) {
        EXPECT_EQ(RequestFields::needed(row.code), row.fields) << row.code;
        const std::string whole = requestOf(row.code, row.fields);
        const std::string shorter = requestOf(row.code, row.fields - 1);
        EXPECT_TRUE(RequestFields::closesNeeded(whole.c_str(), whole.size())) << whole;
        EXPECT_FALSE(RequestFields::closesNeeded(shorter.c_str(), shorter.size())) << shorter;
        answers.push_back(std::async(std::launch::async, [this, shorter] {
            return testsupport::exchange(port, shorter, kAnswerWaitS);
        }));
    }
    for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i].get(), "1011") << rows[i].code;
    EXPECT_FALSE(testsupport::dayLogHas(LIB_LOG, "Tipo operazione"));
}

TEST(ListenerLimits, SilentConnectionsAreBoundedByTheReceiveTimeOut) {
    EXPECT_EQ(RECEIVE_TIMEOUT_S, 20.0);
    EXPECT_EQ(SEND_TIMEOUT_S, 5.0);
    EXPECT_EQ(MAX_REQUEST_BYTES, 512u);
    EXPECT_EQ(REQUEST_BUFFER_SIZE, 50000u);
}

TEST(OperationTable, EveryCodeFindsItsHandler) {
    const struct {
        const char* code;
        const char* handler;
        OperationKind kind;
    } rows[] = {
        {"00", "lib_RichiestaPIN", OperationKind::Submit},
        {"01", "lib_EnquiryPIN", OperationKind::Submit},
        {"02", "lib_Conferma", OperationKind::Submit},
        {"03", "lib_Annullo", OperationKind::Submit},
        {"19", "lib_GetMsgEsito", OperationKind::Query},
        {"20", "lib_GetIdOper", OperationKind::Query},
        {"21", "lib_GetDatiOper", OperationKind::Query},
        {"25", "lib_GetStato", OperationKind::Query},
        {"26", "lib_GetNumErrHost", OperationKind::Query},
        {"27", "lib_GetMsgErrHost", OperationKind::Query},
        {"28", "lib_GetDatiOperBP", OperationKind::Query},
        {"30", "lib_GiftCardActivation", OperationKind::Submit},
        {"31", "lib_GiftCardLoading", OperationKind::Submit},
        {"32", "lib_GiftCardPayment", OperationKind::Submit},
        {"33", "lib_GiftCardBalance", OperationKind::Submit},
        {"34", "lib_GiftCardCancellation", OperationKind::Submit},
        {"40", "lib_CheckAvailability", OperationKind::Submit},
        {"41", "lib_CommitTransactionBP", OperationKind::Submit},
        {"42", "lib_ReverseTransactionBP", OperationKind::Submit},
        {"43", "lib_RiallineamentoBP", OperationKind::Submit},
        {"44", "lib_RequestBillPayment", OperationKind::Submit},
        {"45", "lib_ConfirmBillPayment", OperationKind::Submit},
        {"46", "lib_RePrintBillPayment", OperationKind::Submit},
        {"47", "lib_VerifyPosteBolletino", OperationKind::Submit},
        {"48", "lib_ConfirmPosteBolletino", OperationKind::Submit},
        {"49", "lib_OpenTicketBC", OperationKind::Submit},
        {"50", "lib_CloseTicketBC", OperationKind::Submit},
        {"51", "lib_RialineamentoBC", OperationKind::Submit},
        {"52", "lib_ValidationBC", OperationKind::Submit},
        {"53", "lib_VoidBC", OperationKind::Submit},
        {"54", "lib_DematerializzazioneBP", OperationKind::Submit},
        {"55", "lib_ReversalDematerializzazioneBP", OperationKind::Submit},
        {"56", "lib_RIA_DematerializzazioneBP", OperationKind::Submit},
        {"57", "lib_CommitDematerializzazioneBP", OperationKind::Submit},
        {"60", "lib_PagamentoPA", OperationKind::Submit},
        {"61", "lib_ConfirmPagamentoPA", OperationKind::Submit},
        {"62", "lib_VerificaStatoPA", OperationKind::Submit},
        {"63", "lib_PagamentoPOSPA", OperationKind::Submit},
        {"64", "lib_AttivazioneExtGC", OperationKind::Submit},
        {"65", "lib_DisattivazioneExtGC", OperationKind::Submit},
        {"69", "lib_VerifyBillPayment", OperationKind::Submit},
        {"70", "lib_ConfirmBillPayment", OperationKind::Submit},
        {"71", "lib_AnnulloBillPayment", OperationKind::Submit},
        {"72", "lib_GetDatiBolleta", OperationKind::Query},
        {"73", "lib_BolletteGetMsgErr", OperationKind::Query},
        {"74", "lib_BolletteGetScontrino", OperationKind::Query},
        {"75", "lib_VerificaPagamentoBollettino", OperationKind::Submit},
        {"76", "lib_PagamentoPOSPA", OperationKind::Submit},
        {"77", "lib_RichiestaGenerica", OperationKind::Submit},
        {"78", "lib_RichiestaGenerica", OperationKind::Submit},
        {"79", "lib_RichiestaGenerica", OperationKind::Submit},
        {"80", "lib_RichiestaGenerica", OperationKind::Submit},
        {"81", "lib_RichiestaGenerica", OperationKind::Submit},
        {"82", "lib_RichiestaGenerica", OperationKind::Submit},
        {"99", "lib_RichiestaPinAdv", OperationKind::Submit},
        {"CHI", "lib_ChiusuraBPE", OperationKind::Submit},
        {"TOT", "lib_ChiusuraBPE", OperationKind::Submit},
        {"SCE", "lib_StornoCeliachia", OperationKind::Submit},
    };
    for (const auto& row : rows) {
        const Operation* op = findOperation(row.code);
        ASSERT_NE(op, nullptr) << row.code;
        EXPECT_STREQ(op->handler, row.handler) << row.code;
        EXPECT_EQ(op->kind, row.kind) << row.code;
        EXPECT_NE(op->call, nullptr) << row.code;
    }
    for (const char* code : {"04", "05", "35", "36", "66", "67", "68", "chi", "Tot", "25 ", "025",
                             "2", "", "SCEX", "0"}) {
        EXPECT_EQ(findOperation(code), nullptr) << code;
    }
}

}  // namespace
