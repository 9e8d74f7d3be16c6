// The kelsid program run as a child process on the test working directory with its PIN pad on
// the emulator and its notifications to the SSA host simulator, driven over port 30000 as a
// cash register drives it: an approved payment and its confirmation, a refused payment answered
// as the print setting says, a terminal that never answers and one that refuses every frame.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "kelsid/kelsid_program_run.h"

using namespace kelsidrun;

namespace {

namespace ingenico = pinpadsim::ingenico;

constexpr int kSilentMs = 10000;
constexpr char CARD[] = "4000123412341234";
constexpr char COMPANY[] = "07";

using KelsidPayments = KelsidProgramRun;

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
    EXPECT_EQ(
        ask("ECR;0001;GSD;" + t() + ";"),
        withChecksum("ECR;0001;GSD;" + t() + ";0;" + receipt + ";" + COMPANY + "|" + CARD + ";"));
    expectScriptDone();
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
        EXPECT_LE(gap, 4.5) << i;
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

// Requests whose amount the terminal's frames cannot carry as it is, or whose celiac-diet text
// holds the '$' of the frame's data block, are answered "1011" and never reach the terminal: the
// next good payment is the first thing the emulator sees.
TEST_F(KelsidPayments, MalformedRequestsNeverReachTheTerminal) {
    pad->play(paymentScript(ingenico::payment()));
    start();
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
    const std::vector<Unit> sent = frames();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, std::string(pinpadsim::kTerminalId) + "0P000002000");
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

}  // namespace
