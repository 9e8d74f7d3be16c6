// kelsid's PIN pad worker in process: the cash-register listener hands each operation over, the
// worker runs it against the PIN pad emulator over TCP and reports to the SSA host simulator.
// Payments approved and refused, the confirmation's closing frame, three sends of a frame, the
// voucher handshake, totals and closings by bank, answers the parser refuses or the check
// rejects, and an exception inside an operation; each request answered "0" runs exactly once.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/BoundedCopy.h"
#include "config/IniDidazizo.h"
#include "config/Ranghi.h"
#include "db/PendingTables.h"
#include "hostlink/SsaServer.h"
#include "hostlink/ssa_pending_rows.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/front/CashListener.h"
#include "kelsid/front/PinpadHandOff.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/ReceiptText.h"
#include "kelsid/setup/TerminalOperations.h"
#include "kelsid/setup/TerminalOutcome.h"
#include "kelsid/worker/NotificationSender.h"
#include "kelsid/worker/PinpadWorker.h"
#include "sim/pinpad_emulator.h"
#include "sim/ssa_host_sim.h"
#include "support/bounded_thread.h"
#include "support/cash_register.h"
#include "support/elapsed.h"
#include "support/kelsid_store_reads.h"
#include "support/pending_bmp_rows.h"
#include "support/pinpad_driver_setup.h"
#include "support/test_home.h"

using testsupport::withChecksum;

using kelsidstore::datiAgg;
using kelsidstore::errorCode;
using kelsidstore::receipt;

namespace {

using pinpadsim::Pieces;
using pinpadsim::PinpadEmulator;
using pinpadsim::Step;
using pinpadsim::Unit;
namespace ingenico = pinpadsim::ingenico;

constexpr unsigned EPHEMERAL_PORT = 0;
constexpr double SILENCE_LIMIT_S = 2.0;
constexpr char TICKET[] = "1234567890";
constexpr char TERMID[] = "12345678";
constexpr char CARD[] = "4000123412341234";
constexpr int SHORT_TMO_S = 2;
constexpr int kScriptMs = 15000;
constexpr double kFinalStateSeconds = 20.0;
// A runner thread's operations end within this, or the test fails naming them.
constexpr double kRunnerSeconds = 25.0;
constexpr char kPaymentThenConfirmation[] =
    "The worker's run of the payment and then of its confirmation";
constexpr int CLOSED_PORT = 1;  // nothing listens there
constexpr char HANDSHAKE[] = "\x02HANDSHAKE\x03";
constexpr char STORED_MARK[] = "STORED-ROW";
constexpr int FIRST_LOOK_MS = 300;
constexpr int kRetrySeconds = 1;  // the sender's pause between runs while rows stay

std::string iniText(unsigned padPort, unsigned ssaPort, int notifications, const char* pos) {
    const std::string pad = std::to_string(padPort);
    return "SERIALE=COM1\nDEBUG=N\nPOS=" + std::string(pos) +
           "\nIPSSASERVER=127.0.0.1\nPORTASSASERVER=" + std::to_string(ssaPort) +
           "\nSSA_NOTIFICATIONS=" + std::to_string(notifications) +
           "\nTIPO_SCAMBIO_IMPORTO=ETHERNET\nIP_POS=127.0.0.1\nPORT_POS=" + pad +
           "\nPORT_POS_BPE=" + pad +
           "\nTMO_IMPORTO=5\nTMO_PAGAMENTO=5\nTMO_STORNO=5\nTMO_TOTALI=5\nTMO_CHIUSURA=5\n"
           "TMO_BPE=5\nGRASSETTO=1\nNORMALE=0\nCONFERMA_IMPORTO=0\nSTAMPA_TR_KO_CASSA=1\n"
           "ABIL_CHIUS_SCON=1\nABIL_SCON_DETT=0\nTMO_ATT_CHIUS_SCON=10\nSTAMPANTE_BACKUP=0\n";
}

// The receipt bytes as the cash register reads them.
std::string converted(const std::string& receiptBytes) {
    char text[SCONTRINO_SIZE] = {0};
    ReceiptText::EstraiScontrino(receiptBytes.data(), receiptBytes.size(), TerminalType::INGENICO,
                                 grassetto, normale, text, sizeof text);
    return text;
}

// STX, body, ETX and LRC with the body's one character at index replaced.
std::string withCode(const std::string& body, std::size_t index, char code) {
    std::string changed = body;
    changed[index] = code;
    return changed;
}

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The terminal's side of an approved or refused payment from the 'P' frame to the outcome;
// firstReply stands in for the ACK of the 'P' frame; closing: the ACK or NAK the outcome gets.
std::vector<Step> paymentScript(const ingenico::Payment& outcome, const Step& firstReply,
                                const Step& closing) {
    return {Step::expectFrame(),
            firstReply,
            Step::sendFrame(ingenico::amountRequest()),
            Step::expectAck(),
            Step::expectFrame(),
            Step::sendAck(),
            Step::sendFrame(ingenico::payment(outcome)),
            closing};
}

// A worker whose first operations fail with an exception.
class FailingWorker : public PinpadWorker {
  public:
    FailingWorker(NotificationSender& sender, int failures)
        : PinpadWorker(sender), failuresLeft(failures) {}

  protected:
    EndRule::Outcome runOperation(int op) override {
        if (failuresLeft > 0) {
            --failuresLeft;
            throw std::runtime_error("guasto di prova");
        }
        return PinpadWorker::runOperation(op);
    }

  private:
    int failuresLeft;
};

class PinpadWorkerRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        testsupport::resetHome();
        Utility::SetupLoggers(testsupport::home());
        Ini::Didazizo::setKnownTipoPos(Ini::Didazizo::kTipoPosAll);
        server.reset(new SckSvr(EPHEMERAL_PORT, 4, SILENCE_LIMIT_S));
        port = server->getSockAddress().getPortNumber();
        server->run(1, 1.0);
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override { configure(1); }

