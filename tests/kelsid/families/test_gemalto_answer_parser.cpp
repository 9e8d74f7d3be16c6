// kelsid's Gemalto answer parser on the answers the PIN pad emulator builds: the amount request,
// payment and reversal outcomes with and without receipt, totals and closings of several
// acquirers, the refusal of every length the terminal does not send with its warning, and of a
// receipt length that runs past the frame or the receipt's place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelsid/setup/KelsidConstants.h"
#include "sim/pinpad_answers.h"
#include "sim/pinpad_codec.h"
#include "support/answer_parser_call.h"
#include "support/totals_receipt.h"

namespace {

using pinpadsim::frame;
using testsupport::kTmoChiusura;
using testsupport::kTmoPagamento;
using testsupport::kTmoTotali;
using testsupport::kUntouchedBytes;
using testsupport::kUntouchedSeconds;
using testsupport::ParsedAnswer;
namespace gemalto = pinpadsim::gemalto;

// Gemalto's bold and normal codes around a word, with GRASSETTO "B" and NORMALE "N".
const std::string RECEIPT_BYTES = "\x14PAGAMENTO\x13\nEUR 12,50\n";
// Each Gemalto code in RECEIPT_BYTES becomes the text set for it in SetUp, so B comes before
// PAGAMENTO and N after it.
const std::string RECEIPT_TEXT = "BPAGAMENTON\nEUR 12,50\n";
constexpr std::size_t kLengthAt = 32;  // receipt length in the body of an "E" with receipt

// Payment frames of both 34 and 36 bytes draw this warning.
const char* const kPaymentLengthWarning =
    "*** ATTENZIONE *** Ricevuto messaggio di esito pagamento con lunghezza <> da 35 o maggiore "
    "uguale di 37: ";

// Builds an "E" outcome that carries a receipt, with outcome "00" unless one is given.
gemalto::CardOutcome withReceipt(const std::string& receipt, const char* outcome = "00") {
    gemalto::CardOutcome c;
    c.outcome = outcome;
    c.receipt = receipt;
    return c;
}

// An "E" with receipt whose length field announces `announced` bytes.
std::string announcing(const std::string& announced, const std::string& receipt) {
    std::string body = gemalto::cardOutcome(withReceipt(receipt));
    // Only the 4-digit length field changes, so the declared length can differ from the receipt
    // actually sent.
    body.replace(kLengthAt, announced.size(), announced);
    return body;
}

// Builds one acquirer's totals answer with a fixed amount of 12345 euros and 67 cents.
gemalto::Totals acquirer(const char* outcome, bool more, const char* id = "12345678") {
    gemalto::Totals t;
    t.outcome = outcome;
    t.more = more;
    t.terminalId = id;
    t.euros = 12345;
    t.cents = 67;
    return t;
}

class GemaltoAnswerParser : public testsupport::AnswerParserTest {
  protected:
    // Runs the base setup first, then selects the Gemalto terminal type and sets the bold and
    // normal texts that receipt conversion puts in place of the codes.
    void SetUp() override {
        AnswerParserTest::SetUp();
        testsupport::useTerminalType(TerminalType::GEMALTO);
        copyText(grassetto, sizeof grassetto, "B");
        copyText(normale, sizeof normale, "N");
    }
};

TEST_F(GemaltoAnswerParser, AmountRequestIsAnsweredAndAwaitsTheOutcome) {
    const ParsedAnswer parsed =
        parseGemalto(TerminalOp::PAGAMENTO, frame(gemalto::amountRequest()));
    EXPECT_EQ(parsed.result, 1);
    EXPECT_EQ(parsed.outcome, "00");
    // The reply body is 28 + 26 = 54 bytes, which is 57 with the frame's 3.
    EXPECT_EQ(parsed.answerLength, "57");
    EXPECT_EQ(parsed.answer, frame(" 12345678I    12500000000001" + std::string(26, '0')));
    // The parser then waits for a 35-byte payment outcome with kTmoPagamento, and has already
    // saved terminal id 12345678 to TERMIDLOGFILE.
    expectAwait(35, kTmoPagamento);
    EXPECT_EQ(testsupport::readFile(testsupport::homeFile(TERMIDLOGFILE)), "12345678");
    EXPECT_EQ(parsed.record, "");

    const ParsedAnswer longer =
        parseGemalto(TerminalOp::PAGAMENTO, frame(gemalto::amountRequest() + "X"));
    // A frame one byte longer than 13 is refused with outcome "01" and ends the await.
    EXPECT_EQ(longer.result, 0);
    EXPECT_EQ(longer.outcome, "01");
    EXPECT_EQ(longer.answerLength, "");
    expectAwait(0, 0);
    EXPECT_TRUE(log.lines().has('W',
                                "*** ATTENZIONE *** Ricevuto messaggio di richiesta importo "
                                "con lunghezza differente da 13: "));
}

TEST_F(GemaltoAnswerParser, PaymentAndReversalOutcomes) {
    const std::string shortBody = gemalto::cardOutcome();
    const struct {
        const char* name;
        int op;
        std::string frame;
        std::string outcome;
        std::string receipt;
        std::string datiAgg;
        bool missingReceiptLine;
    } cases[] = {
        {"payment without receipt", TerminalOp::PAGAMENTO, frame(shortBody), "00", "", "", false},
        {"payment with receipt", TerminalOp::PAGAMENTO,
         frame(gemalto::cardOutcome(withReceipt(RECEIPT_BYTES))), "00", RECEIPT_TEXT, "4|", false},
        {"refused payment with receipt", TerminalOp::PAGAMENTO,
         frame(gemalto::cardOutcome(withReceipt(RECEIPT_BYTES, "01"))), "01", RECEIPT_TEXT, "4|",
         false},
        {"payment of 37 bytes, receipt length 0", TerminalOp::PAGAMENTO, frame(shortBody + "00"),
         "00", "", "4|", true},
        {"payment with an empty receipt", TerminalOp::PAGAMENTO,
         frame(gemalto::cardOutcome(withReceipt(""))), "00", "", "4|", true},
        {"reversal without receipt", TerminalOp::STORNO, frame(shortBody), "00", "", "", false},
        {"reversal with receipt", TerminalOp::STORNO,
         frame(gemalto::cardOutcome(withReceipt(RECEIPT_BYTES))), "00", RECEIPT_TEXT, "4|", false},
        {"reversal with an empty receipt", TerminalOp::STORNO,
         frame(gemalto::cardOutcome(withReceipt(""))), "00", "", "4|", false},
    };
    // Instead of calling SetUp, this loop resets the receipt, the data, the driver operation, the
    // log and the await by hand.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setcScontr("", false);
        setcDatiAgg("", false);
        driver->beginOperation();
        log.lines().clear();
        numBytesAttesi = kUntouchedBytes;
        timeoutBytesAttesi = kUntouchedSeconds;
        const ParsedAnswer parsed = parseGemalto(c.op, c.frame);
        EXPECT_EQ(parsed.result, 1);
        EXPECT_EQ(parsed.outcome, c.outcome);
        EXPECT_EQ(parsed.receipt, c.receipt);
        EXPECT_EQ(std::string(driver->getTextBuffer()), c.receipt);
        // Any answer with a receipt length field, empty or not, sets datiAgg to "4|"; the short
        // answer leaves it empty.
        EXPECT_EQ(parsed.datiAgg, c.datiAgg);
        EXPECT_EQ(parsed.answerLength, "");
        expectAwait(0, 0);
        // A zero receipt length warns only for payments; the reversal with an empty receipt gives
        // no warning.
        EXPECT_EQ(log.lines().has('W', "Scontrino non presente"), c.missingReceiptLine);
    }
}

