// kelsid's Ingenico-family answer parser on the answers of a card payment and a card reversal
// as the PIN pad emulator builds them: the amount request and its answer, outcome, receipt,
// additional data, card values and record of "P" and "S", the fixed receipts, the PagoBancomat
// test on the receipt, and the refusals of short frames, unexpected codes and declared receipt
// lengths beyond what was sent or where it goes, without the card number in a clear line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelsid/setup/KelsidConstants.h"
#include "sim/pinpad_answers.h"
#include "sim/pinpad_codec.h"
#include "support/answer_parser_call.h"

namespace {

using pinpadsim::Family;
using pinpadsim::frame;
using pinpadsim::receiptOf;
using testsupport::kTmoPagamento;
using testsupport::kUntouchedBytes;
using testsupport::kUntouchedSeconds;
using testsupport::ParsedAnswer;
namespace ingenico = pinpadsim::ingenico;

// The card field as the answer carries it. kCardShown is the field without its first three
// characters, as the parser reports it. kCardMasked keeps the field's 19 places with all but the
// last four starred, as warning lines show it.
constexpr char kCardField[] = "0004000123412341234";  // the card number as the answer carries it
constexpr char kCardShown[] = "4000123412341234";
constexpr char kCardMasked[] = "***************1234";
// Record heads for an answer with and without a receipt, and the text that follows an approved
// outcome's fields.
const std::string HEAD_RECEIPT = "PEL-!-ZQLV.LIBR2;X000000000002024;&&&;";
const std::string HEAD_PLAIN = "PEL-!-ZQLV.LIBR;X000000000002024;***;";
const std::string OK_TEXT = "OK;TRANSAZIONE ESEGUITA CORRETTAMENTE;";

// Receipt lines that give the record its date, time and authorization code; the last one may
// hold line feed codes of its own.
std::vector<std::string> receiptLines(const std::string& last) {
    // In records with a receipt, the DATA line gives 20240312 and 104500 and the AUT line gives
    // A1B2C3.
    return {"PAGAMENTO", "DATA 12/03/24 ORA 10:45", "AUT. A1B2C3", last};
}
std::string converted(std::string last) {
    // Byte 0x7D becomes a line feed, and every line is closed by one, as the parser's text has it.
    for (char& c : last)
        if (c == '\x7D') c = '\n';
    return "PAGAMENTO\nDATA 12/03/24 ORA 10:45\nAUT. A1B2C3\n" + last + "\n";
}

std::vector<std::string> fieldsOf(const std::string& record) {
    // Splits at each ';'. Text after the last one is dropped, which loses nothing because records
    // end with ';'.
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t at; (at = record.find(';', from)) != std::string::npos; from = at + 1)
        fields.push_back(record.substr(from, at - from));
    return fields;
}

// A record without receipt with its clock fields (body fields 5 and 6) written as <date> and
// <time> once they are checked to be 8 and 6 digits.
std::string clockMasked(const std::string& record) {
    // Fields 7 and 8 are the fifth and sixth after the head's three. Records with fewer fields,
    // such as the empty record of a refusal, come back unchanged.
    std::vector<std::string> f = fieldsOf(record);
    if (f.size() < 9) return record;
    EXPECT_EQ(f[7].size(), 8u) << record;
    EXPECT_EQ(f[8].size(), 6u) << record;
    f[7] = "<date>";
    f[8] = "<time>";
    std::string masked;
    for (const std::string& field : f) masked += field + ";";
    return masked;
}

std::string paymentBody(const ingenico::Payment& p) {
    return ingenico::payment(p);
}

class AnswerParserCards : public testsupport::AnswerParserTest {};

TEST_F(AnswerParserCards, AmountRequestIsAnsweredWithTheAmountAndAwaitsThePayment) {
    // The amount request is answered with a 57-byte frame: a 28-character head starting with the
    // terminal id, 26 zeros, then STX, ETX and LRC (28 + 26 + 3). The 52-byte payment answer is
    // awaited next, and the amount is logged.
    const ParsedAnswer parsed = parse(TerminalOp::PAGAMENTO, frame(ingenico::amountRequest()));
    EXPECT_EQ(parsed.result, 1);
    EXPECT_EQ(parsed.outcome, "00");
    EXPECT_EQ(parsed.answerLength, "57");
    EXPECT_EQ(parsed.answer, frame("123456780I    12500000000001" + std::string(26, '0')));
    expectAwait(52, kTmoPagamento);
    EXPECT_EQ(TransID_SSA, 1);
    EXPECT_EQ(testsupport::readFile(testsupport::homeFile(IMPORTOLOGFILE)), "1250");
}