    void TearDown() override {
        // Nothing may be left handed over for the next test.
        EXPECT_FALSE(gPinpadHandOff.isPending());
        if (gPinpadHandOff.isPending()) gPinpadHandOff.release();
    }

    // A payment INI pointing at a new emulator and SSA simulator, read by both readers; a new
    // worker on it (its driver takes the SSA link of the INI).
    void configure(int notifications, int failures = 0, const char* pos = "INGENICO") {
        worker.reset();
        sender.reset();
        pad.reset(new PinpadEmulator(pinpadsim::listenTcp()));
        ssa.reset(new sim::SsaHostSim());
        std::remove(testsupport::homeFile("Pel_Didazizo.db").c_str());
        const std::string ini = iniText(pad->port(), ssa->port(), notifications, pos);
        testsupport::writeFile(testsupport::homeFile("EMV_didazizo.ini"), ini);
        ASSERT_TRUE(Ini::Didazizo::leggiIni(testsupport::homeFile("EMV_didazizo.ini")));
        KelsidIni::reset();
        ASSERT_EQ(KelsidIni::leggiIni(), 1);
        testsupport::writeFile(testsupport::homeFile("_termid.txt"), TERMID);
        testsupport::writeFile(testsupport::homeFile("_importo.txt"), "1250");
        Pos::Ranghi::caricaFile(testsupport::homeFile("no-ranges.ini").c_str(), false);
        // The sender takes the SSA link of the INI too; it runs on its own thread, as in kelsid.
        sender.reset(new NotificationSender());
        sender->run();
        worker.reset(failures > 0 ? new FailingWorker(*sender, failures)
                                  : new PinpadWorker(*sender));
        recorded(STATO_INIZIALE);
    }

    // A finished operation with the running ticket; the state is written last.
    static void recorded(int state) {
        setTicket(TICKET);
        setNumErr("000");
        setSTATO(state);
    }

    static std::string ask(const std::string& body) { return testsupport::request(port, body); }

    // The request is answered "0" and handed over; the worker runs it to its end.
    void run(const std::string& request, const std::string& answer) {
        EXPECT_EQ(ask(request), withChecksum(answer));
        ASSERT_TRUE(gPinpadHandOff.isPending());  // whatever the answer, a hand-off runs
        worker->runOne();
        EXPECT_FALSE(gPinpadHandOff.isPending());
        EXPECT_TRUE(getCloseComm());
        EXPECT_EQ(outFrameLength(), 0u);
        EXPECT_EQ(len_RS232_InBuff, 0);
    }
    void runPayment() { run(payment(), "ECR;0001;PGM;" + std::string(TICKET) + ";0;"); }
    static std::string payment() { return "ECR;0001;PGM;" + std::string(TICKET) + ";R1;EUR;1250;"; }
    void runReversal() {
        recorded(ATT_CONF);
        run("ECR;0001;STN;" + std::string(TICKET) + ";R1;",
            "ECR;0001;STN;" + std::string(TICKET) + ";0;");
    }
    void runConfirmation() {
        recorded(ATT_CONF);
        run("ECR;0001;CON;" + std::string(TICKET) + ";",
            "ECR;0001;CON;" + std::string(TICKET) + ";0;");
    }

    void expectScriptDone() {
        ASSERT_TRUE(pad->waitDone(kScriptMs));
        EXPECT_EQ(pad->failures(), std::vector<std::string>{});
    }
    void expectFinal(int state, const std::string& code, const std::string& what = "") {
        EXPECT_EQ(getSTATO(), state) << what;
        EXPECT_EQ(errorCode(), code) << what;
    }

    std::vector<Unit> frames() const {
        std::vector<Unit> out;
        for (const Unit& u : pad->units())
            if (u.kind == Unit::Kind::Frame) out.push_back(u);
        return out;
    }
    int unitsOf(Unit::Kind kind) const {
        int n = 0;
        for (const Unit& u : pad->units()) n += u.kind == kind ? 1 : 0;
        return n;
    }
    // One notification row stored for a later resend.
    void storeNotification() {
        std::string row =
            "PEL-!-ZQLV.LIBR2;X000000000002024;&&&;00000;" + std::string(STORED_MARK) + ";";
        ASSERT_NE(worker->driver().getSsaLink(), nullptr);
        ASSERT_EQ(worker->driver().getSsaLink()->SaveFailMsgToDB(&row[0]), 1);
    }
    bool ssaGot(const std::string& part) const {
        for (const sim::SsaReceived& r : ssa->received())
            if (r.clear.find(part) != std::string::npos) return true;
        return false;
    }

    // The cash register's polls until the state is no longer 103; the states it saw.
    static std::vector<int> pollToFinal() {
        std::vector<int> seen;
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(kFinalStateSeconds);
        while (std::chrono::steady_clock::now() < until) {
            const int state = getSTATO();
            if (seen.empty() || seen.back() != state) seen.push_back(state);
            if (state != TRAN_IN_CORSO) break;
            usleep(20000);
        }
        return seen;
    }

    // Until done holds (false once kFinalStateSeconds have passed).
    static bool waitFor(const std::function<bool()>& done) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(kFinalStateSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            usleep(20000);
        }
        return true;
    }
    // Until the SSA host has served n connections and the sender has left no stored row.
    bool waitDelivered(int n) const {
        return ssa->waitServed(n, kScriptMs) &&
               waitFor([] { return ssatest::pendingRows().empty(); });
    }

    static std::unique_ptr<SckSvr> server;
    static unsigned port;
    std::unique_ptr<PinpadEmulator> pad;
    std::unique_ptr<sim::SsaHostSim> ssa;
    std::unique_ptr<NotificationSender> sender;  // outlives the worker
    std::unique_ptr<PinpadWorker> worker;
};

