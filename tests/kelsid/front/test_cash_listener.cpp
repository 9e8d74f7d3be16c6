// kelsid's cash-register listener over a loopback port: the bare "1011" cases, the table's
// order and prefixes, the queries' ticket and state rules with exact answer bytes, RIA, RCH and
// GAB, silent connections, requests in pieces, cut short or overflowing, and the LIB log lines.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/ScopedLock.h"
#include "kelsid/front/CashListener.h"
#include "kelsid/front/PinpadHandOff.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidLogs.h"
#include "support/cash_register.h"
#include "support/day_log.h"
#include "support/test_home.h"
#include "wire/FieldLimits.h"

using testsupport::cutAt;
using testsupport::exchangeInPieces;
using testsupport::withChecksum;

namespace {

constexpr unsigned EPHEMERAL_PORT = 0;
constexpr double SILENCE_LIMIT_S = 0.5;
constexpr char LIB_LOG[] = "_lib.log";
constexpr char TICKET_A[] = "1234567890";
constexpr char TICKET_B[] = "0000000001";
constexpr char RIA_RECEIPT[] = "     RIALLINEAMENTO     \n\nTRANSAZIONE NON ESEGUITA\n";

class CashListener : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        testsupport::resetHome();
        Utility::SetupLoggers(testsupport::home());
        server.reset(new SckSvr(EPHEMERAL_PORT, 4, SILENCE_LIMIT_S));
        port = server->getSockAddress().getPortNumber();
        server->run(1, 1.0);
    }
    static void TearDownTestSuite() { server.reset(); }

    // An operation that ended with the given state, error code, receipt and additional data.
    static void recorded(const char* ticket, int state, const char* code = "",
                         const char* receipt = "", const char* datiAgg = "") {
        setTicket(ticket);
        setSTATO(state);
        setNumErr(code);
        setcScontr(receipt, false);
        setcDatiAgg(datiAgg, false);
    }

    static std::string ask(const std::string& body) { return testsupport::request(port, body); }

    static std::unique_ptr<SckSvr> server;
    static unsigned port;
};

std::unique_ptr<SckSvr> CashListener::server;
unsigned CashListener::port = 0;

TEST_F(CashListener, MalformedRequestsAndCodesOutsideTheTableGetTheBareRejection) {
    const std::string gst = "ECR;0001;GST;;";
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"seven characters", "ECR;0;G"},
        {"wrong checksum", gst + "00"},
        {"lower-case checksum digits", "ECR;0001;GST;;0;1e"},
        {"line feed after the checksum", withChecksum(gst) + "\n"},
        {"NUL inside the request", std::string("ECR;0001;GST;;\0", 15) + "zz"},
        {"another code the client sends", withChecksum("ECR;0001;ANN;;")},
        {"PGM with a fourth letter", withChecksum("ECR;0001;PGMX;;")},
        {"code the client sends elsewhere", withChecksum("ECR;0001;APE;;")},
        {"code starting with a served one's two letters", withChecksum("ECR;0001;GS;;")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testsupport::exchange(port, c.bytes), "1011") << c.label;
    }
    EXPECT_TRUE(testsupport::dayLogHas(LIB_LOG, "errore: tipoOp non gestito (ANN)"));
    EXPECT_TRUE(testsupport::dayLogHas(LIB_LOG, "errore: tipoOp non gestito (PGMX)"));
}

TEST_F(CashListener, StateBeforeAnyOperationWhateverTicketIsAsked) {
    recorded("", STATO_INIZIALE);
    EXPECT_EQ(ask("ECR;0001;GST;;"), "ECR;0001;GST;;0;0;15");
    EXPECT_EQ(ask("ECR;0001;GST;" + std::string(TICKET_B) + ";"),
              withChecksum("ECR;0001;GST;;0;0;"));
    // A code of four letters that begins with GST is served as GST; field 2 is kept to 4.
    EXPECT_EQ(ask("ECR;000123;GSTX;;"), withChecksum("ECR;0001;GST;;0;0;"));
    EXPECT_EQ(testsupport::exchange(port, "ECR;0001;GST;;0;1E"), "ECR;0001;GST;;0;0;15");
}

