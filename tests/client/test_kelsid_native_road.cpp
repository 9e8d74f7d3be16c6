// A native cash-register program linked against libkelsid pays by card through the kelsid
// program and the PIN pad emulator on a pseudo-terminal: payment, state polling, receipt and
// additional data, confirmation; a refused payment read back with its error code; then totals
// and a closing. Then the till's road of a card payment (poll until not 103, the receipt with
// its additional data once, one confirmation) against SSA hosts that answer at once, late,
// never and a byte at a time: none of them is felt on the road, and a record the host read and
// did not take waits for the paced retry, while the next payment's goes at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "client/kelsid/KelsidOperations.h"
#include "hostlink/ssa_pending_rows.h"
#include "kelsid/kelsid_program_run.h"
#include "support/totals_receipt.h"

using namespace kelsidrun;

namespace {

namespace ingenico = pinpadsim::ingenico;

// A device no other test links: SERIALE USB5 opens ttyUSB4.
constexpr char kDevice[] = "ttyUSB4";
constexpr char kSeriale[] = "USB5";
constexpr int kCassa = 1;
constexpr int kReceiptNumber = 42;
constexpr long kAmount = 1250;
constexpr char CARD[] = "4000123412341234";
constexpr char COMPANY[] = "07";
constexpr char RANGES[] = "07:4000:\n";  // Ranghi.ini: the card's company code
// The bound is 1 s; a loaded machine keeps this margin, far below the silent host's 20 s.
constexpr double kRoadBoundSeconds = 5.0;
constexpr int kLateAnswerMs = 300;
constexpr int kTrickleBytes = 200;  // more than any answer holds
constexpr int kTricklePauseMs = 50;
constexpr int kStateSize = 8;
constexpr int kReceiptSize = 7999;
constexpr int kAdditionalDataSize = 150;

ingenico::Totals acquirer(char code, long long euros, bool more) {
    ingenico::Totals t;
    t.code = code;
    t.outcome = pinpadsim::kApproved;
    t.euros = euros;
    t.cents = 5;
    t.more = more;
    return t;
}

class KelsidNativeRoad : public KelsidProgramRun {
  protected:
    // kelsid with its terminal on the pseudo-terminal.
    void startOnPseudoTerminal() { pad.reset(new PinpadEmulator(pinpadsim::openPty(kDevice))); }
    void TearDown() override {
        KelsidProgramRun::TearDown();
        pad.reset();
    }

    // The states GetStato gives through libkelsid, in order, until one that is not 103 (or a
    // failed query, as "result <n>").
    static std::vector<std::string> libraryStates(const char* ticketText) {
        std::vector<std::string> seen;
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(kFinalSeconds);
        while (std::chrono::steady_clock::now() < until) {
            char state[kStateSize] = {};
            const int result = GetStato(kCassa, ticketText, state);
            const std::string now = result == 0 ? state : "result " + std::to_string(result);
            if (seen.empty() || seen.back() != now) seen.push_back(now);
            if (now != "103") break;
            usleep(kPollPauseUs);
        }
        return seen;
    }

    // Polls through libkelsid until the state leaves 103: true when it ends in last (a loaded
    // machine may poll late enough to miss 103 itself).
    static ::testing::AssertionResult endsIn(const char* ticketText, const std::string& last) {
        const std::vector<std::string> seen = libraryStates(ticketText);
        std::string all;
        for (const std::string& s : seen) all += s + " ";
        for (size_t i = 0; i + 1 < seen.size(); ++i)
            if (seen[i] != "103") return ::testing::AssertionFailure() << "states " << all;
        if (seen.empty() || seen.back() != last)
            return ::testing::AssertionFailure() << "states " << all;
        return ::testing::AssertionSuccess();
    }

    // Until the sender has left no stored notification (false after kFinalSeconds).
    static bool waitNoPendingRow() {
        return waitFor([] { return ssatest::pendingRows().empty(); });
    }