std::unique_ptr<SckSvr> PinpadWorkerRun::server;
unsigned PinpadWorkerRun::port = 0;

TEST_F(PinpadWorkerRun, APaymentAndItsConfirmationRunOnceEachFromHandOffToFinalState) {
    testsupport::PinpadLogCapture log;
    configure(1);
    ssa->push(sim::SsaStep::answer("OK", "RANGHI_CODE", "07"));
    ingenico::Payment approved;
    approved.receipt = pinpadsim::receiptOf(pinpadsim::Family::Ingenico,
                                            {"PAGAMENTO", "CARTA ****1234", "IMPORTO EUR 12,50"});
    // The terminal's pauses let the first look at the state find 103.
    std::vector<Step> script = paymentScript(approved, Step::sendAck(), Step::expectAck());
    script.insert(script.begin() + 1, Step::pause(FIRST_LOOK_MS));
    pad->play(script);
    pad->play({Step::expectFrame(), Step::pause(FIRST_LOOK_MS), Step::sendAck()});  // closing frame
    // The worker runs as kelsid runs it: one operation after the other on its own thread.
    testsupport::BoundedThread runner(kRunnerSeconds, kPaymentThenConfirmation, [this] {
        worker->runOne();
        worker->runOne();
    });

    const std::string t = TICKET;
    EXPECT_EQ(ask("ECR;0001;PGMP;" + t + ";R1;EUR;1250;TRX-42;"),
              withChecksum("ECR;0001;PGM;" + t + ";0;"));
    EXPECT_EQ(pollToFinal(), (std::vector<int>{TRAN_IN_CORSO, ATT_CONF}));
    // The confirmation right at 105 is accepted, as a cash register sends it.
    EXPECT_EQ(ask("ECR;0001;CON;" + t + ";"), withChecksum("ECR;0001;CON;" + t + ";0;"));
    EXPECT_EQ(pollToFinal(), (std::vector<int>{TRAN_IN_CORSO, CONFERMATO}));
    runner.join();
    expectScriptDone();
    // The sender delivers the notification; the host's company code replaces the ranges' one.
    ASSERT_TRUE(waitDelivered(1));
    EXPECT_TRUE(waitFor([] { return datiAgg() == std::string("07|") + CARD; })) << datiAgg();

    EXPECT_EQ(errorCode(), "000");
    EXPECT_EQ(ask("ECR;0001;GSC;" + t + ";"),
              withChecksum("ECR;0001;GSC;" + t + ";0;" + converted(approved.receipt) + ";"));
    EXPECT_EQ(datiAgg(), std::string("07|") + CARD);
    // One notification, with the request's transaction data and the card.
    ASSERT_EQ(ssa->received().size(), 1u);
    EXPECT_NE(ssa->received()[0].clear.find(";TRX-42;"), std::string::npos);
    EXPECT_NE(ssa->received()[0].clear.find(CARD), std::string::npos);
    // 'P' frame, amount answer, closing frame: each sent once; two answers acknowledged.
    const std::vector<Unit> sent = frames();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].body, "123456780P000002000");
    EXPECT_EQ(sent[2].body.substr(9, 1), "Z");
    EXPECT_EQ(unitsOf(Unit::Kind::Ack), 2);
    EXPECT_EQ(unitsOf(Unit::Kind::Nak), 0);
    EXPECT_EQ(log.lines().count('W', CARD) + log.lines().count('E', CARD), 0);
    for (const auto& line : log.lines().lines())
        if (line.text.find("[PinpadThread]") != std::string::npos) {
            EXPECT_EQ(line.text.find(CARD), std::string::npos) << line.text;
        }
}

// A silent SSA host holds nothing back: the cash register reads 105, its confirmation at once
// is taken and the closing frame reaches the terminal while the host still keeps silent; the
// record stays stored and goes at the sender's next try once the host answers again, delivered
// once.
TEST_F(PinpadWorkerRun, ASilentSsaHostHoldsBackNeitherTheOutcomeNorTheConfirmation) {
    configure(1);
    sender->setRetrySeconds(kRetrySeconds);
    ssa->push(sim::SsaStep::silence());
    ingenico::Payment approved;
    approved.receipt = pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"PAGAMENTO"});
    pad->play(paymentScript(approved, Step::sendAck(), Step::expectAck()));
    pad->play({Step::expectFrame(), Step::sendAck()});  // the closing frame
    testsupport::BoundedThread runner(kRunnerSeconds, kPaymentThenConfirmation, [this] {
        worker->runOne();
        worker->runOne();
    });
    const std::string t = TICKET;
    EXPECT_EQ(ask(payment()), withChecksum("ECR;0001;PGM;" + t + ";0;"));
    EXPECT_EQ(pollToFinal().back(), ATT_CONF);
    EXPECT_EQ(ask("ECR;0001;CON;" + t + ";"), withChecksum("ECR;0001;CON;" + t + ";0;"));
    EXPECT_EQ(pollToFinal().back(), CONFERMATO);
    runner.join();
    expectScriptDone();
    EXPECT_EQ(receipt(), converted(approved.receipt));

    // The host has the record and keeps silent: it stays stored.
    ASSERT_TRUE(ssa->waitReceived(1, kScriptMs));
    EXPECT_EQ(ssatest::pendingRows().size(), 1u);
    // The host answers again: the sender's next try sends the row once more and it leaves the
    // store.
    ssa->push(sim::SsaStep::answer("OK"));
    ssa->releaseHeld();
    ASSERT_TRUE(waitDelivered(2));
    const std::vector<sim::SsaReceived> got = ssa->received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].clear, got[0].clear);
    expectFinal(CONFERMATO, "000");
}

