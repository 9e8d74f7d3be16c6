// The kelsid program run as a child process on the test working directory with its PIN pad on
// the emulator and its notifications to the SSA host simulator, driven over port 30000 as a
// cash register drives it: an approved payment and its confirmation, a refused payment answered
// as the print setting says, a terminal that never answers and one that refuses every frame, a
// realignment refused while the payment runs, and an approval the till reads while a silent SSA
// host holds its notification.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "hostlink/ssa_pending_rows.h"
#include "kelsid/kelsid_program_run.h"
#include "support/trickling_clients.h"

using namespace kelsidrun;

namespace {

namespace ingenico = pinpadsim::ingenico;

constexpr int kSilentMs = 10000;
constexpr char CARD[] = "4000123412341234";
constexpr char COMPANY[] = "07";
constexpr int kHeldAnswerSeconds = 60;
constexpr int kCodeSeconds = 30;  // the longest the host's company code may take to show  // the
                                  // payment answer's wait while the test holds it
// A quarter of the SSA host's 20 s receive: the till must not wait on the notification.
constexpr std::chrono::milliseconds kApprovalReadBound{5000};

using KelsidPayments = KelsidProgramRun;

// A hundred clients each trickling a request that never ends, a byte every 0.8 s (within the
// listener's pause), against a set of 64 held connections; the state queries asked meanwhile
// and the bound on the slowest of them: before the set made room, each waited about 6 s (the
// silence limit); a loaded 2-core machine answers well within a second.
constexpr int kTricklers = 100;
constexpr std::chrono::milliseconds kTrickleInterval{800};
constexpr double kTrickleStartSeconds = 30.0;
constexpr int kQueriesWhileTrickling = 20;
constexpr double kPromptAnswerSeconds = 1.0;

TEST_F(KelsidPayments, AnApprovedPaymentIsNotifiedAndConfirmed) {
    ingenico::Payment approved;
    approved.receipt =
        pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"PAGAMENTO", "IMPORTO EUR 12,50"});
    pad->play(paymentScript(ingenico::payment(approved)));
    ssa->push(sim::SsaStep::answer("OK", "RANGHI_CODE", COMPANY));
    start();
    startPayment();
    EXPECT_EQ(pollStates(), (std::vector<std::string>{gst(103), gst(105)}));
    const std::string receipt = convertedReceipt(approved.receipt);
    EXPECT_EQ(ask("ECR;0001;GSC;" + t() + ";"),
              withChecksum("ECR;0001;GSC;" + t() + ";0;" + receipt + ";"));
    expectScriptDone();
    // The host's company code follows the notification's delivery.
    ASSERT_TRUE(ssa->waitServed(1, kScriptMs));
    const std::string withCode =
        withChecksum("ECR;0001;GSD;" + t() + ";0;" + receipt + ";" + COMPANY + "|" + CARD + ";");
    std::string read;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kCodeSeconds);
    while ((read = ask("ECR;0001;GSD;" + t() + ";")) != withCode &&
           std::chrono::steady_clock::now() < until)
        usleep(kPollPauseUs);
    EXPECT_EQ(read, withCode);
    ASSERT_EQ(ssa->received().size(), 1u);
    EXPECT_NE(ssa->received()[0].clear.find(CARD), std::string::npos);
    EXPECT_TRUE(ssa->received()[0].checkOk);

    // The confirmation sends the receipt-closing frame; the terminal's ACK makes it 107.
    pad->play({Step::expectFrame(), Step::pause(kFirstPollMs), Step::sendAck()});
    EXPECT_EQ(ask("ECR;0001;CON;" + t() + ";"), withChecksum("ECR;0001;CON;" + t() + ";0;"));
    EXPECT_EQ(pollStates(), (std::vector<std::string>{gst(103), gst(107)}));
    expectScriptDone();
    EXPECT_EQ(frames().size(), 3u);
    EXPECT_TRUE(kelsid->running());
}