    static std::string receipt(const char* ticketText) {
        std::vector<char> text(kReceiptSize, '\0');
        EXPECT_EQ(GetScontrino(kCassa, ticketText, text.data()), 0);
        return text.data();
    }
};

TEST_F(KelsidNativeRoad, ACardPaymentARefusalTotalsAndAClosingThroughTheLibrary) {
    startOnPseudoTerminal();
    ingenico::Payment approved;
    approved.receipt =
        pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"PAGAMENTO", "IMPORTO EUR 12,50"});
    pad->play(paymentScript(ingenico::payment(approved)));
    ssa->push(sim::SsaStep::answer("OK", "RANGHI_CODE", COMPANY));
    testsupport::writeFile(testsupport::homeFile("Ranghi.ini"), RANGES);
    start({{"TIPO_SCAMBIO_IMPORTO", "RS232"}, {"SERIALE", kSeriale}});

    // The approved payment, its receipt and additional data, and its confirmation.
    char paid[11] = {};
    ASSERT_EQ(Pagamento(kReceiptNumber, kCassa, kAmount, 0, paid), 0);
    EXPECT_TRUE(endsIn(paid, "105"));
    const std::string expected = convertedReceipt(approved.receipt);
    EXPECT_EQ(receipt(paid), expected);
    std::vector<char> withData(kReceiptSize, '\0');
    char additional[kAdditionalDataSize] = {};
    EXPECT_EQ(GetScontrinoDatiAgg(kCassa, paid, withData.data(), additional), 0);
    EXPECT_EQ(std::string(withData.data()), expected);
    EXPECT_EQ(std::string(additional), std::string(COMPANY) + "|" + CARD);
    expectScriptDone();
    pad->play({Step::expectFrame(), Step::pause(kFirstPollMs), Step::sendAck()});
    EXPECT_EQ(Conferma(kReceiptNumber, kCassa, paid), 0);
    EXPECT_TRUE(endsIn(paid, "107"));
    expectScriptDone();

    // A refused payment: 104 and the error code.
    ingenico::Payment refused;
    refused.outcome = pinpadsim::kRefused;
    pad->play(paymentScript(ingenico::payment(refused)));
    char refusedTicket[11] = {};
    ASSERT_EQ(Pagamento(kReceiptNumber + 1, kCassa, kAmount, 0, refusedTicket), 0);
    EXPECT_TRUE(endsIn(refusedTicket, "104"));
    char error[kStateSize] = {};
    EXPECT_EQ(GetNumErrore(kCassa, refusedTicket, error), 0);
    EXPECT_STREQ(error, "011");
    expectScriptDone();

    // Totals, then a closing: they run without a ticket and end in 109 with their receipts.
    const struct {
        const char* name;
        char code;
        const char* header;
        bool closing;
    } rows[] = {{"totals", 'T', testsupport::kTotalsHeader, false},
                {"closing", 'C', testsupport::kClosingHeader, true}};
    for (const auto& r : rows) {
        const ingenico::Totals first = acquirer(r.code, 12345, true);
        const ingenico::Totals second = acquirer(r.code, 7, false);
        pad->play(acquirerScript({ingenico::totals(first), ingenico::totals(second)}));
        const int result = r.closing ? Chiusura(0, kCassa) : RichiestaTotali(kCassa, "ABCDEFG", 1);
        ASSERT_EQ(result, 0) << r.name;
        EXPECT_TRUE(endsIn("", "109")) << r.name;
        expectScriptDone();
        std::string lines = r.header;
        for (const ingenico::Totals& part : {first, second})
            lines +=
                testsupport::acquirerLine(pinpadsim::kTerminalId, true, part.euros, part.cents);
        EXPECT_EQ(receipt(""), lines) << r.name;
    }
    EXPECT_TRUE(kelsid->running());
}

// What the SSA host does with the notification of the payment.
struct HostRow {
    const char* name;
    sim::SsaStep step;
    bool keeps;  // the host takes no answer back: the row stays until it answers again
};

sim::SsaStep lateAnswer() {
    sim::SsaStep s = sim::SsaStep::answer("OK");
    s.delayMs = kLateAnswerMs;
    return s;
}

sim::SsaStep trickledAnswer() {
    sim::SsaStep s = sim::SsaStep::answer("OK");
    s.chunks.assign(kTrickleBytes, 1);
    s.pauseMs = kTricklePauseMs;
    return s;
}