TEST_F(GemaltoAnswerParser, UnusableAnswersAreRefusedWithTheirWarning) {
    const std::string shortBody = gemalto::cardOutcome();
    const std::string receipt(1999, 'A');
    // Offset 9 of the body holds the message code that the code cases overwrite. The last three
    // cases declare a receipt length that runs past the frame or over 1999.
    const struct {
        const char* name;
        int op;
        std::string frame;
        const char* warning;
    } cases[] = {
        {"payment of 36 bytes", TerminalOp::PAGAMENTO, frame(shortBody + "0"),
         kPaymentLengthWarning},
        {"payment of 34 bytes", TerminalOp::PAGAMENTO, frame(shortBody.substr(0, 31)),
         kPaymentLengthWarning},
        {"payment with another code", TerminalOp::PAGAMENTO,
         frame(std::string(shortBody).replace(9, 1, "P")),
         "*** ATTENZIONE *** Ricevuto messaggio per l'operazione di pagamento con lunghezza non "
         "attesa: "},
        {"reversal of 36 bytes", TerminalOp::STORNO, frame(shortBody + "0"),
         "*** ATTENZIONE *** Ricevuto messaggio di esito Storno con lunghezza differente da 35 o "
         "maggiore uguale di 37:"},
        {"reversal with another code", TerminalOp::STORNO,
         frame(std::string(shortBody).replace(9, 1, "S")),
         "*** ATTENZIONE *** Ricevuto messaggio di esito Storno con codiceMsg diverso da E:"},
        {"totals of 36 bytes", TerminalOp::TOTALI, frame(gemalto::totals().substr(0, 33)),
         "*** ATTENZIONE *** Ricevuto messaggio di esito Totali con lunghezza differente da 37:"},
        {"totals with another code", TerminalOp::TOTALI,
         frame(gemalto::totals().replace(9, 1, "T")),
         "*** ATTENZIONE *** Ricevuto messaggio di esito Totali con codiceMsg diverso da E:"},
        {"closing of 38 bytes", TerminalOp::CHIUSURA, frame(gemalto::totals() + "0"),
         "*** ATTENZIONE *** Ricevuto messaggio di esito Chiusura di lunghezza pari a 37 ma senza "
         "codiceMsg E:"},
        {"closing with another code", TerminalOp::CHIUSURA,
         frame(gemalto::totals().replace(9, 1, "C")),
         "*** ATTENZIONE *** Ricevuto messaggio di esito Chiusura di lunghezza pari a 37 ma senza "
         "codiceMsg E:"},
        // A declared receipt length must lie before the ETX and within 1999 bytes.
        {"receipt length past the frame", TerminalOp::PAGAMENTO, frame(announcing("0021", "ABC")),
         "scomponiMsgInGemalto: Ricevuto messaggio con codice 69 e lunghezza dichiarata 21"},
        {"37 bytes announcing a receipt", TerminalOp::PAGAMENTO, frame(shortBody + "12"),
         "scomponiMsgInGemalto: Ricevuto messaggio con codice 69 e lunghezza dichiarata 12"},
        {"receipt of 2000 bytes", TerminalOp::STORNO, frame(announcing("2000", receipt + "A")),
         "scomponiMsgInGemalto: Ricevuto messaggio con codice 69 e lunghezza dichiarata 2000"},
    };
    // SetUp is not called here, so only the await is reset per case and the log keeps every
    // earlier warning.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        numBytesAttesi = kUntouchedBytes;
        timeoutBytesAttesi = kUntouchedSeconds;
        const ParsedAnswer parsed = parseGemalto(c.op, c.frame);
        EXPECT_EQ(parsed.result, 0) << c.frame.size();
        EXPECT_EQ(parsed.outcome, "");
        EXPECT_EQ(parsed.receipt, "");
        EXPECT_EQ(parsed.datiAgg, "");
        // Each refusal ends the await and leaves outcome, receipt and data empty.
        expectAwait(0, 0);
        EXPECT_TRUE(log.lines().has('W', c.warning)) << log.lines().dump();
    }
    // The longest receipt that fits is taken whole.
    const ParsedAnswer longest =
        parseGemalto(TerminalOp::PAGAMENTO, frame(announcing("1999", receipt)));
    EXPECT_EQ(longest.result, 1);
    // 1999 is the largest length accepted. The result gains one byte per full 24 received bytes,
    // so 1999 + 83 = 2082.
    EXPECT_EQ(longest.receipt.size(), 1999u + 1999u / 24u);
}

