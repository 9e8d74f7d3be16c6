// A native cash-register program linked against libkelsid pays by card through the kelsid
// program and the PIN pad emulator on a pseudo-terminal: payment, state polling, receipt and
// additional data, confirmation; a refused payment read back with its error code; then totals
// and a closing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "client/kelsid/KelsidOperations.h"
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
    // machine may poll late enough to miss 103 itself). Then waits until the worker has let the
    // operation go: the notification and its company code come after the final state, and the
    // next operation is refused until they are done.
    ::testing::AssertionResult endsIn(const char* ticketText, const std::string& last) const {
        const std::vector<std::string> seen = libraryStates(ticketText);
        if (!waitReleased()) return ::testing::AssertionFailure() << "the worker still holds it";
        std::string all;
        for (const std::string& s : seen) all += s + " ";
        for (size_t i = 0; i + 1 < seen.size(); ++i)
            if (seen[i] != "103") return ::testing::AssertionFailure() << "states " << all;
        if (seen.empty() || seen.back() != last)
            return ::testing::AssertionFailure() << "states " << all;
        return ::testing::AssertionSuccess();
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

}  // namespace