TEST_F(AnswerParserCards, AmountRequestOfAnotherLengthIsRefused) {
    // Requests one byte or forty bytes longer than the 13-byte layout are refused with outcome 01.
    for (const std::string& body :
         {ingenico::amountRequest() + "X", ingenico::amountRequest() + std::string(40, '0')}) {
        SCOPED_TRACE(body);
        // Set first, so that expectAwait(0, 0) shows the refusal wrote the wait.
        numBytesAttesi = kUntouchedBytes;
        const ParsedAnswer parsed = parse(TerminalOp::PAGAMENTO, frame(body));
        EXPECT_EQ(parsed.result, 0);
        EXPECT_EQ(parsed.outcome, "01");
        EXPECT_EQ(parsed.answerLength, "");
        expectAwait(0, 0);
        EXPECT_TRUE(log.lines().has('W', "lunghezza differente da 13 con codice I"));
    }
}

TEST_F(AnswerParserCards, AmountAnswerBuilders) {
    // Not empty at the start, to show that the builder clears it.
    char answer[testsupport::kAnswerBuffer] = "OLD";
    char length[Port232::ANSWER_LENGTH_SIZE] = {0};
    TransID_SSA = 5;
    // For a reversal nothing is built. Answer and length come back empty, only TransID_SSA is
    // reset to 1, and the wait is left as it was.
    EXPECT_EQ(Port232::creaMsgOperazioniINGENICO2(TerminalOp::STORNO, "12345678", 1, answer,
                                                  sizeof answer, length, sizeof length),
              1);
    EXPECT_EQ(std::string(answer), "");
    EXPECT_EQ(std::string(length), "");
    EXPECT_EQ(TransID_SSA, 1);
    expectAwait(kUntouchedBytes, kUntouchedSeconds);
    EXPECT_FALSE(testsupport::fileExists(testsupport::homeFile(IMPORTOLOGFILE)));

    // Gemalto: nine characters of terminal id, the 35-byte outcome awaited, no transaction id.
    TransID_SSA = 5;
    // Same 28-character head as the Ingenico answer, but with the nine-character id given.
    EXPECT_EQ(Port232::creaMsgOperazioniGEMALTO2(TerminalOp::PAGAMENTO, "123456789", 1, answer,
                                                 sizeof answer, length, sizeof length),
              1);
    EXPECT_EQ(std::string(length), "57");
    // Compared as 57 bytes, since the frame's LRC may be any byte, zero included.
    EXPECT_EQ(std::string(answer, 57),
              frame("123456789I    12500000000001" + std::string(26, '0')));
    EXPECT_EQ(TransID_SSA, 5);
    expectAwait(35, kTmoPagamento);
    EXPECT_EQ(testsupport::readFile(testsupport::homeFile(IMPORTOLOGFILE)), "1250");

    // An answer that does not fit is not built.
    numBytesAttesi = kUntouchedBytes;
    // A 20-byte buffer cannot take the 57-byte frame, so the builder reports 0 and touches neither
    // the length nor the wait.
    char small[20] = {0};
    char noLength[Port232::ANSWER_LENGTH_SIZE] = {0};
    EXPECT_EQ(Port232::creaMsgOperazioniGEMALTO2(TerminalOp::PAGAMENTO, "123456789", 1, small,
                                                 sizeof small, noLength, sizeof noLength),
              0);
    EXPECT_EQ(std::string(noLength), "");
    EXPECT_EQ(numBytesAttesi, kUntouchedBytes);
}