// RIA, RCH and GAB write the record from the listener: refused while the payment runs and
// while the worker still finishes it, and they change nothing. Here another connection writes
// the database where the worker stores the notification: the cash register reads 103 until the
// record is stored, and when it reads 105 the record is in the table. The confirmation then
// runs.
TEST_F(PinpadWorkerRun, ARealignmentIsRefusedWhileThePaymentRunsOrStoresItsRecordBefore105) {
    configure(1);
    ssa->refuse();  // the stored row stays for the test to see
    worker->driver().getSsaLink()->setStoreBusyTimeout(kScriptMs * 4);
    ingenico::Payment approved;
    approved.receipt = pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"PAGAMENTO"});
    std::vector<Step> script = paymentScript(approved, Step::sendAck(), Step::expectAck());
    script.insert(script.begin() + 1, Step::pause(FIRST_LOOK_MS));
    pad->play(script);
    pad->play({Step::expectFrame(), Step::sendAck()});  // the closing frame
    // Another connection writes the database: the worker's store waits for it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(PendingTables::dbPath().c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, testsupport::kDbBusyMs);  // the sender's start-up run may read it
    ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    testsupport::BoundedThread runner(kRunnerSeconds, kPaymentThenConfirmation, [this] {
        worker->runOne();
        worker->runOne();
    });
    const std::string t = TICKET;
    auto refusedRealignments = [](const std::string& when) {
        for (const char* code : {"RIA", "RCH", "GAB"})
            EXPECT_EQ(ask("ECR;0001;" + std::string(code) + ";"),
                      withChecksum("ECR;0001;" + std::string(code) + ";1008;"))
                << code << " " << when;
    };
    EXPECT_EQ(ask(payment()), withChecksum("ECR;0001;PGM;" + t + ";0;"));
    refusedRealignments("while the payment runs");
    // The terminal's answer is acknowledged: the worker is left with the store of its record.
    ASSERT_TRUE(pad->waitUnits(4, kScriptMs));
    usleep(FIRST_LOOK_MS * 1000);
    EXPECT_TRUE(gPinpadHandOff.isPending());
    refusedRealignments("while the worker stores the record");
    expectFinal(TRAN_IN_CORSO, "000", "while the record waits for the database");

    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(pollToFinal().back(), ATT_CONF);
    EXPECT_EQ(ssatest::pendingRows().size(), 1u);
    EXPECT_EQ(receipt(), converted(approved.receipt));
    EXPECT_EQ(ask("ECR;0001;CON;" + t + ";"), withChecksum("ECR;0001;CON;" + t + ";0;"));
    runner.join();
    expectScriptDone();
    expectFinal(CONFERMATO, "000");
    ssa->listenAgain();
    sender->wake();
    EXPECT_TRUE(waitDelivered(1));
}

// The additional data at 105 holds the card ranges' code (or what the parser left); the host's
// code, when its answer brings one, replaces it afterwards.
TEST_F(PinpadWorkerRun, TheCompanyCodeComesFromTheCardRangesThenFromTheHost) {
    const std::string card19 = std::string(19 - std::string(CARD).size(), '0') + CARD;
    auto held = [](const sim::SsaStep& step) {
        sim::SsaStep s = step;
        s.held = true;
        return s;
    };
    const struct {
        const char* name;
        std::function<void(sim::SsaHostSim&)> host;
        const char* ranges;  // Ranghi.ini
        char cardType;
        std::string atOutcome;  // the additional data when 105 appears
        std::string last;       // once the host has answered
        int notified;           // records the SSA host took
    } rows[] = {
        {"host code",
         [&](sim::SsaHostSim& s) { s.push(held(sim::SsaStep::answer("OK", "RANGHI_CODE", "11"))); },
         "03:4000:\n", '4', std::string("03|") + CARD, std::string("11|") + CARD, 1},
        {"host code, card unknown to the ranges",
         [&](sim::SsaHostSim& s) { s.push(held(sim::SsaStep::answer("OK", "RANGHI_CODE", "11"))); },
         "03:5:\n", '4', "1|" + card19, std::string("11|") + CARD, 1},
        {"ranges by card", [&](sim::SsaHostSim& s) { s.push(held(sim::SsaStep::answer("OK"))); },
         "03:4000:\n", '4', std::string("03|") + CARD, std::string("03|") + CARD, 1},
        {"ranges by PB", [&](sim::SsaHostSim& s) { s.push(held(sim::SsaStep::answer("OK"))); },
         "09:PB:\n03:4000:\n", '2', std::string("09|") + CARD, std::string("09|") + CARD, 1},
        {"host down, no range", [](sim::SsaHostSim& s) { s.refuse(); }, "03:5:\n", '4',
         "1|" + card19, "1|" + card19, 0},
    };
    for (const auto& r : rows) {
        configure(1);
        r.host(*ssa);
        testsupport::writeFile(testsupport::homeFile("Ranghi.ini"), r.ranges);
        ASSERT_EQ(Pos::Ranghi::caricaFile(testsupport::homeFile("Ranghi.ini").c_str(), false), 1);
        ingenico::Payment approved;
        approved.cardType = r.cardType;
        pad->play(paymentScript(approved, Step::sendAck(), Step::expectAck()));
        runPayment();
        expectScriptDone();
        expectFinal(ATT_CONF, "000", r.name);
        EXPECT_EQ(datiAgg(), r.atOutcome) << r.name;
        if (r.notified > 0) {
            EXPECT_TRUE(ssa->waitHolding(kScriptMs)) << r.name;
            ssa->release();
            EXPECT_TRUE(waitDelivered(r.notified)) << r.name;
        }
        EXPECT_TRUE(waitFor([&r] { return datiAgg() == r.last; })) << r.name << ": " << datiAgg();
        EXPECT_EQ(static_cast<int>(ssa->received().size()), r.notified) << r.name;
    }
}