// A 36-byte payment is warned of, but the logged line does not contain the card number.
TEST_F(GemaltoAnswerParser, WarningsInClearMaskTheCardNumber) {
    parseGemalto(TerminalOp::PAGAMENTO, frame(gemalto::cardOutcome() + "0"));
    EXPECT_TRUE(log.lines().has('W', kPaymentLengthWarning));
    EXPECT_FALSE(log.lines().has('W', pinpadsim::kCardNumber)) << log.lines().dump();
}

TEST_F(GemaltoAnswerParser, TotalsOfTwoAcquirersGiveOneHeaderAndTwoLines) {
    setcDatiAgg("OLD", false);
    const ParsedAnswer first =
        parseGemalto(TerminalOp::TOTALI, frame(gemalto::totals(acquirer("00", true))));
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(first.outcome, "00");
    // The first answer already empties the additional data that held OLD.
    EXPECT_EQ(first.datiAgg, "");
    // Another totals frame of 37 bytes is awaited: 34 body bytes plus the frame's 3.
    expectAwait(37, kTmoTotali);

    const ParsedAnswer second =
        parseGemalto(TerminalOp::TOTALI, frame(gemalto::totals(acquirer("01", false, "87654321"))));
    EXPECT_EQ(second.result, 1);
    EXPECT_EQ(second.outcome, "01");
    expectAwait(0, 0);
    EXPECT_EQ(second.receipt, testsupport::kTotalsHeader +
                                  testsupport::acquirerLine("12345678", true, 12345, 67) +
                                  testsupport::acquirerLine("87654321", false, 0, 0));
    EXPECT_EQ(sommaQuadrature, 2);
    EXPECT_FALSE(esitoQuadratura);
    EXPECT_EQ(std::string(driver->getTextBuffer()), "");
}