TEST_F(CashListener, QueriesFollowTheTicketAndStateRules) {
    const std::string a = TICKET_A;
    const std::string b = TICKET_B;
    const struct {
        int state;
        const char* code;
        std::string request;
        std::string answer;
    } cases[] = {
        {OP_OK, "", "GST;" + b, "GST;" + a + ";1012;;"},
        {OP_OK, "", "GST;" + a, "GST;" + a + ";0;109;"},
        {ATT_CONF, "", "GNE;" + a, "GNE;" + a + ";1008;;"},
        {TRN_KO, "011", "GNE;" + a, "GNE;" + a + ";0;011;"},
        {TRN_KO, "1013", "GNE;" + a, "GNE;" + a + ";0;1013;"},
        {OP_KO, "009", "GNE;" + b, "GNE;" + a + ";1012;;"},
        {OP_KO, "", "GSC;" + a, "GSC;" + a + ";0;RICEVUTA\n;"},
        {OP_KO, "", "GSC;" + b, "GSC;" + a + ";1012;;"},
        {TRAN_IN_CORSO, "", "GSC;" + a, "GSC;" + a + ";1008;;"},
        {OP_KO, "", "GSD;" + a, "GSD;" + a + ";1008;;;"},
        {CONFERMATO, "", "GSD;" + b, "GSD;" + a + ";1012;;;"},
        {OP_OK, "", "GSD;" + b, "GSD;" + a + ";0;RICEVUTA\n;PB|4111;"},
        {ATT_CONF, "", "GSD;" + a, "GSD;" + a + ";0;RICEVUTA\n;PB|4111;"},
    };
    for (const auto& c : cases) {
        recorded(TICKET_A, c.state, c.code, "RICEVUTA\n", "PB|4111");
        EXPECT_EQ(ask("ECR;0001;" + c.request + ";"), withChecksum("ECR;0001;" + c.answer))
            << c.request << " in state " << c.state;
    }
}

TEST_F(CashListener, TheWholeReceiptAndAdditionalDataTravelInOneAnswer) {
    const std::string receipt(FieldLimits::kReceiptChars, 'R');
    const std::string datiAgg(DATIAGG_SIZE - 1, 'D');
    recorded(TICKET_A, OP_OK, "", receipt.c_str(), datiAgg.c_str());
    EXPECT_EQ(ask("ECR;0001;GSD;" + std::string(TICKET_A) + ";"),
              withChecksum("ECR;0001;GSD;" + std::string(TICKET_A) + ";0;" + receipt + ";" +
                           datiAgg + ";"));
}

TEST_F(CashListener, RealignmentEndsTheRecordedOperationAfterItsAnswer) {
    recorded(TICKET_A, ATT_CONF, TRN_KO_TRAN_NOERR, "RICEVUTA\n");
    const std::string ria = withChecksum("ECR;0007;RIA;");
    EXPECT_EQ(testsupport::exchange(port, ria), withChecksum("ECR;0007;RIA;0;"));
    EXPECT_EQ(getSTATO(), OP_KO);
    const std::string a = TICKET_A;
    EXPECT_EQ(ask("ECR;0007;GST;" + a + ";"), withChecksum("ECR;0007;GST;" + a + ";0;110;"));
    EXPECT_EQ(ask("ECR;0007;GNE;" + a + ";"), withChecksum("ECR;0007;GNE;" + a + ";0;011;"));
    EXPECT_EQ(ask("ECR;0007;GSC;" + a + ";"),
              withChecksum("ECR;0007;GSC;" + a + ";0;" + RIA_RECEIPT + ";"));
    // The request is kept in the hand-off buffer, not handed to the worker.
    EXPECT_FALSE(gPinpadHandOff.isPending());
    ScopedLock lock(&msg_in_mutex);
    EXPECT_EQ(std::string(sMSG_IN), ria);
}

// A realignment, or an emptied receipt, while the terminal still works would show a failure
// beside a card the terminal then charges, and lose the approval's receipt: while the state is
// 103, or the worker holds the request (also after it recorded the final state, while it
// notifies), RIA, RCH and GAB are refused and change nothing.
TEST_F(CashListener, RealignmentsAreRefusedWhileAnOperationRuns) {
    const struct {
        const char* label;
        int state;
        bool held;  // the worker holds the request
    } runs[] = {
        {"state 103", TRAN_IN_CORSO, false},
        {"state 103, request held", TRAN_IN_CORSO, true},
        {"final state recorded, request still held", ATT_CONF, true},
    };
    for (const auto& r : runs) {
        for (const char* code : {"RIA", "RCH", "GAB"}) {
            recorded(TICKET_A, r.state, TRN_KO_TRAN_NOERR, "RICEVUTA\n", "PB|4111");
            if (r.held) {
                ASSERT_TRUE(gPinpadHandOff.offer("ECR;0001;PGM;", MSG_IN_SIZE));
            }
            EXPECT_EQ(ask(std::string("ECR;0007;") + code + ";"),
                      withChecksum(std::string("ECR;0007;") + code + ";1008;"))
                << r.label << " " << code;
            EXPECT_EQ(getSTATO(), r.state) << r.label << " " << code;
            char error[NUMERR_OUT_SIZE] = {0};
            getNumErr(error);
            EXPECT_STREQ(error, TRN_KO_TRAN_NOERR) << r.label << " " << code;
            char receipt[SCONTRINO_SIZE] = {0};
            EXPECT_EQ(std::string(getcScontr(receipt, sizeof receipt)), "RICEVUTA\n")
                << r.label << " " << code;
            char datiAgg[DATIAGG_SIZE] = {0};
            EXPECT_EQ(std::string(getcDatiAgg(datiAgg, sizeof datiAgg)), "PB|4111")
                << r.label << " " << code;
            if (r.held) {
                ScopedLock lock(&msg_in_mutex);
                EXPECT_EQ(std::string(sMSG_IN), "ECR;0001;PGM;") << r.label << " " << code;
            }
            gPinpadHandOff.release();
        }
    }
    EXPECT_TRUE(testsupport::dayLogHas(LIB_LOG, "Stato incongruente: 103"));
    // Once nothing runs, the realignment is served again.
    recorded(TICKET_A, ATT_CONF, TRN_KO_TRAN_NOERR, "RICEVUTA\n");
    EXPECT_EQ(ask("ECR;0007;RIA;"), withChecksum("ECR;0007;RIA;0;"));
    EXPECT_EQ(getSTATO(), OP_KO);
}