TEST_F(AnswerParserCards, PaymentAnswers) {
    // In these cases the leading digit of the additional data goes with the record's kind and code
    // fields: 0 with PGB and 00, 1 with PGC and 01, and an empty digit with both empty. A card
    // type of 9 gives CARD_TYPE_NONE.
    struct Case {
        const char* name;
        const char* outcome;
        char cardType;
        bool withReceipt;
        std::string last;  // last receipt line
        std::string receipt;
        std::string datiAgg;
        int tipoCarta;
        std::string record;  // clock fields masked for a record without receipt
    } cases[] = {
        {"approved debit card without receipt", "00", '2', false, "", "\nPAGAMENTO ESEGUITO\n",
         std::string("0|") + kCardField, 2,
         HEAD_PLAIN + "00000;12345678;PGB;000000;<date>;<time>;00;;EUR;1250;" + kCardShown + ";;" +
             OK_TEXT + ";"},
        {"approved card of another type without receipt", "00", '9', false, "",
         "\nPAGAMENTO ESEGUITO\n", std::string("|") + kCardField, CARD_TYPE_NONE,
         HEAD_PLAIN + ";12345678;;000000;<date>;<time>;;;EUR;1250;" + kCardShown + ";;" + OK_TEXT +
             ";"},
        {"debit application in the receipt of a card of type 4", "00", '4', true, "A0000001410001",
         converted("A0000001410001"), std::string("0|") + kCardField, 4,
         HEAD_RECEIPT + "00000;12345678;PGB;000000;20240312;104500;00;;EUR;1250;" + kCardShown +
             ";;" + OK_TEXT + "A1B2C3;;" + converted("A0000001410001") + ";RANGHI;"},
        {"debit pair in the receipt", "00", '4', true, "00000013599\x7DINCOOPERAZIONE",
         converted("00000013599\x7DINCOOPERAZIONE"), std::string("0|") + kCardField, 4,
         HEAD_RECEIPT + "00000;12345678;PGB;000000;20240312;104500;00;;EUR;1250;" + kCardShown +
             ";;" + OK_TEXT + "A1B2C3;;" + converted("00000013599\x7DINCOOPERAZIONE") + ";RANGHI;"},
        {"debit card type without the receipt's marks", "00", '2', true, "00000013599",
         converted("00000013599"), std::string("1|") + kCardField, 2,
         HEAD_RECEIPT + "00000;12345678;PGC;000000;20240312;104500;01;;EUR;1250;" + kCardShown +
             ";;" + OK_TEXT + "A1B2C3;;" + converted("00000013599") + ";RANGHI;"},
        {"refused with receipt", "01", '4', true, "RIFIUTATA", converted("RIFIUTATA"),
         std::string("1|") + kCardField, 4, ""},
        {"refused without receipt", "01", '4', false, "", "", std::string("1|") + kCardField, 4,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs again per case, so globals, home files and the log start clean.
        SetUp();
        ingenico::Payment p;
        p.outcome = c.outcome;
        p.cardType = c.cardType;
        // A receipt is built only for cases that have one. Approved answers without one get the
        // fixed text instead.
        if (c.withReceipt) p.receipt = receiptOf(Family::Ingenico, receiptLines(c.last));
        const ParsedAnswer parsed = parse(TerminalOp::PAGAMENTO, frame(paymentBody(p)));
        EXPECT_EQ(parsed.result, 1);
        EXPECT_EQ(parsed.outcome, c.outcome);
        EXPECT_EQ(parsed.answerLength, "");
        EXPECT_EQ(parsed.receipt, c.receipt);
        EXPECT_EQ(std::string(driver->getTextBuffer()), c.receipt);
        EXPECT_EQ(parsed.datiAgg, c.datiAgg);
        EXPECT_EQ(gtipoCarta, c.tipoCarta);
        EXPECT_EQ(std::string(gpanCarta), kCardShown);
        EXPECT_EQ(std::string(gtermid), pinpadsim::kTerminalId);
        // Records with a receipt take their date and time from its lines and are compared whole.
        EXPECT_EQ(c.withReceipt ? parsed.record : clockMasked(parsed.record), c.record);
        expectAwait(0, 0);
        const bool saved = testsupport::fileExists(testsupport::homeFile(TERMIDLOGFILE));
        // The terminal id file is written for approved payments only.
        EXPECT_EQ(saved, std::string(c.outcome) == "00");
        // The missing-receipt line is logged only for a refusal that has no receipt.
        EXPECT_EQ(log.lines().has('I', "ScomponiMsgInIngenico: Scontrino non presente"),
                  !c.withReceipt && std::string(c.outcome) != "00");
    }
}

TEST_F(AnswerParserCards, NoRecordWithoutTheNotificationHost) {
    // Without a notification port no record is built, for payments and reversals alike.
    PORT_SSA_SERVER = 0;
    ingenico::Payment p;
    p.receipt = receiptOf(Family::Ingenico, receiptLines("X"));
    EXPECT_EQ(parse(TerminalOp::PAGAMENTO, frame(paymentBody(p))).record, "");
    EXPECT_EQ(parse(TerminalOp::STORNO, frame(ingenico::reversal())).record, "");
}

TEST_F(AnswerParserCards, TransactionDataGoesIntoOneRecord) {
    // The cash-register data goes into the record right after the OK text and is cleared once
    // used.
    copyText(tmp_TRANS_IDENT_SSA, sizeof tmp_TRANS_IDENT_SSA, "DATI-CASSA");
    const ParsedAnswer parsed = parse(TerminalOp::PAGAMENTO, frame(paymentBody({})));
    EXPECT_NE(parsed.record.find(OK_TEXT + ";DATI-CASSA;"), std::string::npos) << parsed.record;
    EXPECT_EQ(std::string(tmp_TRANS_IDENT_SSA), "");
}

TEST_F(AnswerParserCards, ReversalAnswers) {
    struct Case {
        const char* name;
        const char* outcome;
        bool withReceipt;
        std::string receipt;
        std::string record;
    } cases[] = {
        {"approved without receipt", "00", false, "\nSTORNO ESEGUITO\n",
         HEAD_PLAIN + "00000;12345678;STN;000000;<date>;<time>; ;;EUR;1250;" + kCardShown + ";;" +
             OK_TEXT + ";"},
        {"approved with receipt", "00", true, converted("STORNO"),
         HEAD_RECEIPT + "00000;12345678;STN;000000;20240312;104500; ;;EUR;1250;" + kCardShown +
             ";;" + OK_TEXT + "A1B2C3;;" + converted("STORNO") + ";RANGHI;"},
        {"refused with receipt", "01", true, converted("STORNO"), ""},
        {"refused without receipt", "01", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ingenico::Reversal r;
        r.outcome = c.outcome;
        if (c.withReceipt) r.receipt = receiptOf(Family::Ingenico, receiptLines("STORNO"));
        const ParsedAnswer parsed = parse(TerminalOp::STORNO, frame(ingenico::reversal(r)));
        EXPECT_EQ(parsed.result, 1);
        EXPECT_EQ(parsed.outcome, c.outcome);
        EXPECT_EQ(parsed.receipt, c.receipt);
        EXPECT_EQ(std::string(driver->getTextBuffer()), c.receipt);
        EXPECT_EQ(parsed.datiAgg, std::string("|") + kCardField);
        EXPECT_EQ(c.withReceipt ? parsed.record : clockMasked(parsed.record), c.record);
        EXPECT_EQ(gtipoCarta, CARD_TYPE_NONE);
        expectAwait(0, 0);
        EXPECT_EQ(testsupport::readFile(testsupport::homeFile(TERMIDLOGFILE)),
                  pinpadsim::kTerminalId);
    }
}

TEST_F(AnswerParserCards, ReversalAnswerWithAnotherCodeStillKeepsTheTerminalId) {
    std::string body = ingenico::reversal();
    // A new terminal id, and an unknown code at byte 9 where the code sits. The answer is refused,
    // but its terminal id is still saved.
    body.replace(0, 8, "87654321");
    body[9] = 'X';
    const ParsedAnswer parsed = parse(TerminalOp::STORNO, frame(body));
    EXPECT_EQ(parsed.result, 0);
    expectAwait(0, 0);
    EXPECT_EQ(testsupport::readFile(testsupport::homeFile(TERMIDLOGFILE)), "87654321");
}

// A body whose receipt length field says more than the bytes that follow it.
std::string claimingMore(std::string body, std::size_t lengthAt, const char* claimed) {
    body.replace(lengthAt - 1, 4, claimed);  // offsets of the framed answer count STX as 0
    return body;
}

TEST_F(AnswerParserCards, UnusableAnswersChangeNothingButTheAwait) {
    // A receipt of RECEIPT_BYTES_SIZE bytes, one more than the largest accepted in the next test,
    // declares more than its place holds.
    ingenico::Payment withReceipt;
    withReceipt.receipt = receiptOf(Family::Ingenico, receiptLines("X"));
    ingenico::Payment huge;
    huge.receipt = std::string(Port232::RECEIPT_BYTES_SIZE, 'R');
    ingenico::Reversal hugeReversal;
    hugeReversal.receipt = huge.receipt;
    const std::string payment = paymentBody({});
    const struct Case {
        const char* name;
        int op;
        std::string frame;
        const char* warning;
    } cases[] = {
        {"payment of 53 bytes", TerminalOp::PAGAMENTO, frame(payment.substr(0, payment.size() - 1)),
         "esito pagamento con lunghezza <> da 55"},
        {"payment with another code", TerminalOp::PAGAMENTO, frame(ingenico::reversal()),
         "pagamento con codice non atteso"},
        {"payment claiming a receipt it lacks", TerminalOp::PAGAMENTO,
         frame(claimingMore(payment, 48, "0010")), "lunghezza dichiarata 10"},
        {"payment claiming one byte more than it has", TerminalOp::PAGAMENTO,
         frame(claimingMore(paymentBody(withReceipt), 48, "0066")), "lunghezza dichiarata 66"},
        {"payment receipt larger than its place", TerminalOp::PAGAMENTO, frame(paymentBody(huge)),
         "lunghezza dichiarata 8000"},
        {"reversal of 37 bytes", TerminalOp::STORNO,
         frame(ingenico::reversal().substr(0, ingenico::reversal().size() - 1)),
         "esito storno con lunghezza <> da 38"},
        {"reversal with another code", TerminalOp::STORNO, frame(payment),
         "storno con codice non atteso"},
        {"reversal claiming a receipt it lacks", TerminalOp::STORNO,
         frame(claimingMore(ingenico::reversal(), 32, "9999")), "lunghezza dichiarata 9999"},
        {"reversal receipt larger than its place", TerminalOp::STORNO,
         frame(ingenico::reversal(hugeReversal)), "lunghezza dichiarata 8000"},
        {"a bare frame", TerminalOp::PAGAMENTO, frame(""), "codice non atteso"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // A receipt set before the parse must survive every refusal unchanged.
        setcScontr("PRIMA", false);
        const ParsedAnswer parsed = parse(c.op, c.frame);
        EXPECT_EQ(parsed.result, 0);
        EXPECT_EQ(parsed.outcome, "");
        EXPECT_EQ(parsed.receipt, "PRIMA");
        EXPECT_EQ(parsed.datiAgg, "");
        EXPECT_EQ(parsed.record, "");
        EXPECT_EQ(std::string(gpanCarta), "");
        expectAwait(0, 0);
        EXPECT_TRUE(log.lines().has('W', c.warning)) << log.lines().dump();
    }
}

TEST_F(AnswerParserCards, LargestReceiptIsTakenAndItsTextCutToItsPlace) {
    ingenico::Payment p;
    // The largest receipt that fits its place is accepted.
    p.receipt = std::string(Port232::RECEIPT_BYTES_SIZE - 1, 'R');
    const ParsedAnswer parsed = parse(TerminalOp::PAGAMENTO, frame(paymentBody(p)));
    EXPECT_EQ(parsed.result, 1);
    EXPECT_EQ(parsed.outcome, "00");
    // The text ends before the first byte whose conversion no longer fits.
    EXPECT_LE(parsed.receipt.size(), SCONTRINO_SIZE - 1);
    EXPECT_GE(parsed.receipt.size(), SCONTRINO_SIZE - 2);
    // The text is laid out in 24-character lines, each closed by a line feed, so a byte at a
    // line's end needs two places. That is why the size may fall one short of SCONTRINO_SIZE - 1.
    EXPECT_EQ(parsed.receipt.substr(0, 25), std::string(24, 'R') + "\n");
    EXPECT_TRUE(log.lines().has('W', "Scontrino troncato"));
}

TEST_F(AnswerParserCards, ClearLinesShowOnlyTheLastDigitsOfTheCard) {
    // Three refused answers: a short payment, a payment parsed as a reversal, and a payment
    // claiming a receipt it lacks.
    const std::string payment = paymentBody({});
    parse(TerminalOp::PAGAMENTO, frame(payment.substr(0, payment.size() - 1)));
    parse(TerminalOp::STORNO, frame(payment));
    parse(TerminalOp::PAGAMENTO, frame(claimingMore(payment, 48, "0010")));
    // Two warnings carry the masked number, and no line other than an info line may carry it in
    // clear.
    EXPECT_EQ(log.lines().count('W', kCardMasked), 2) << log.lines().dump();
    for (const auto& line : log.lines().lines()) {
        if (line.level == 'I') continue;
        EXPECT_EQ(line.text.find(kCardShown), std::string::npos) << line.text;
    }
}

}  // namespace