// The host's code for a payment that is no longer the recorded operation is dropped with a
// line: the next payment's record, emptied when that payment took it over, stays empty.
TEST_F(PinpadWorkerRun, AHostCodeThatComesAfterTheNextPaymentStartedChangesNothing) {
    testsupport::PinpadLogCapture log;
    configure(1);
    sim::SsaStep late = sim::SsaStep::answer("OK", "RANGHI_CODE", "11");
    late.held = true;
    ssa->push(late);
    testsupport::writeFile(testsupport::homeFile("Ranghi.ini"), "03:4000:\n");
    ASSERT_EQ(Pos::Ranghi::caricaFile(testsupport::homeFile("Ranghi.ini").c_str(), false), 1);
    ingenico::Payment approved;
    pad->play(paymentScript(approved, Step::sendAck(), Step::expectAck()));
    runPayment();
    expectScriptDone();
    EXPECT_EQ(datiAgg(), std::string("03|") + CARD);
    ASSERT_TRUE(ssa->waitHolding(kScriptMs));

    // The next payment is accepted (its record is its own from now on); then the code comes.
    const std::string next = "ECR;0001;PGM;2222222222;R1;EUR;700;";
    EXPECT_EQ(ask(next), withChecksum("ECR;0001;PGM;2222222222;0;"));
    ssa->release();
    ASSERT_TRUE(waitDelivered(1));
    EXPECT_TRUE(waitFor([&log] {
        return log.lines().count('W', "dell'host SSA per il ticket 1234567890 non applicato") == 1;
    }));
    EXPECT_EQ(datiAgg(), "");  // emptied when the next payment took the record over
    EXPECT_EQ(getSTATO(), TRAN_IN_CORSO);
    // The next payment is not run here.
    gPinpadHandOff.release();
}

TEST_F(PinpadWorkerRun, ARefusedPaymentGetsNakOrAckAsThePrintSettingSaysAndEndsIn104) {
    const struct {
        const char* print;  // STAMPA_TR_KO_CASSA
        Step closing;
    } rows[] = {{"0", Step::expectNak()}, {"1", Step::expectAck()}};
    for (const auto& r : rows) {
        configure(1);
        copyText(STAMPA_TR_KO_CASSA, sizeof STAMPA_TR_KO_CASSA, r.print);
        ingenico::Payment refused;
        refused.outcome = pinpadsim::kRefused;
        refused.receipt = pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"NON ESEGUITA"});
        pad->play(paymentScript(refused, Step::sendAck(), r.closing));
        runPayment();
        expectScriptDone();
        expectFinal(TRN_KO, "011", r.print);
        EXPECT_EQ(receipt(), converted(refused.receipt)) << r.print;
        EXPECT_EQ(ssa->received().size(), 0u) << r.print;  // a refusal is not notified
    }
}

TEST_F(PinpadWorkerRun, InAPaymentAnyThreeBytesButNakStandForTheAck) {
    pad->play(paymentScript(ingenico::Payment(), Step::sendBytes("XYZ"), Step::expectAck()));
    runPayment();
    expectScriptDone();
    expectFinal(ATT_CONF, "000");
    EXPECT_EQ(frames().size(), 2u);  // the 'P' frame went out once
}

TEST_F(PinpadWorkerRun, AFrameGoesOutThreeTimesAtMostThenTheOperationEnds) {
    const struct {
        const char* name;
        std::string request;
        std::string answer;
        Step reply;
        int state;
        const char* code;
    } rows[] = {
        {"totals, three NAKs", "ECR;0001;RTT;", "ECR;0001;RTT;0;", Step::sendNak(), OP_KO, "011"},
        {"reversal, three wrong replies", "ECR;0001;STN;" + std::string(TICKET) + ";R1;",
         "ECR;0001;STN;" + std::string(TICKET) + ";0;", Step::sendBytes("ABC"), OP_KO, "009"},
        {"payment, three NAKs", payment(), "ECR;0001;PGM;" + std::string(TICKET) + ";0;",
         Step::sendNak(), OP_KO, "011"},
    };
    for (const auto& r : rows) {
        configure(1);
        recorded(ATT_CONF);
        for (int i = 0; i < 3; ++i) pad->play({Step::expectFrame(), r.reply});
        run(r.request, r.answer);
        expectScriptDone();
        expectFinal(r.state, r.code, r.name);
        const std::vector<Unit> sent = frames();
        ASSERT_EQ(sent.size(), 3u) << r.name;
        EXPECT_EQ(sent[1].bytes, sent[0].bytes) << r.name;
        EXPECT_EQ(sent[2].bytes, sent[0].bytes) << r.name;
    }
}

TEST_F(PinpadWorkerRun, AConfirmationEndsOnTheTerminalsAckAndNeverStaysAt103) {
    // The terminal acknowledges the closing frame.
    pad->play({Step::expectFrame(), Step::sendAck()});
    runConfirmation();
    expectScriptDone();
    expectFinal(CONFERMATO, "000", "acknowledged");

    // The terminal cannot be reached: the frame never goes out.
    configure(1);
    PORT_POS = CLOSED_PORT;
    runConfirmation();
    expectFinal(OP_KO, "009", "unreachable");

    // The terminal stays silent: three sends about 3 s apart, then 110.
    configure(1);
    for (int i = 0; i < 3; ++i) pad->play(Step::expectFrame(10000));
    const auto start = std::chrono::steady_clock::now();
    runConfirmation();
    expectScriptDone();
    expectFinal(OP_KO, "009", "silent");
    const std::vector<Unit> sent = frames();
    ASSERT_EQ(sent.size(), 3u);
    for (int i = 1; i < 3; ++i) {
        const double gap = std::chrono::duration<double>(sent[i].at - sent[i - 1].at).count();
        EXPECT_GE(gap, 2.9) << i;
        EXPECT_LE(gap, 5.5) << i;  // the 3 s wait, not a second one: room for a loaded machine
    }
    EXPECT_LE(testsupport::secondsSince(start), 15.0);
}