TEST_F(CashListener, KeyRealignmentAndAbiOnlyEmptyTheReceipt) {
    for (const char* code : {"RCH", "GAB"}) {
        recorded(TICKET_A, OP_OK, "", "RICEVUTA", "PB|4111");
        EXPECT_EQ(ask(std::string("ECR;0001;") + code + ";"),
                  withChecksum(std::string("ECR;0001;") + code + ";0;"))
            << code;
        EXPECT_EQ(getSTATO(), OP_OK) << code;
        const std::string a = TICKET_A;
        EXPECT_EQ(ask("ECR;0001;GSC;" + a + ";"), withChecksum("ECR;0001;GSC;" + a + ";0;;"))
            << code;
    }
}

TEST_F(CashListener, ASilentClientNeitherDelaysAnotherNorGetsAnAnswer) {
    recorded("", STATO_INIZIALE);
    PACC::Socket::TCP silent;
    silent.connect_withTimeout(PACC::Socket::Address(port, "127.0.0.1"), 3000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask("ECR;0001;GST;;"), "ECR;0001;GST;;0;0;15");
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::duration<double>(SILENCE_LIMIT_S));
    // The silent connection is closed unanswered once the limit has passed.
    ASSERT_TRUE(silent.RecvDataReady(SILENCE_LIMIT_S * 10));
    char byte = 0;
    unsigned count = 1;
    try {
        silent.receiveMessage(&byte, &count, 1);
    } catch (const PACC::Socket::Exception&) {
        count = 0;
    }
    EXPECT_EQ(count, 0u);
}

TEST_F(CashListener, TheRoadOfARequestIsInTheLibLog) {
    recorded("", STATO_INIZIALE);
    ask("ECR;0001;GST;;");
    testsupport::exchange(port, "ECR;0;G");
    using testsupport::readDayLog;
    bool started = false, waiting = false, received = false, code = false, tooShort = false,
         rejected = false;
    for (const auto& e : readDayLog(LIB_LOG)) {
        started |= e.letter == "I" &&
                   e.body ==
                       "--------------------------------- Started Lib_Thread  v2.0.2.4  "
                       "---------------------------------";
        waiting |= e.body == "[lib_thread] [main] Attesa chiamata socket da front end di cassa";
        received |= e.body == "[lib_thread] [main] Messaggio da Cassa:ECR;0001;GST;;15";
        code |= e.body == "[lib_thread] [main] tipoOp=GST";
        tooShort |= e.letter == "E" && e.body == "DATI ERRATI";
        rejected |= e.letter == "E" && e.body == "Dati errati";
    }
    EXPECT_TRUE(started && waiting && received && code && tooShort && rejected);
}

// kelsid's listener with limits of the test's own: long, so that pieces a few milliseconds
// apart are never judged apart, or a short pause, to be waited out.
class CashListenerPieces : public ::testing::Test {
  protected:
    static constexpr double kLongS = 60.0;
    static constexpr double kShortPauseS = 0.3;
    static constexpr double kAnswerWaitS = 10.0;  // far below kLongS
    static constexpr std::chrono::milliseconds kGap{20};

    void SetUp() override {
        testsupport::resetHome();
        Utility::SetupLoggers(testsupport::home());
        setTicket("");
        setSTATO(STATO_INIZIALE);
    }
    void start(double pauseS) {
        server = std::make_unique<SckSvr>(EPHEMERAL_PORT, 4, kLongS, pauseS);
        server->run(1, 1.0);
        port = server->getSockAddress().getPortNumber();
    }
    void TearDown() override { server.reset(); }