double secondsBetween(pinpadsim::Clock::time_point from, pinpadsim::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

class KelsidTillRoad : public KelsidNativeRoad {
  protected:
    // One card payment on the till's road: Pagamento, GetStato until it leaves 103, the receipt
    // and additional data once, one Conferma (the terminal acknowledges the closing frame) and
    // GetStato until it leaves 103 again. No step is asked twice.
    void payOnTheRoad(const std::string& row, long amount = kAmount) {
        ingenico::Payment approved;
        approved.receipt = pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"PAGAMENTO"});
        pad->play(paymentScript(ingenico::payment(approved)));
        char paid[11] = {};
        ASSERT_EQ(Pagamento(kReceiptNumber, kCassa, amount, 0, paid), 0) << row;
        EXPECT_EQ(libraryStates(paid).back(), "105") << row;
        const pinpadsim::Clock::time_point read = pinpadsim::Clock::now();
        expectScriptDone();
        // The payment answer is the emulator's last reply.
        ASSERT_FALSE(pad->replies().empty());
        const double toOutcome = secondsBetween(pad->replies().back().sentAt, read);
        std::printf("%s: terminal approval to the till's read of 105: %.3f s\n", row.c_str(),
                    toOutcome);
        EXPECT_LT(toOutcome, kRoadBoundSeconds) << row;

        std::vector<char> receiptText(kReceiptSize, '\0');
        char additional[kAdditionalDataSize] = {};
        EXPECT_EQ(GetScontrinoDatiAgg(kCassa, paid, receiptText.data(), additional), 0) << row;
        EXPECT_EQ(std::string(receiptText.data()), convertedReceipt(approved.receipt)) << row;
        EXPECT_EQ(std::string(additional), std::string(COMPANY) + "|" + CARD) << row;

        pad->play({Step::expectFrame(), Step::sendAck()});
        const std::size_t framesBefore = frames().size();
        const pinpadsim::Clock::time_point confirmed = pinpadsim::Clock::now();
        EXPECT_EQ(Conferma(kReceiptNumber, kCassa, paid), 0) << row;
        EXPECT_EQ(libraryStates(paid).back(), "107") << row;
        expectScriptDone();
        const std::vector<Unit> sent = frames();
        ASSERT_EQ(sent.size(), framesBefore + 1) << row;
        const double toClosingFrame = secondsBetween(confirmed, sent.back().at);
        std::printf("%s: Conferma to the closing frame at the terminal: %.3f s\n", row.c_str(),
                    toClosingFrame);
        EXPECT_LT(toClosingFrame, kRoadBoundSeconds) << row;
    }
};

TEST_F(KelsidTillRoad, NoSsaHostIsFeltOnTheTillsRoadAndEachNotificationIsDeliveredOnce) {
    const HostRow rows[] = {
        {"answers at once", sim::SsaStep::answer("OK"), false},
        {"answers after 0.3 s", lateAnswer(), false},
        {"never answers", sim::SsaStep::silence(), true},
        {"answers a byte at a time", trickledAnswer(), true},
    };
    for (const HostRow& r : rows) {
        nextRow();
        testsupport::writeFile(testsupport::homeFile("Ranghi.ini"), RANGES);
        ssa->push(r.step);
        start();
        payOnTheRoad(r.name);
        ASSERT_TRUE(ssa->waitReceived(1, kScriptMs)) << r.name;
        if (!r.keeps) {
            EXPECT_TRUE(ssa->waitServed(1, kScriptMs)) << r.name;
            EXPECT_TRUE(waitNoPendingRow()) << r.name;
            EXPECT_EQ(ssa->received().size(), 1u) << r.name;
            continue;
        }
        // The host took the record and gave no valid answer: it stays stored.
        ssa->releaseHeld();
        EXPECT_TRUE(ssa->waitServed(1, kScriptMs)) << r.name;
        EXPECT_EQ(ssatest::pendingRows().size(), 1u) << r.name;
        // The host answers again: the next payment's record wakes the sender, which delivers
        // it; the kept one, which the host read and did not take, waits for the paced retry, or
        // as here for kelsid's start-up pass.
        ssa->push(sim::SsaStep::answer("OK"));
        ssa->push(sim::SsaStep::answer("OK"));
        // Another amount: its record differs from the kept one even within the same second.
        payOnTheRoad(std::string(r.name) + ", next payment", kAmount + 1);
        EXPECT_TRUE(ssa->waitServed(2, kScriptMs)) << r.name;
        EXPECT_TRUE(waitFor([] { return ssatest::pendingRows().size() == 1u; })) << r.name;
        stopKelsid();
        start();
        EXPECT_TRUE(ssa->waitServed(3, kScriptMs)) << r.name;
        EXPECT_TRUE(waitNoPendingRow()) << r.name;
        const std::vector<sim::SsaReceived> got = ssa->received();
        ASSERT_EQ(got.size(), 3u) << r.name;
        const int again =
            (got[1].clear == got[0].clear ? 1 : 0) + (got[2].clear == got[0].clear ? 1 : 0);
        EXPECT_EQ(again, 1) << r.name;
        EXPECT_NE(got[1].clear, got[2].clear) << r.name;
    }
    EXPECT_TRUE(kelsid->running());
}

}  // namespace