TEST_F(PinpadWorkerRun, AVoucherSendsTheHandshakeOnceRightAfterItsFirstAck) {
    for (int version : {1, 0}) {
        configure(1);
        BPE_PROTOCOL_V2 = version;
        pad->play({Step::expectFrame(), Step::sendAck(), Step::pause(300),
                   Step::sendFrame(ingenico::voucher())});
        run("ECR;0001;BPE;" + std::string(TICKET) + ";ADD;;1250;",
            "ECR;;BPE;" + std::string(TICKET) + ";0;");
        expectScriptDone();
        expectFinal(CONFERMATO, "000", std::to_string(version));
        const std::string first = pad->units().at(0).bytes;
        const std::string expected =
            first + (version == 1 ? std::string(HANDSHAKE) : "") + pinpadsim::ack();
        EXPECT_TRUE(pad->waitReceived(expected.size(), 2000)) << version;
        const std::string bytes = pad->received();
        EXPECT_EQ(bytes, expected) << version;
        EXPECT_EQ(countOf(bytes, HANDSHAKE), version) << version;
    }
    BPE_PROTOCOL_V2 = 0;
}

TEST_F(PinpadWorkerRun, TotalsAndClosingsEndByTheirBanks) {
    auto part = [](char code, const char* outcome, bool more) {
        ingenico::Totals t;
        t.code = code;
        t.outcome = outcome;
        t.euros = 123;
        t.cents = 45;
        t.more = more;
        return t;
    };
    const struct {
        const char* name;
        std::string request;
        std::string answer;
        int notifications;
        std::vector<ingenico::Totals> parts;
        int state;
        const char* code;
        bool resent;        // the stored notification went again
        unsigned notified;  // records the SSA host got, the resent one included
    } rows[] = {
        {"closing, one bank refuses, another closes",
         "ECR;0001;CHI;",
         "ECR;0001;CHI;0;",
         1,
         {part('C', "01", true), part('C', "00", false)},
         OP_OK,
         "000",
         true,
         2},
        {"closing squares",
         "ECR;0001;CHI;",
         "ECR;0001;CHI;0;",
         1,
         {part('C', "00", true), part('C', "00", false)},
         OP_OK,
         "000",
         true,
         3},
        {"closing squares, notifications off",
         "ECR;0001;CHI;",
         "ECR;0001;CHI;0;",
         0,
         {part('C', "00", false)},
         OP_OK,
         "000",
         false,
         0},
        {"totals, the last bank refuses",
         "ECR;0001;RTT;",
         "ECR;0001;RTT;0;",
         0,
         {part('T', "00", true), part('T', "01", false)},
         OP_KO,
         "011",
         false,
         1},
        {"totals, an earlier bank refused",
         "ECR;0001;RTT;",
         "ECR;0001;RTT;0;",
         0,
         {part('T', "01", true), part('T', "00", false)},
         OP_KO,
         "000",
         false,
         1},
    };
    for (const auto& r : rows) {
        configure(r.notifications);
        if (r.notifications == 1) storeNotification();
        std::vector<Step> script = {Step::expectFrame(), Step::sendAck()};
        for (const auto& p : r.parts) {
            script.push_back(Step::sendFrame(ingenico::totals(p)));
            script.push_back(Step::expectAck());
        }
        pad->play(script);
        run(r.request, r.answer);
        expectScriptDone();
        expectFinal(r.state, r.code, r.name);
        EXPECT_TRUE(waitDelivered(static_cast<int>(r.notified))) << r.name;
        EXPECT_EQ(ssaGot(STORED_MARK), r.resent) << r.name;
        EXPECT_EQ(ssa->received().size(), r.notified) << r.name;
        EXPECT_FALSE(EsitoChiusuraBankFlag) << r.name;
        EXPECT_TRUE(esitoQuadratura) << r.name;
    }
}

// A closing with notifications on wakes the sender: the stored notifications go first (in the
// order they were stored), then the stored BMP records between their two reports; the host's
// refusal keeps a record for the next closing. With notifications off nothing is sent and the
// records stay.
TEST_F(PinpadWorkerRun, AClosingResendsTheNotificationsThenUploadsTheBmpRecords) {
    std::vector<std::string> stored;
    for (const char* body : {"REC1", "REC2", "REC3"}) {
        pinpadsim::verifone::Record record;
        record.fields = {TERMID, body};
        stored.push_back(pinpadsim::verifone::bmpRecord(record));
    }
    ingenico::Totals closing;
    closing.code = 'C';
    for (int notifications : {1, 0}) {
        configure(notifications, 0, "VERIFONE_VX");
        // The stored notification, the closing's, then the upload. The script comes first: the
        // sender may take the stored row as soon as it is there.
        for (const char* outcome : {"OK", "OK", "OK", "OK", "KO", "OK", "OK"})
            ssa->push(sim::SsaStep::answer(outcome));
        if (notifications == 1) storeNotification();
        testsupport::insertBmpRows(stored);
        pad->play({Step::expectFrame(), Step::sendAck(), Step::sendFrame(ingenico::totals(closing)),
                   Step::expectAck()});
        run("ECR;0001;CHI;", "ECR;0001;CHI;0;");
        expectScriptDone();
        expectFinal(OP_OK, "000", std::to_string(notifications));
        if (notifications == 1) {
            EXPECT_TRUE(ssa->waitServed(7, kScriptMs));
        }
        const std::vector<sim::SsaReceived> got = ssa->received();
        if (notifications == 0) {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(testsupport::bmpTexts(), stored);
            continue;
        }
        ASSERT_EQ(got.size(), 7u);
        EXPECT_NE(got[0].clear.find(STORED_MARK), std::string::npos);
        EXPECT_EQ(got[2].type, "UPL");
        EXPECT_NE(got[2].clear.find(";NUR;3;" + std::string(TERMID) + ";"), std::string::npos);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(got[3 + i].raw, stored[i]) << i;
        EXPECT_EQ(got[6].type, "UPL");
        EXPECT_NE(got[6].clear.find(";UPN;2;" + std::string(TERMID) + ";"), std::string::npos);
        for (const sim::SsaReceived& r : got) EXPECT_TRUE(r.checkOk) << r.raw;
        EXPECT_EQ(testsupport::bmpTexts(), std::vector<std::string>{stored[1]});
    }
}