TEST_F(GemaltoAnswerParser, ClosingKeepsTheBankFlagAndWaitsItsOwnTime) {
    const ParsedAnswer parsed =
        parseGemalto(TerminalOp::CHIUSURA, frame(gemalto::totals(acquirer("00", true))));
    EXPECT_EQ(parsed.result, 1);
    EXPECT_EQ(parsed.receipt,
              testsupport::kClosingHeader + testsupport::acquirerLine("12345678", true, 12345, 67));
    // With more to come, a closing waits with kTmoChiusura and leaves EsitoChiusuraBankFlag false,
    // while the approved acquirer sets esitoQuadratura.
    expectAwait(37, kTmoChiusura);
    EXPECT_FALSE(EsitoChiusuraBankFlag);
    EXPECT_TRUE(esitoQuadratura);

    // A flag of neither value leaves the await as it was.
    numBytesAttesi = kUntouchedBytes;
    timeoutBytesAttesi = kUntouchedSeconds;
    std::string body = gemalto::totals(acquirer("00", false));
    // Offset 31 of the totals body is the more flag, and X is neither of its values.
    body[31] = 'X';
    EXPECT_EQ(parseGemalto(TerminalOp::CHIUSURA, frame(body)).result, 1);
    expectAwait(kUntouchedBytes, kUntouchedSeconds);
}

TEST_F(GemaltoAnswerParser, OtherOperationsOnlySaveTheTerminalId) {
    const ParsedAnswer parsed = parseGemalto(
        TerminalOp::CONFERMA, frame(gemalto::totals(acquirer("00", false, "11112222"))));
    EXPECT_EQ(parsed.result, 1);
    EXPECT_EQ(parsed.outcome, "");
    EXPECT_EQ(parsed.receipt, "");
    expectAwait(kUntouchedBytes, kUntouchedSeconds);
    // Another operation still saves the terminal id carried by the answer.
    EXPECT_EQ(testsupport::readFile(testsupport::homeFile(TERMIDLOGFILE)), "11112222");

    // A frame too short for the whole terminal id leaves the file as it was.
    parseGemalto(TerminalOp::CONFERMA, frame("1234"));
    // A 4-byte frame is too short for the 8-byte id, so the file keeps 11112222.
    EXPECT_EQ(testsupport::readFile(testsupport::homeFile(TERMIDLOGFILE)), "11112222");
}

}  // namespace