TEST_F(KelsidPayments, ARefusedPaymentIsAnsweredAsThePrintSettingSaysAndEndsIn104) {
    const struct {
        const char* print;
        Step answer;
    } rows[] = {{"0", Step::expectNak()}, {"1", Step::expectAck()}};
    for (const auto& r : rows) {
        nextRow();
        ingenico::Payment refused;
        refused.outcome = pinpadsim::kRefused;
        pad->play({Step::expectFrame(), Step::pause(kFirstPollMs), Step::sendAck(),
                   Step::sendFrame(ingenico::amountRequest()), Step::expectAck(),
                   Step::expectFrame(), Step::sendAck(),
                   Step::sendFrame(ingenico::payment(refused)), r.answer});
        start({{"STAMPA_TR_KO_CASSA", r.print}});
        startPayment();
        EXPECT_EQ(pollStates(), (std::vector<std::string>{gst(103), gst(104)})) << r.print;
        EXPECT_EQ(ask("ECR;0001;GNE;" + t() + ";"), withChecksum("ECR;0001;GNE;" + t() + ";0;011;"))
            << r.print;
        expectScriptDone();
        EXPECT_TRUE(ssa->received().empty()) << r.print;
    }
}

TEST_F(KelsidPayments, ATerminalThatNeverAnswersGetsThreeSendsThen104With009) {
    for (int i = 0; i < 3; ++i) pad->play(Step::expectFrame(kSilentMs));
    start();
    const auto begun = std::chrono::steady_clock::now();
    startPayment();
    EXPECT_EQ(pollStates(), (std::vector<std::string>{gst(103), gst(104)}));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count(), 8.5);
    EXPECT_EQ(ask("ECR;0001;GNE;" + t() + ";"), withChecksum("ECR;0001;GNE;" + t() + ";0;009;"));
    expectScriptDone();
    const std::vector<Unit> sent = frames();
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].bytes, sent[0].bytes);
        const double gap = std::chrono::duration<double>(sent[i].at - sent[i - 1].at).count();
        EXPECT_GE(gap, 2.9) << i;
        EXPECT_LE(gap, 5.5) << i;  // the 3 s wait, not a second one: room for a loaded machine
    }
}

TEST_F(KelsidPayments, ATerminalThatRefusesEveryFrameEndsThePaymentIn110With011) {
    pad->play({Step::expectFrame(), Step::pause(kFirstPollMs), Step::sendNak()});
    for (int i = 0; i < 2; ++i) pad->play({Step::expectFrame(), Step::sendNak()});
    start();
    startPayment();
    EXPECT_EQ(pollStates(), (std::vector<std::string>{gst(103), gst(110)}));
    EXPECT_EQ(ask("ECR;0001;GNE;" + t() + ";"), withChecksum("ECR;0001;GNE;" + t() + ";0;011;"));
    expectScriptDone();
    EXPECT_EQ(frames().size(), 3u);
    EXPECT_EQ(ask("ECR;0001;GSC;" + t() + ";"), withChecksum("ECR;0001;GSC;" + t() + ";0;;"));
}

// Requests whose amount the terminal's frames cannot carry as it is, whose celiac-diet text
// holds the '$' of the frame's data block, whose text for a frame or the notification record
// holds a control character or the record's '&' or is longer than its field, are answered
// "1011" and never reach the terminal: the next good payment is the first thing the emulator
// sees.
TEST_F(KelsidPayments, MalformedRequestsNeverReachTheTerminal) {
    pad->play(paymentScript(ingenico::payment()));
    start();
    const std::string stx(1, '\x02');
    const std::string etx(1, '\x03');
    const std::string bad[] = {
        "ECR;0001;PGM;" + t() + ";R1;EUR;-1250;",
        "ECR;0001;PGM;" + t() + ";R1;EUR;12,50;",
        "ECR;0001;PGM;" + t() + ";R1;EUR;;",
        "ECR;0001;PGM;" + t() + ";R1;EUR;123456789;",
        "ECR;0001;PGM;" + t() + ";R1;EUR;12E0;",
        "ECR;0001;PGMP;" + t() + ";R1;EUR;-1;DATI;",
        "ECR;0001;BPE;" + t() + ";ADD;;-1250;",
        "ECR;0001;BPS;" + t() + ";ADD;;123456789;",
        "ECR;0001;CEL;" + t() + ";A$D;;1250;;8001$8002;RFU;R1;",
        "ECR;0001;CEL;" + t() + ";ADD;;1250;;8001$8002;RFU;R$1;",
        // A control character would end the frame early, a longer text would be cut, the
        // record's length placeholder would take the length.
        "ECR;0001;CEL;" + t() + ";ADD;;1250;;8001" + etx + "8002;RFU;R1;",
        "ECR;0001;CEL;" + t() + ";ADD;;1250;;8001$8002;RFU;R" + etx + "1;",
        "ECR;0001;BPE;" + t() + ";" + stx + "DATI" + etx + "AGG;;1250;",
        "ECR;0001;BPE;" + t() + ";" + std::string(513, 'D') + ";;1250;",
        "ECR;0001;PGMP;" + t() + ";R1;EUR;1250;ID&&&X;",
    };
    for (const std::string& request : bad) {
        const std::string answer = ask(request);
        ASSERT_GE(answer.size(), 2u) << request;
        const std::string text = answer.substr(0, answer.size() - 2);
        EXPECT_EQ(text.substr(text.size() - 6), ";1011;") << request << ": " << answer;
        EXPECT_EQ(answer, withChecksum(text)) << request;
        EXPECT_EQ(ask("ECR;0001;GST;;"), withChecksum("ECR;0001;GST;;0;0;")) << request;
    }
    startPayment();
    EXPECT_EQ(pollStates(), polledTo(105));
    expectScriptDone();
    // The reversal of the approved payment with the placeholder in its transaction data.
    EXPECT_EQ(ask("ECR;0001;STNP;" + t() + ";R1;ID&&&X;"),
              withChecksum("ECR;0001;STN;" + t() + ";1011;"));
    EXPECT_EQ(ask("ECR;0001;GST;" + t() + ";"), gst(105));
    const std::vector<Unit> sent = frames();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, std::string(pinpadsim::kTerminalId) + "0P000002000");
}