// A closing of three acquirers with a silent SSA host: each part is acknowledged at once (its
// record is stored for the sender), the cash register reads 109, and every part's record goes
// to the host once it answers again.
TEST_F(PinpadWorkerRun, EachPartOfAClosingIsAcknowledgedWithoutWaitingForTheSsaHost) {
    configure(1);
    sender->setRetrySeconds(kRetrySeconds);
    ssa->push(sim::SsaStep::silence());
    std::vector<Step> script = {Step::expectFrame(), Step::sendAck()};
    const int parts = 3;
    for (int i = 0; i < parts; ++i) {
        ingenico::Totals part;
        part.code = 'C';
        part.euros = 100 + i;
        part.more = i + 1 < parts;
        script.push_back(Step::sendFrame(ingenico::totals(part)));
        script.push_back(Step::expectAck());
    }
    pad->play(script);
    run("ECR;0001;CHI;", "ECR;0001;CHI;0;");
    expectScriptDone();
    expectFinal(OP_OK, "000");
    // From each part sent to its acknowledgement.
    const std::vector<pinpadsim::Reply> replies = pad->replies();
    std::vector<Unit> acks;
    for (const Unit& u : pad->units())
        if (u.kind == Unit::Kind::Ack) acks.push_back(u);
    ASSERT_EQ(acks.size(), static_cast<std::size_t>(parts));
    ASSERT_EQ(replies.size(), static_cast<std::size_t>(parts + 1));
    for (int i = 0; i < parts; ++i) {
        const double seconds =
            std::chrono::duration<double>(acks[i].at - replies[i + 1].sentAt).count();
        std::printf("closing part %d acknowledged after %.3f s\n", i + 1, seconds);
        EXPECT_LT(seconds, 5.0) << i;  // the silent host would hold it for 20 s
    }
    // Every part's record is stored; the host silent on the first.
    ASSERT_TRUE(ssa->waitReceived(1, kScriptMs));
    EXPECT_EQ(ssatest::pendingRows().size(), static_cast<std::size_t>(parts));
    // The rows after the silent one go in the same run, the silent one at the sender's next try.
    ssa->releaseHeld();
    ASSERT_TRUE(waitDelivered(1 + parts));
    EXPECT_EQ(ssa->received().size(), static_cast<std::size_t>(1 + parts));
}

TEST_F(PinpadWorkerRun, VouchersAndReprintsReachTheTerminalOnTheirOwnPorts) {
    const std::string receiptBytes =
        pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"RISTAMPA", "SCONTRINO"});
    const struct {
        const char* name;
        std::string request;
        std::string answer;
        int* port;  // the port setting that must lead to the terminal
        std::vector<Step> script;
        int state;
        const char* code;
        std::string receipt;
    } rows[] = {
        {"voucher",
         "ECR;0001;BPE;" + std::string(TICKET) + ";ADD;;1250;",
         "ECR;;BPE;" + std::string(TICKET) + ";0;",
         &PORT_POS_BPE,
         {Step::expectFrame(), Step::sendAck(), Step::sendFrame(ingenico::voucher()),
          Step::expectAck()},
         CONFERMATO,
         "000",
         ""},
        {"reprint",
         "ECR;0001;RST;",
         "ECR;0001;RST;" + std::string(TICKET) + ";0;",
         &PORTA_PELPAYMGR,
         {Step::expectFrame(), Step::sendAck(), Step::sendFrame(ingenico::reprint(receiptBytes)),
          Step::expectAck()},
         OP_OK,
         "000",
         converted(receiptBytes)},
        {"reprint refused",
         "ECR;0001;RST;",
         "ECR;0001;RST;" + std::string(TICKET) + ";0;",
         &PORTA_PELPAYMGR,
         {Step::expectFrame(), Step::sendNak(), Step::expectFrame(), Step::sendNak(),
          Step::expectFrame(), Step::sendNak()},
         OP_KO,
         "011",
         ""},
    };
    for (const auto& r : rows) {
        configure(1);
        copyText(cassaID, sizeof cassaID, "0001");  // a reprint answers with the kept one
        PORT_POS = CLOSED_PORT;
        PORT_POS_BPE = CLOSED_PORT;
        PORTA_PELPAYMGR = CLOSED_PORT;
        *r.port = static_cast<int>(pad->port());
        pad->play(r.script);
        run(r.request, r.answer);
        expectScriptDone();
        expectFinal(r.state, r.code, r.name);
        if (!r.receipt.empty()) {
            EXPECT_EQ(receipt(), r.receipt) << r.name;
        }
    }
}

