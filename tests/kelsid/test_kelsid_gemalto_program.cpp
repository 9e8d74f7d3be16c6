// The kelsid program with a Gemalto terminal (the PIN pad emulator in Gemalto mode over TCP),
// driven over port 30000: payments that start with the terminal's amount request and end by
// their outcome's length (without receipt, with receipt, or refused as unusable with no
// acknowledgement), a reversal, and totals and closings over one or two acquirers, none of them
// notified to the SSA host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelsid/kelsid_program_run.h"
#include "support/day_log.h"
#include "support/totals_receipt.h"

using namespace kelsidrun;

namespace {

namespace gemalto = pinpadsim::gemalto;

constexpr char PINPAD_LOG[] = "_pinpad.log";
constexpr const char* TOTALS_HEADER = testsupport::kTotalsHeader;
constexpr const char* CLOSING_HEADER = testsupport::kClosingHeader;

// Receipt bytes of a Gemalto terminal as the cash register reads them.
std::string gemaltoReceipt(const std::string& bytes) {
    char text[8000] = {0};
    ReceiptText::EstraiScontrino(bytes.data(), bytes.size(), ReceiptText::GEMALTO_TERMINAL, BOLD,
                                 NORMAL, text, sizeof text);
    return text;
}

// The terminal's side of a payment: the amount request, its answer, then the outcome (framed
// from body) and what follows it.
std::vector<Step> gemaltoPaymentScript(const std::string& outcomeBody, const Step& after) {
    return {Step::sendFrame(gemalto::amountRequest()),
            Step::expectAck(),
            Step::expectFrame(),
            Step::sendAck(),
            Step::pause(kFirstPollMs),
            Step::sendFrame(outcomeBody),
            after};
}

gemalto::Totals acquirer(const char* outcome, long long euros, bool more) {
    gemalto::Totals t;
    t.outcome = outcome;
    t.euros = euros;
    t.cents = 5;
    t.more = more;
    return t;
}

std::string acquirerLine(const gemalto::Totals& part) {
    return testsupport::acquirerLine(pinpadsim::kTerminalId, part.outcome == pinpadsim::kApproved,
                                     part.euros, part.cents);
}

bool warned(const std::string& text) {
    for (const auto& e : testsupport::readDayLog(PINPAD_LOG))
        if (e.letter == "W" && e.body.find(text) != std::string::npos) return true;
    return false;
}

class KelsidGemalto : public KelsidProgramRun {
  protected:
    void startGemalto() { start({{"POS", "GEMALTO"}}); }
    std::string gsd(const std::string& receipt, const std::string& datiAgg) const {
        return withChecksum("ECR;0001;GSD;" + t() + ";0;" + receipt + ";" + datiAgg + ";");
    }
};

TEST_F(KelsidGemalto, PaymentsEndByTheLengthOfTheirOutcome) {
    gemalto::CardOutcome withReceipt;
    withReceipt.receipt =
        pinpadsim::receiptOf(pinpadsim::Family::Gemalto, {"\x14PAGAMENTO\x13", "EUR 12,50"});
    const struct {
        const char* name;
        std::string body;
        int state;
        std::string receipt;
        std::string datiAgg;
    } rows[] = {
        {"35 bytes: approved without receipt", gemalto::cardOutcome(), 105, "", ""},
        {"with receipt: the converted receipt and the card type", gemalto::cardOutcome(withReceipt),
         105, gemaltoReceipt(withReceipt.receipt.value()), "4|"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        nextRow();
        startGemalto();
        pad->play(gemaltoPaymentScript(r.body, Step::expectAck()));
        startPayment();
        EXPECT_EQ(pollStates(), polledTo(r.state));
        expectScriptDone();
        EXPECT_EQ(ask("ECR;0001;GSD;" + t() + ";"), gsd(r.receipt, r.datiAgg));
        // Only the amount answer went to the terminal as a frame; nothing to the SSA host.
        ASSERT_EQ(frames().size(), 1u);
        EXPECT_EQ(frames()[0].body.substr(0, 10), " 12345678I");
        EXPECT_EQ(ssa->received().size(), 0u);
    }
}

TEST_F(KelsidGemalto, AReversalOfAnApprovedPaymentEndsIn105WithItsReceipt) {
    startGemalto();
    pad->play(gemaltoPaymentScript(gemalto::cardOutcome(), Step::expectAck()));
    startPayment();
    EXPECT_EQ(pollStates(), polledTo(105));
    expectScriptDone();
    gemalto::CardOutcome reversal;
    reversal.receipt = pinpadsim::receiptOf(pinpadsim::Family::Gemalto, {"STORNO", "EUR 12,50"});
    pad->play({Step::expectFrame(), Step::pause(kFirstPollMs), Step::sendAck(),
               Step::sendFrame(gemalto::cardOutcome(reversal)), Step::expectAck()});
    EXPECT_EQ(ask("ECR;0001;STN;" + t() + ";R1;"), withChecksum("ECR;0001;STN;" + t() + ";0;"));
    EXPECT_EQ(pollStates(), polledTo(105));
    expectScriptDone();
    // The reversal frame carries the amount of the payment.
    const std::vector<Unit> sent = frames();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].body.substr(9, 1), "S");
    EXPECT_NE(sent[1].body.find("00001250"), std::string::npos) << sent[1].body;
    EXPECT_EQ(ask("ECR;0001;GSD;" + t() + ";"),
              gsd(gemaltoReceipt(reversal.receipt.value()), "4|"));
    EXPECT_EQ(ssa->received().size(), 0u);
}