// While a hundred connections hold begun requests that never end, a state query is answered at
// once: the begun request that has waited longest gets the bare "1011" and makes room.
TEST_F(KelsidPayments, AStateQueryIsAnsweredAtOnceWhileAHundredClientsTrickle) {
    start();
    testsupport::TricklingClients clients(testsupport::KELSID_PORT, kTricklers, kTrickleInterval);
    ASSERT_TRUE(clients.waitSent(3L * kTricklers, kTrickleStartSeconds));
    const std::string query = withChecksum("ECR;0001;GST;;");
    std::vector<std::string> answers;
    const double slowest = testsupport::slowestExchange(testsupport::KELSID_PORT, query,
                                                        kQueriesWhileTrickling, &answers);
    for (const std::string& answer : answers) EXPECT_EQ(answer, withChecksum("ECR;0001;GST;;0;0;"));
    std::cout << "slowest state query beside " << kTricklers
              << " trickling clients: " << static_cast<int>(slowest * 1000) << " ms" << std::endl;
    RecordProperty("slowest_state_query_ms", static_cast<int>(slowest * 1000));
    EXPECT_LT(slowest, kPromptAnswerSeconds);
    EXPECT_GT(clients.closedByServer(), 0);
}

TEST_F(KelsidPayments, APaymentRunsOverThePseudoTerminalThatSerialeNames) {
    // A device of its own: the in-process terminal tests link ttyUSB0 and others meanwhile.
    pad.reset(new PinpadEmulator(pinpadsim::openPty("ttyUSB6")));
    pad->play(paymentScript(ingenico::payment()));
    start({{"TIPO_SCAMBIO_IMPORTO", "RS232"}, {"SERIALE", "USB7"}});
    startPayment();
    EXPECT_EQ(pollStates(), polledTo(105));
    expectScriptDone();
    EXPECT_EQ(frames().size(), 2u);
    stopKelsid();
    pad.reset();
}

