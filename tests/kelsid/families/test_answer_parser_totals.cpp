// kelsid's Ingenico-family answer parser on the totals, closing, reprint and voucher answers the
// PIN pad emulator builds: one header over the acquirers' lines, the flags and awaits of several
// acquirers, the long form with the terminal's receipt, the reprinted receipt, the '$'-separated
// outcome of meal and celiac vouchers with the failure text of an unusable one, and the refusal
// of lengths that run past what was sent or where it goes.
#include <gtest/gtest.h>

#include <string>

#include "sim/pinpad_answers.h"
#include "sim/pinpad_codec.h"
#include "support/answer_parser_call.h"
#include "support/totals_receipt.h"

namespace {

using pinpadsim::Family;
using pinpadsim::frame;
using pinpadsim::receiptOf;
using testsupport::kTmoChiusura;
using testsupport::kTmoTotali;
using testsupport::kUntouchedBytes;
using testsupport::kUntouchedSeconds;
using testsupport::ParsedAnswer;
namespace ingenico = pinpadsim::ingenico;

// TOTALS_HEADER and CLOSING_HEADER open the receipt that short totals and closing answers build;
// DONE and NOT_DONE end each acquirer's line according to its outcome.
const std::string TOTALS_HEADER = testsupport::kTotalsHeader;
const std::string CLOSING_HEADER = testsupport::kClosingHeader;
const std::string DONE = testsupport::kAcquirerDone;
const std::string NOT_DONE = testsupport::kAcquirerNotDone;
// Every record of a totals or closing answer starts with this prefix, followed by TOT or CHI.
const std::string RECORD_HEAD = "PEL-!-ZQLV.LIBR;X000000000002024;***;00000;12345678;";
// The failure text, blanks included, around which both voucher failure texts below are built.
const std::string WRONG = " Messaggio non corretto ";

// Builds one acquirer's short totals answer with a fixed amount of 12345 euros and 67 cents. The
// amount reaches the receipt only for outcome "00", so an acquirer refused with "01" prints EUR
// 0,00.
ingenico::Totals acquirer(char code, const char* outcome, bool more, const char* id = "12345678") {
    ingenico::Totals t;
    t.code = code;
    t.outcome = outcome;
    t.more = more;
    t.terminalId = id;
    t.euros = 12345;
    t.cents = 67;
    return t;
}

// Takes the answer by value, so each caller gets its own copy. Setting a receipt, even an empty
// one, gives the long form, whose 4-digit receipt length follows the 29 bytes of the short body.
ingenico::Totals withReceipt(ingenico::Totals t, const std::string& receipt) {
    t.receipt = receipt;
    return t;
}

class AnswerParserTotals : public testsupport::AnswerParserTest {};

// Two short totals answers, the first flagged for more: the first only sets the await and the
// record, and the second ends the receipt with both acquirers' lines.
TEST_F(AnswerParserTotals, TwoAcquirersGiveOneHeaderAndTwoLines) {
    const ParsedAnswer first =
        parse(TerminalOp::TOTALI, frame(ingenico::totals(acquirer('T', "00", true))));
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(first.outcome, "00");
    // More answers follow, so the parser waits for another 32-byte frame: the 29-byte short body
    // plus the 3 bytes frame() adds.
    expectAwait(32, kTmoTotali);
    // rfind at 0 checks the prefix. The amount goes into the record as 16 digits, so 12345 euros
    // and 67 cents become 0000000001234567.
    EXPECT_EQ(first.record.rfind(RECORD_HEAD + "TOT;000000;", 0), 0u) << first.record;
    EXPECT_NE(first.record.find(";99;;EUR;0000000001234567;;;OK;"), std::string::npos);

    const ParsedAnswer second =
        parse(TerminalOp::TOTALI, frame(ingenico::totals(acquirer('T', "01", false, "87654321"))));
    EXPECT_EQ(second.result, 1);
    EXPECT_EQ(second.outcome, "01");
    expectAwait(0, 0);
    // The refused last acquirer writes no record.
    EXPECT_EQ(second.record, "");
    EXPECT_EQ(second.receipt, TOTALS_HEADER + "\n12345678    EUR 12345,67" + DONE +
                                  "\n87654321        EUR 0,00" + NOT_DONE);
    // Both acquirers are counted. The one refused with "01" leaves esitoQuadratura false and the
    // bank flag unset, and the short form never reaches the driver's text buffer.
    EXPECT_EQ(sommaQuadrature, 2);
    EXPECT_FALSE(esitoQuadratura);
    EXPECT_FALSE(EsitoChiusuraBankFlag);
    EXPECT_EQ(std::string(driver->getTextBuffer()), "");
}

// An approved last closing answer with code C sets both EsitoChiusuraBankFlag and esitoQuadratura,
// and its record uses CHI.
TEST_F(AnswerParserTotals, ApprovedClosingClosesTheBank) {
    const ParsedAnswer parsed =
        parse(TerminalOp::CHIUSURA, frame(ingenico::totals(acquirer('C', "00", false))));
    EXPECT_EQ(parsed.result, 1);
    EXPECT_EQ(parsed.receipt, CLOSING_HEADER + "\n12345678    EUR 12345,67" + DONE);
    EXPECT_TRUE(EsitoChiusuraBankFlag);
    EXPECT_TRUE(esitoQuadratura);
    EXPECT_EQ(parsed.record.rfind(RECORD_HEAD + "CHI;", 0), 0u) << parsed.record;
    expectAwait(0, 0);
}

TEST_F(AnswerParserTotals, OtherOutcomeAddsOnlyTheHeaderAndAnotherFlagKeepsTheAwait) {
    ingenico::Totals t = acquirer('T', "05", false);
    std::string body = ingenico::totals(t);
    // Offset 28 is the last byte of the 29-byte short body. '7' is neither the value for more
    // answers nor the one for the last answer.
    body[28] = '7';  // the "more answers" flag
    const ParsedAnswer parsed = parse(TerminalOp::TOTALI, frame(body));
    EXPECT_EQ(parsed.result, 1);
    EXPECT_EQ(parsed.outcome, "05");
    // Outcome "05" adds the header but no acquirer line and no record.
    EXPECT_EQ(parsed.receipt, TOTALS_HEADER);
    EXPECT_EQ(parsed.record, "");
    // Because the flag has neither value, the await keeps the fixture's untouched values.
    expectAwait(kUntouchedBytes, kUntouchedSeconds);
}

TEST_F(AnswerParserTotals, LongFormTakesTheTerminalReceipt) {
    const std::string receipt =
        receiptOf(Family::Ingenico, {"CHIUSURA", "DATA 01/02/24 ORA 09:30"});
    // Each case picks the operation, the acquirer code, Abil_Scon_Dett and the more flag, together
    // with the await these should give.
    struct Case {
        const char* name;
        int op;
        char code;
        int detail;
        bool more;
        int bytes;
        int seconds;
    } cases[] = {
        {"closing of another code, last", TerminalOp::CHIUSURA, 'X', 0, false, 0, 0},
        {"totals, more, short next", TerminalOp::TOTALI, 'T', 0, true, 32, kTmoTotali},
        {"closing, more, detailed next", TerminalOp::CHIUSURA, 'C', 1, true, 34, kTmoChiusura},
        {"closing, more, unknown detail", TerminalOp::CHIUSURA, 'C', 2, true, kUntouchedBytes,
         kUntouchedSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TEST_F runs SetUp once per test, so each case calls it again to start from fresh state.
        SetUp();
        // When more answers are due, Abil_Scon_Dett picks the next frame: 0 awaits 32 bytes with
        // kTmoTotali, 1 awaits 34 with kTmoChiusura, and 2 leaves the await untouched.
        Abil_Scon_Dett = c.detail;
        const ParsedAnswer parsed = parse(
            c.op, frame(ingenico::totals(withReceipt(acquirer(c.code, "00", c.more), receipt))));
        EXPECT_EQ(parsed.result, 1);
        // The receipt is the terminal's own, with each line ending in a newline, and it is also
        // written to the driver's text buffer.
        EXPECT_EQ(parsed.receipt, "CHIUSURA\nDATA 01/02/24 ORA 09:30\n");
        EXPECT_EQ(std::string(driver->getTextBuffer()), parsed.receipt);
        // In the long form a closing sets the bank flag even when the code is X.
        EXPECT_EQ(EsitoChiusuraBankFlag, c.op == TerminalOp::CHIUSURA);
        EXPECT_EQ(sommaQuadrature, 1);
        // The record takes date and time from the answer.
        EXPECT_NE(parsed.record.find(";20240201;093000;99;"), std::string::npos) << parsed.record;
        expectAwait(c.bytes, c.seconds);
    }
}

// A long form with an empty receipt gives a warning, no receipt and no record, and the refused
// "01" leaves esitoQuadratura false.
TEST_F(AnswerParserTotals, LongFormWithoutReceiptWarnsAndRefusedOneClearsTheTotalsOutcome) {
    const ParsedAnswer parsed = parse(
        TerminalOp::TOTALI, frame(ingenico::totals(withReceipt(acquirer('T', "01", false), ""))));
    EXPECT_EQ(parsed.result, 1);
    EXPECT_EQ(parsed.outcome, "01");
    EXPECT_EQ(parsed.receipt, "");
    EXPECT_EQ(parsed.record, "");
    EXPECT_FALSE(esitoQuadratura);
    EXPECT_TRUE(log.lines().has('W', "ScomponiMsgInIngenico: Scontrino non presente"));
    expectAwait(0, 0);
}

// On VERIFONE_VX with NUM_PAGAMENTI_TOT_CHI_RECEIPT set, the closing receipt repeats its Num.
// Pagamenti line after a blank line and then ends with two more newlines.
TEST_F(AnswerParserTotals, VerifoneClosingReceiptGetsTheCountsWhenAsked) {
    testsupport::useTerminalType(TerminalType::VERIFONE_VX);
    NUM_PAGAMENTI_TOT_CHI_RECEIPT = 1;
    const std::string receipt =
        receiptOf(Family::Ingenico, {"CHIUSURA", "Num. Pagamenti         5", "FINE"});
    const ParsedAnswer parsed =
        parse(TerminalOp::CHIUSURA,
              frame(ingenico::totals(withReceipt(acquirer('C', "00", false), receipt))));
    EXPECT_EQ(parsed.receipt,
              "CHIUSURA\nNum. Pagamenti         5\nFINE\n\nNum. Pagamenti         5\n\n\n");
}

// A totals operation given a code C answer returns 1 but only empties the additional data: it sets
// no outcome or receipt, counts nothing and leaves the await untouched.
TEST_F(AnswerParserTotals, TotalsIgnoreAnswersOfAnotherCode) {
    setcDatiAgg("PRIMA", false);
    const ParsedAnswer parsed =
        parse(TerminalOp::TOTALI, frame(ingenico::totals(acquirer('C', "00", false))));
    EXPECT_EQ(parsed.result, 1);
    EXPECT_EQ(parsed.outcome, "");
    EXPECT_EQ(parsed.receipt, "");
    EXPECT_EQ(parsed.datiAgg, "");
    EXPECT_EQ(sommaQuadrature, 0);
    expectAwait(kUntouchedBytes, kUntouchedSeconds);
}

TEST_F(AnswerParserTotals, UnusableTotalsAndClosingAnswers) {
    // shortBody is 29 bytes, so frame(shortBody) is 32. Adding "0" gives 33 and cutting to 28
    // gives 31, and totals refuse both.
    const std::string shortBody = ingenico::totals(acquirer('T', "00", false));
    // The case below keeps the first 29 bytes of longBody, then declares a receipt of 3 bytes
    // while sending only AB.
    const std::string longBody = ingenico::totals(withReceipt(acquirer('C', "00", false), "AB"));
    const struct Case {
        const char* name;
        int op;
        std::string frame;
        const char* warning;
    } cases[] = {
        {"totals of 33 bytes", TerminalOp::TOTALI, frame(shortBody + "0"), "Totali con lunghezza"},
        {"totals of 31 bytes", TerminalOp::TOTALI, frame(shortBody.substr(0, 28)),
         "Totali con lunghezza"},
        {"closing of 32 bytes with code T", TerminalOp::CHIUSURA, frame(shortBody),
         "senza codiceMsg C"},
        {"closing of 33 bytes", TerminalOp::CHIUSURA, frame(shortBody + "0"), "senza codiceMsg C"},
        {"closing claiming a receipt it lacks", TerminalOp::CHIUSURA,
         frame(longBody.substr(0, 29) + "0003AB"), "lunghezza dichiarata 3"},
        {"totals receipt larger than its place", TerminalOp::TOTALI,
         frame(ingenico::totals(withReceipt(acquirer('T', "00", false), std::string(8000, 'x')))),
         "lunghezza dichiarata 8000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const ParsedAnswer parsed = parse(c.op, c.frame);
        // Every refusal returns 0, leaves outcome, receipt and record empty, counts nothing and
        // ends the await.
        EXPECT_EQ(parsed.result, 0);
        EXPECT_EQ(parsed.outcome, "");
        EXPECT_EQ(parsed.receipt, "");
        EXPECT_EQ(parsed.record, "");
        EXPECT_FALSE(EsitoChiusuraBankFlag);
        EXPECT_EQ(sommaQuadrature, 0);
        expectAwait(0, 0);
        EXPECT_TRUE(log.lines().has('W', c.warning)) << log.lines().dump();
    }
    // Only the closing case with code T sends frame(shortBody). Its whole frame is logged at info
    // level, and the log still holds that line after the later cases' SetUp calls.
    EXPECT_TRUE(log.lines().has('I', "[scomponiMsgInIngenico] " + frame(shortBody)));
}

TEST_F(AnswerParserTotals, ReprintAnswers) {
    const std::string receipt = receiptOf(Family::Ingenico, {"COPIA", "PAGAMENTO"});
    // The reprint body holds a 4-digit receipt length at offset 10, followed by the receipt
    // itself.
    const std::string body = ingenico::reprint(receipt);
    // 1999 bytes is accepted and 2000 refused. A 14-byte frame (11 body bytes) or a declared
    // length of 0 returns 1 but keeps PRIMA and the await. An empty expected receipt skips the
    // receipt check.
    const struct Case {
        const char* name;
        std::string frame;
        int result;
        std::string receipt;
        bool awaitEnded;
    } cases[] = {
        {"receipt", frame(body), 1, "COPIA\nPAGAMENTO\n", true},
        {"largest receipt", frame(ingenico::reprint(std::string(1999, 'x'))), 1, "", true},
        {"14 bytes", frame(body.substr(0, 11)), 1, "PRIMA", false},
        {"receipt length 0", frame(ingenico::reprint("")), 1, "PRIMA", false},
        {"another code", frame(ingenico::amountRequest() + "0001X"), 0, "PRIMA", false},
        {"claiming a receipt it lacks", frame(body.substr(0, 10) + "0099" + receipt), 0, "PRIMA",
         true},
        {"receipt larger than its place", frame(ingenico::reprint(std::string(2000, 'x'))), 0,
         "PRIMA", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        setcScontr("PRIMA", false);
        const ParsedAnswer parsed = parse(TerminalOp::REPRINT_RECEIPT, c.frame);
        EXPECT_EQ(parsed.result, c.result);
        // The 1999-byte case expects an empty string, so its receipt goes unchecked.
        if (!c.receipt.empty()) {
            EXPECT_EQ(parsed.receipt, c.receipt);
        }
        EXPECT_EQ(parsed.outcome, "");
        // No reprint case writes to the driver's text buffer.
        EXPECT_EQ(std::string(driver->getTextBuffer()), "");
        if (c.awaitEnded) {
            expectAwait(0, 0);
        } else {
            expectAwait(kUntouchedBytes, kUntouchedSeconds);
        }
    }
    // This info line comes from the case that sends another code.
    EXPECT_TRUE(log.lines().has('I', "RISTAMPA_SCONTRINO senza codice R"));
}

// Fills every field of a voucher answer: a description with leading blanks, the list, field "123",
// the company and the receipt.
ingenico::Voucher voucherOf(const char* outcome, const std::string& list,
                            const std::string& receipt) {
    ingenico::Voucher v;
    v.outcome = outcome;
    v.description = "  ESEGUITA";
    v.list = list;
    v.field = "123";
    v.company = "EMITTENTE";
    v.receipt = receipt;
    return v;
}

TEST_F(AnswerParserTotals, VoucherAnswersBecomeOneSeparatedText) {
    // full widens the description to 36 bytes and the company to 15; the text keeps only 35 and 14
    // of them.
    ingenico::Voucher full = voucherOf("OK", "", "");
    full.description = std::string(36, 'D');
    full.company = std::string(15, 'C');
    // Outcome "OK" maps to "00" and the "KO" and "NO" seen here map to "01". Meal texts join with
    // '$' the outcome, the description without its leading blanks, the list as sent, the field,
    // the company and the receipt, then end in '$'. Celiac texts turn the list's '|' into '$'.
    const struct Case {
        const char* name;
        int op;
        ingenico::Voucher voucher;
        const char* outcome;
        std::string text;
    } cases[] = {
        {"meal voucher approved, nothing listed", TerminalOp::PAGAMENTO_BPE,
         voucherOf("OK", "", ""), "00", "OK$ESEGUITA$$123$EMITTENTE$$"},
        {"meal voucher refused with list and receipt", TerminalOp::STORNO_BPE,
         voucherOf("KO", "A|B", "RIC\x7D"), "01", "KO$ESEGUITA$A|B$123$EMITTENTE$RIC\x7D$"},
        {"full-width description and company", TerminalOp::BALANCE_BPE, full, "00",
         "OK$" + std::string(35, 'D') + "$$123$" + std::string(14, 'C') + "$$"},
        {"celiac refused, nothing listed", TerminalOp::PAGAMENTO_CELIACHIA, voucherOf("NO", "", ""),
         "01", "KO$$ESEGUITA$$$$$$ESEGUITA"},
        {"celiac approved with list and receipt", TerminalOp::PAGAMENTO_CELIACHIA,
         voucherOf("OK", "OK|0001|BUONO", "RICEVUTA"), "00", "OK$OK$0001$BUONO$RICEVUTA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The voucher text is appended to what the receipt already held, here "PRIMA|".
        setcScontr("PRIMA|", false);
        const ParsedAnswer parsed = parse(c.op, frame(ingenico::voucher(c.voucher)));
        EXPECT_EQ(parsed.result, 1);
        EXPECT_EQ(parsed.outcome, c.outcome);
        EXPECT_EQ(parsed.receipt, "PRIMA|" + c.text);
        EXPECT_EQ(parsed.record, "");
        // No voucher case changes the await.
        expectAwait(kUntouchedBytes, kUntouchedSeconds);
    }
}

TEST_F(AnswerParserTotals, UnusableVoucherAnswersStoreTheFailureText) {
    const std::string meal = ingenico::voucher(voucherOf("OK", "", "RIC"));
    std::string lacking = meal;
    // Offset 48 holds the 4-digit list length of the meal voucher, so "0009" declares 9 bytes
    // while the list is empty.
    lacking.replace(48, 4, "0009");  // the list length
    // The meal failure puts WRONG after KO, then the TRANSAZIONE NON ESEGUITA line, then WRONG
    // again. The celiac failure puts 0001 between KO and WRONG.
    const std::string mealFailure = "KO$" + WRONG + "$$$$\nTRANSAZIONE NON ESEGUITA\n\n" + WRONG;
    const std::string celiacFailure = "KO$0001$" + WRONG + "$$$$$$" + WRONG;
    // A wrong code or an unknown length logs at info level, and the meal and celiac lines differ
    // by a blank before the colon. Length faults warn with the declared length, which for an
    // oversized text is list plus receipt: 1100 + 1000 = 2100 and 999 + 2100 = 3099.
    const struct Case {
        const char* name;
        int op;
        std::string frame;
        std::string text;
        char level;
        const char* line;
    } cases[] = {
        {"meal voucher with another code", TerminalOp::PAGAMENTO_BPE, frame(ingenico::reversal()),
         mealFailure, 'I', "pagamentoBPE senza codice B: "},
        {"celiac voucher with another code", TerminalOp::PAGAMENTO_CELIACHIA,
         frame(ingenico::reversal()), celiacFailure, 'I', "pagamentoBPE senza codice B : "},
        {"meal voucher of 52 bytes", TerminalOp::RISTAMPA_SCONTRINO_BPE, frame(meal.substr(0, 49)),
         mealFailure, 'I', "lunghezza non censita: "},
        {"celiac voucher of 52 bytes", TerminalOp::PAGAMENTO_CELIACHIA, frame(meal.substr(0, 49)),
         celiacFailure, 'I', "lunghezza non censita : "},
        {"list length past the frame", TerminalOp::PAGAMENTO_BPE, frame(lacking), mealFailure, 'W',
         "lunghezza dichiarata 9"},
        {"receipt length past the frame", TerminalOp::STORNO_BPE,
         frame(meal.substr(0, meal.size() - 1)), mealFailure, 'W', "lunghezza dichiarata 3"},
        {"cut before the receipt length", TerminalOp::PAGAMENTO_BPE, frame(meal.substr(0, 60)),
         mealFailure, 'W', "lunghezza dichiarata 0"},
        {"meal text larger than its place", TerminalOp::PAGAMENTO_BPE,
         frame(ingenico::voucher(voucherOf("OK", std::string(1100, 'L'), std::string(1000, 'R')))),
         mealFailure, 'W', "lunghezza dichiarata 2100"},
        {"celiac text larger than its place", TerminalOp::PAGAMENTO_CELIACHIA,
         frame(ingenico::voucher(voucherOf("OK", std::string(999, 'L'), std::string(2100, 'R')))),
         celiacFailure, 'W', "lunghezza dichiarata 3099"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const ParsedAnswer parsed = parse(c.op, c.frame);
        // Every unusable voucher answer returns 0, puts the failure text in place of the receipt
        // and leaves the await untouched.
        EXPECT_EQ(parsed.result, 0);
        EXPECT_EQ(parsed.outcome, "");
        EXPECT_EQ(parsed.receipt, c.text);
        expectAwait(kUntouchedBytes, kUntouchedSeconds);
        EXPECT_TRUE(log.lines().has(c.level, c.line)) << log.lines().dump();
    }
}

// A CONFERMA operation given a payment answer empties the additional data and keeps receipt,
// outcome and await as they were.
TEST_F(AnswerParserTotals, OtherOperationsOnlyEmptyTheAdditionalData) {
    setcDatiAgg("PRIMA", false);
    setcScontr("PRIMA", false);
    const ParsedAnswer parsed =
        parse(TerminalOp::CONFERMA, frame(ingenico::payment(ingenico::Payment())));
    EXPECT_EQ(parsed.result, 1);
    EXPECT_EQ(parsed.datiAgg, "");
    EXPECT_EQ(parsed.receipt, "PRIMA");
    EXPECT_EQ(parsed.outcome, "");
    expectAwait(kUntouchedBytes, kUntouchedSeconds);
}

}  // namespace