    std::unique_ptr<SckSvr> server;
    unsigned port = 0;
};

// A request as long as a list of product codes makes it, in pieces: answered as whole.
TEST_F(CashListenerPieces, ALongRequestInPiecesIsAnsweredAsWhole) {
    start(kLongS);
    const std::string codes(4000, '8');
    const std::string gst = withChecksum("ECR;0001;GST;;" + codes + ";");
    const std::string answer = withChecksum("ECR;0001;GST;;0;0;");
    EXPECT_EQ(testsupport::exchange(port, gst, kAnswerWaitS), answer);
    for (const auto& cuts : std::vector<std::vector<std::size_t>>{
             {10}, {10, 2000}, {gst.size() - 1}, {14, 15, 4014}}) {
        EXPECT_EQ(exchangeInPieces(port, cutAt(gst, cuts), kGap, kAnswerWaitS), answer)
            << "cut before byte " << cuts.front();
    }
    EXPECT_FALSE(testsupport::dayLogHas(LIB_LOG, "Dati errati"));
}

// While one connection has sent only the head of its request, a state query on another is
// answered; the first is answered whole once the rest of its request comes.
TEST_F(CashListenerPieces, AConnectionWaitingForTheRestDelaysNoOther) {
    start(kLongS);
    const std::string gst = withChecksum("ECR;0002;GST;;");
    PACC::Socket::TCP waiting;
    waiting.connect_withTimeout(PACC::Socket::Address(port, "127.0.0.1"), 3000);
    const std::string head = gst.substr(0, 10);
    waiting.sendMessage(head.data(), static_cast<unsigned>(head.size()));

    EXPECT_EQ(testsupport::request(port, "ECR;0001;GST;;", kAnswerWaitS),
              withChecksum("ECR;0001;GST;;0;0;"));
    EXPECT_FALSE(waiting.RecvDataReady(0.001)) << "the head was judged before the rest came";

    const std::string rest = gst.substr(head.size());
    waiting.sendMessage(rest.data(), static_cast<unsigned>(rest.size()));
    ASSERT_TRUE(waiting.RecvDataReady(kAnswerWaitS));
    char answer[64] = {0};
    unsigned count = 0;
    waiting.receiveMessage(answer, &count, sizeof answer - 1);
    EXPECT_EQ(std::string(answer, count), withChecksum("ECR;0002;GST;;0;0;"));
}

TEST_F(CashListenerPieces, ARequestCutShortGetsTheBare1011AfterThePause) {
    start(kShortPauseS);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(testsupport::exchange(port, "ECR;0001;GS", kAnswerWaitS), "1011");
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              kShortPauseS);
    EXPECT_TRUE(
        testsupport::dayLogHas(LIB_LOG, "[lib_thread] [main] Messaggio da Cassa:ECR;0001;GS"));
    EXPECT_TRUE(testsupport::dayLogHas(LIB_LOG, "Dati errati"));
}

// A request whose checksum closes fewer fields than its code needs is not whole: it waits for
// the rest, and when none comes it is judged cut, the bare "1011", with nothing handed over.
TEST_F(CashListenerPieces, ARequestShortOfItsCodesFieldsGetsTheBare1011AfterThePause) {
    start(kShortPauseS);
    for (const std::string& request :
         {std::string("ECR;;CEL;1234567890;ADD;EUR;00001250;;"), std::string("ECR;0001;PGM;"),
          std::string("ECR;0001;PGMP;1234567890;R1;EUR;1250;")}) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(testsupport::request(port, request, kAnswerWaitS), "1011") << request;
        EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                  kShortPauseS)
            << request;
        EXPECT_EQ(getSTATO(), STATO_INIZIALE) << request;
        EXPECT_FALSE(gPinpadHandOff.isPending()) << request;
    }
    // A whole request is served at once.
    EXPECT_EQ(testsupport::request(port, "ECR;0001;GST;;", kAnswerWaitS),
              withChecksum("ECR;0001;GST;;0;0;"));
}

TEST_F(CashListenerPieces, AnOverflowingRequestGetsTheBare1011AtOnceAndTheListenerGoesOn) {
    start(kLongS);
    const std::string overflowing =
        withChecksum("ECR;0001;GST;;" + std::string(MSG_IN_SIZE, '8') + ";");
    EXPECT_EQ(exchangeInPieces(port, cutAt(overflowing, {4000}), kGap, kAnswerWaitS), "1011");
    EXPECT_EQ(testsupport::request(port, "ECR;0001;GST;;", kAnswerWaitS),
              withChecksum("ECR;0001;GST;;0;0;"));
}

}  // namespace