// A realignment while the terminal still works would end the payment for the cash register
// although the approval that follows charges the card: the till would read a failure beside an
// approval receipt, the SSA host would never hear of it and the next payment would be let in.
// While the payment runs RIA (and RCH and GAB, which empty the receipt) get "1008" and change
// nothing; once it is over RIA realigns as before.
TEST_F(KelsidPayments, ARealignmentWhileThePaymentRunsIsRefusedAndTheApprovalIsKept) {
    ingenico::Payment approved;
    approved.receipt =
        pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"PAGAMENTO", "IMPORTO EUR 12,50"});
    std::vector<Step> script = paymentScript(ingenico::payment(approved));
    // The terminal holds its answer and the ACK it awaits until the test lets them go.
    const std::vector<Step> approval(script.end() - 2, script.end());
    script.resize(script.size() - 2);
    pad->play(script);
    ssa->push(sim::SsaStep::answer("OK", "RANGHI_CODE", COMPANY));
    // The card ranges give the code at 105 already; the host's, the same, comes later.
    testsupport::writeFile(testsupport::homeFile("Ranghi.ini"), std::string(COMPANY) + ":4000:\n");
    start({{"TMO_PAGAMENTO", std::to_string(kHeldAnswerSeconds)}});
    startPayment();
    expectScriptDone();  // the amount answer is acknowledged; the outcome is held

    // The distinct states GST gives, in order.
    std::vector<std::string> seen = {ask("ECR;0001;GST;" + t() + ";")};
    const auto keep = [&seen](const std::string& state) {
        if (seen.back() != state) seen.push_back(state);
    };
    for (const char* code : {"RIA", "RCH", "GAB"}) {
        EXPECT_EQ(ask(std::string("ECR;0001;") + code + ";"),
                  withChecksum(std::string("ECR;0001;") + code + ";1008;"))
            << code;
        keep(ask("ECR;0001;GST;" + t() + ";"));
    }
    pad->play(approval);
    for (const std::string& state : pollStates()) keep(state);
    // GST never showed the realigned 110.
    EXPECT_EQ(seen, (std::vector<std::string>{gst(103), gst(105)}));
    expectScriptDone();
    const std::string receipt = convertedReceipt(approved.receipt);
    EXPECT_EQ(
        ask("ECR;0001;GSD;" + t() + ";"),
        withChecksum("ECR;0001;GSD;" + t() + ";0;" + receipt + ";" + COMPANY + "|" + CARD + ";"));
    EXPECT_EQ(ask("ECR;0001;GNE;" + t() + ";"), withChecksum("ECR;0001;GNE;" + t() + ";1008;;"));
    ASSERT_TRUE(ssa->waitServed(1, kScriptMs));
    ASSERT_EQ(ssa->received().size(), 1u);
    EXPECT_NE(ssa->received()[0].clear.find(CARD), std::string::npos);

    // Once the payment is over a realignment ends the recorded operation as before.
    EXPECT_EQ(ask("ECR;0001;RIA;"), withChecksum("ECR;0001;RIA;0;"));
    EXPECT_EQ(ask("ECR;0001;GST;" + t() + ";"), gst(110));
    EXPECT_EQ(ask("ECR;0001;GNE;" + t() + ";"), gne("011"));
    EXPECT_EQ(ask("ECR;0001;GSC;" + t() + ";"),
              gsc("     RIALLINEAMENTO     \n\nTRANSAZIONE NON ESEGUITA\n"));
}

// An SSA host that takes the notification and never answers must not hold the approval back:
// the till reads 105 while the host still sits on the notification (the host's receive lasts
// 20 s), the next payment is taken at once, and the notification stays stored for a later
// delivery.
TEST_F(KelsidPayments, TheApprovalReachesTheTillWhileASilentSsaHostHoldsTheNotification) {
    ingenico::Payment approved;
    approved.receipt = pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"PAGAMENTO"});
    pad->play(paymentScript(ingenico::payment(approved)));
    ssa->push(sim::SsaStep::silence());  // held until the test releases it
    start();
    startPayment();
    EXPECT_EQ(pollStates(), polledTo(105));
    const auto read = std::chrono::steady_clock::now();
    expectScriptDone();
    // The payment answer is the emulator's last reply before the ACK it awaits.
    ASSERT_FALSE(pad->replies().empty());
    const auto sinceApproval =
        std::chrono::duration_cast<std::chrono::milliseconds>(read - pad->replies().back().sentAt);
    std::cout << "approval to the till's read of 105: " << sinceApproval.count() << " ms\n";
    EXPECT_LT(sinceApproval, kApprovalReadBound);
    // The host has the notification and has not answered it.
    ASSERT_TRUE(ssa->waitReceived(1, kScriptMs));
    EXPECT_EQ(ssa->connections(), 1);
    EXPECT_EQ(ask("ECR;0001;GSC;" + t() + ";"), gsc(convertedReceipt(approved.receipt)));
    // A new payment is taken at once: it hangs on nothing of the last one's notification.
    pad->play({Step::expectFrame()});
    EXPECT_EQ(ask("ECR;0001;PGM;2222222222;R1;EUR;700;"),
              withChecksum("ECR;0001;PGM;2222222222;0;"));
    expectScriptDone();

    ssa->releaseHeld();
    EXPECT_TRUE(ssa->waitServed(1, kScriptMs));
    EXPECT_EQ(ssatest::pendingRows().size(), 1u);
}

}  // namespace