TEST_F(KelsidGemalto, AnOutcomeOf36BytesEndsIn104WithoutAcknowledgement) {
    startGemalto();
    // The terminal hangs up after the outcome, so the receive ends with what came.
    pad->play(gemaltoPaymentScript(gemalto::cardOutcome() + "0", Step::close()));
    startPayment();
    EXPECT_EQ(pollStates(), polledTo(104));
    expectScriptDone();
    EXPECT_EQ(ask("ECR;0001;GNE;" + t() + ";"), gne("011"));
    EXPECT_TRUE(
        warned("*** ATTENZIONE *** Ricevuto messaggio di esito pagamento con lunghezza <> "
               "da 35 o maggiore uguale di 37: "));
    EXPECT_TRUE(
        warned("*** ATTENZIONE *** ScomponiMsgInGemalto ha restituito FALSE quindi la transazione "
               "va in KO"));
    // The ACK of the amount request is the only control the terminal got.
    int controls = 0;
    for (const Unit& u : pad->units()) controls += u.kind != Unit::Kind::Frame;
    EXPECT_EQ(controls, 1);
}

TEST_F(KelsidGemalto, TotalsAndClosingsRunOneAnswerPerAcquirer) {
    const struct {
        const char* name;
        const char* code;  // RTT or CHI
        std::vector<gemalto::Totals> parts;
        int state;
        const char* error;  // what GNE gives after a failure
        const char* header;
    } rows[] = {
        {"totals, both square",
         "RTT",
         {acquirer("00", 12345, true), acquirer("00", 7, false)},
         109,
         nullptr,
         TOTALS_HEADER},
        {"closing, approved", "CHI", {acquirer("00", 321, false)}, 109, nullptr, CLOSING_HEADER},
        // A Gemalto closing never counts as a bank that closed.
        {"closing, one refuses and one closes",
         "CHI",
         {acquirer("01", 0, true), acquirer("00", 321, false)},
         110,
         nullptr,
         CLOSING_HEADER},
        {"closing, refused", "CHI", {acquirer("01", 0, false)}, 110, "011", CLOSING_HEADER},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        nextRow();
        std::vector<std::string> answers;
        std::string receipt = r.header;
        for (const auto& p : r.parts) {
            answers.push_back(gemalto::totals(p));
            receipt += acquirerLine(p);
        }
        const std::vector<Step> script = acquirerScript(answers);
        ticket = "";  // totals and closings run without one
        startGemalto();
        pad->play(script);
        const std::string request = std::string("ECR;0001;") + r.code + ";";
        EXPECT_EQ(ask(request), withChecksum(request + "0;"));
        EXPECT_EQ(pollStates(), polledTo(r.state));
        expectScriptDone();
        if (r.error != nullptr) {
            EXPECT_EQ(ask("ECR;0001;GNE;" + t() + ";"), gne(r.error));
        }
        EXPECT_EQ(ask("ECR;0001;GSC;" + t() + ";"), gsc(receipt));
        EXPECT_EQ(ssa->received().size(), 0u);
    }
}

}  // namespace