// A VERIFONE_VX terminal sends the BMP record its payment answer announces right after the ACK
// of that answer; with notifications on the worker takes it before the payment ends, and with
// them off, or on another terminal, it does not wait for one.
TEST_F(PinpadWorkerRun, AVerifonePaymentTakesTheBmpRecordItsAnswerAnnounces) {
    const std::string good = pinpadsim::verifone::bmpRecord();
    pinpadsim::verifone::Record wrongShape;
    wrongShape.wrongCheck = true;
    const std::string wrong = pinpadsim::verifone::bmpRecord(wrongShape);
    const struct {
        const char* name;
        const char* pos;
        int notifications;
        std::string record;  // sent after the ACK of the payment answer ("": none)
        Step answer;         // what the record gets
        std::vector<std::string> rows;
    } rows[] = {
        {"record stored", "VERIFONE_VX", 1, good, Step::expectAck(), {good}},
        {"wrong check digits", "VERIFONE_VX", 1, wrong, Step::expectNak(), {}},
        {"notifications off", "VERIFONE_VX", 0, "", Step::nothing(), {}},
        {"another terminal", "INGENICO", 1, "", Step::nothing(), {}},
    };
    for (const auto& r : rows) {
        configure(r.notifications, 0, r.pos);
        ingenico::Payment announcing;
        announcing.bmpFlag = '1';
        pad->play(paymentScript(announcing, Step::sendAck(), Step::expectAck()));
        if (!r.record.empty()) pad->play({Step::sendBytes(r.record), r.answer});
        const auto start = std::chrono::steady_clock::now();
        runPayment();
        expectScriptDone();
        expectFinal(ATT_CONF, "000", r.name);
        EXPECT_EQ(testsupport::bmpTexts(), r.rows) << r.name;
        const int answered = r.record.empty() ? 0 : 1;
        EXPECT_EQ(unitsOf(Unit::Kind::Ack) + unitsOf(Unit::Kind::Nak), 2 + answered) << r.name;
        // Without a record the payment never waits the record's 20 seconds.
        if (r.record.empty()) {
            EXPECT_LT(testsupport::secondsSince(start), 10.0) << r.name;
        }
    }
}

// A record that opens the terminal's transmission in place of the payment answer is taken
// whatever SSA_NOTIFICATIONS says; the wait for the answer ends with it, so the payment ends
// without an outcome.
TEST_F(PinpadWorkerRun, ARecordInPlaceOfThePaymentAnswerIsStoredAndAckedAndThePaymentEnds) {
    configure(0, 0, "VERIFONE_VX");
    const std::string record = pinpadsim::verifone::bmpRecord();
    pad->play({Step::expectFrame(), Step::sendAck(), Step::sendFrame(ingenico::amountRequest()),
               Step::expectAck(), Step::expectFrame(), Step::sendAck(), Step::sendBytes(record),
               Step::expectAck()});
    runPayment();
    expectScriptDone();
    expectFinal(TRN_KO, "009");
    EXPECT_EQ(testsupport::bmpTexts(), std::vector<std::string>{record});
}

TEST_F(PinpadWorkerRun, APaymentRunsOverTheSerialLineThatSerialeNames) {
    configure(1);
    pad.reset(new PinpadEmulator(pinpadsim::openPty("ttyUSB0")));
    TIPO_SCAMBIO_IMPORTO = KelsidIni::SCAMBIO_RS232;
    copyText(SERIAL_PORT, sizeof SERIAL_PORT, "USB1");
    SerialPortValue = Port232::serialPortValueOf(SERIAL_PORT);
    pad->play(paymentScript(ingenico::Payment(), Step::sendAck(), Step::expectAck()));
    runPayment();
    expectScriptDone();
    expectFinal(ATT_CONF, "000");
    EXPECT_EQ(frames().size(), 2u);
    pad.reset();
}

TEST_F(PinpadWorkerRun, AnAnswerTheParserRefusesGetsNoAckOrNak) {
    // A reversal answer with another code.
    const std::string reversal = withCode(ingenico::reversal(), 9, 'X');
    pad->play({Step::expectFrame(), Step::sendAck(), Step::sendFrame(reversal)});
    runReversal();
    expectScriptDone();
    expectFinal(TRN_KO, "011", "reversal");
    usleep(300000);
    EXPECT_EQ(pad->units().size(), 1u);  // only the 'S' frame: nothing answered the answer

    // A payment answer one byte short.
    configure(1);
    Tmo_Pagamento = SHORT_TMO_S;
    std::string shortPayment = ingenico::payment();
    shortPayment.erase(32, 1);
    pad->play({Step::expectFrame(), Step::sendAck(), Step::sendFrame(ingenico::amountRequest()),
               Step::expectAck(), Step::expectFrame(), Step::sendAck(),
               Step::sendFrame(shortPayment)});
    runPayment();
    expectScriptDone();
    expectFinal(TRN_KO, "011", "payment");
    usleep(300000);
    EXPECT_EQ(unitsOf(Unit::Kind::Ack) + unitsOf(Unit::Kind::Nak), 1) << "the amount request's";
}

TEST_F(PinpadWorkerRun, ACorruptAnswerIsAnsweredNakAndEndsAsNoAnswer) {
    Tmo_Storno = SHORT_TMO_S;
    std::string corrupt = pinpadsim::frame("ABCDEF");
    corrupt.back() = static_cast<char>(corrupt.back() ^ 0x01);
    pad->play({Step::expectFrame(), Step::sendAck(), Step::sendBytes(corrupt), Step::expectNak()});
    runReversal();
    expectScriptDone();
    expectFinal(TRN_KO, "009");
}

TEST_F(PinpadWorkerRun, AnExceptionInsideAnOperationEndsItAndTheNextOneRuns) {
    configure(0, 2);
    run(payment(), "ECR;0001;PGM;" + std::string(TICKET) + ";0;");
    expectFinal(TRN_KO, "009", "payment");
    run("ECR;0001;RTT;", "ECR;0001;RTT;0;");
    expectFinal(OP_KO, "009", "totals");
    EXPECT_TRUE(pad->units().empty());
    // The next operation runs as usual.
    ingenico::Totals square;
    pad->play({Step::expectFrame(), Step::sendAck(), Step::sendFrame(ingenico::totals(square)),
               Step::expectAck()});
    run("ECR;0001;RTT;", "ECR;0001;RTT;0;");
    expectScriptDone();
    expectFinal(OP_OK, "000", "after");
}

}  // namespace
