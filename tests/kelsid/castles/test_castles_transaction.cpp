// The result record of a Castles operation read from CB2 answers (payment, PagoBancomat card,
// refusal by missing approval, receipt fallbacks, reversal, totals and closing), the receipt
// lines, the card technology, the PagoBancomat card number and the Castles notification record
// byte for byte with its counter.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "base/BoundedCopy.h"
#include "base/Hex.h"
#include "kelsid/castles/CastlesTransaction.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/TerminalOperations.h"
#include "kelsid/setup/TerminalOutcome.h"
#include "kelsid/worker/CastlesOperation.h"
#include "sim/pinpad_castles.h"
#include "support/local_clock.h"
#include "support/recording_logger.h"

namespace {

namespace sim = pinpadsim::castles;
using CastlesTransaction::MicroADIIODataType;

// The receipt buffer has the same size as the one the operation code uses, so truncation behaves
// as it would there.
constexpr std::size_t kReceiptRoom = CastlesTransaction::RECEIPT_SIZE;

// ParseCB2Message takes the answer as hexadecimal text, the form the driver returns, so each
// emulator frame is encoded first.
std::string hexOf(const std::string& bytes) {
    std::string text;
    Hex::encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text);
    return text;
}

// The local date as year, month and day digits. It matches the form of a record date taken from
// the clock.
std::string today() {
    return testsupport::localStamp("%Y%m%d");
}

class CastlesParse : public ::testing::Test {
  protected:
    // The recording logger stands in as the pinpad log for the test and is removed afterwards, so
    // no test leaves its logger installed.
    void SetUp() override { Log::Pinpad::replace(log); }
    void TearDown() override { Log::Pinpad::replace(nullptr); }

    // The record of op read from the answer frame, the receipt appended to receipt.
    MicroADIIODataType parse(int op, const std::string& frame) {
        MicroADIIODataType record;
        CastlesTransaction::clear(record);
        record.kind = op;
        const std::string hex = hexOf(frame);
        EXPECT_EQ(CastlesTransaction::ParseCB2Message(hex.c_str(), static_cast<int>(hex.size()),
                                                      record, receipt, sizeof receipt),
                  1);
        return record;
    }

    char receipt[kReceiptRoom] = {0};
    std::shared_ptr<testsupport::RecordingLogger> log =
        std::make_shared<testsupport::RecordingLogger>();
};

TEST_F(CastlesParse, ApprovedPaymentFillsTheRecord) {
    const MicroADIIODataType r = parse(TerminalOp::PAGAMENTO, sim::payment());
    EXPECT_STREQ(r.functionResult, "00");
    EXPECT_STREQ(r.approvalCode, "A1B2C3");
    EXPECT_STREQ(r.amount, "000000001250");
    EXPECT_STREQ(r.date, "20240312");
    EXPECT_STREQ(r.time, "104500");
    EXPECT_STREQ(r.terminalId, "12345678");
    EXPECT_STREQ(r.posDataCode, "0000005000000");
    EXPECT_STREQ(r.applicationId, "a0000000031010");
    EXPECT_STREQ(r.acquirerName, "ACQUIRER SPA");
    // The default answer has neither the application id nor the acquirer name that marks
    // CIRCUIT_PAGOBANCOMAT, so it counts as another circuit.
    EXPECT_EQ(r.circuit, CastlesTransaction::CIRCUIT_OTHER);
    EXPECT_EQ(r.operationNumber, 123);
    EXPECT_STREQ(r.cardNumber, "4000123412341234");
    EXPECT_EQ(r.kind, 0);  // a payment's record is cleared, its kind with it
    EXPECT_STREQ(receipt, "PAGAMENTO\nEUR 12,50\n");
}

TEST_F(CastlesParse, PaymentVariants) {
    const struct {
        const char* name;
        sim::Payment answer;
        int circuit;
        const char* card;
        const char* result;
        const char* approval;
        const char* terminalId;
    } cases[] = {
        {"PagoBancomat by application id",
         [] {
             sim::Payment p;
             p.applicationId = "A0000001410001";
             p.cardNumber = "12345123456789";
             return p;
         }(),
         CastlesTransaction::CIRCUIT_PAGOBANCOMAT, "12345/12345678", "00", "A1B2C3", "12345678"},
        {"PagoBancomat by acquirer name",
         [] {
             sim::Payment p;
             p.acquirer = "BANCOMAT SPA";
             p.cardNumber = "X2345123456789";
             return p;
         }(),
         CastlesTransaction::CIRCUIT_PAGOBANCOMAT, "", "00", "A1B2C3", "12345678"},
        {"no receipt and no approval code: refused",
         [] {
             sim::Payment p;
             p.approvalCode.clear();
             p.receipt.clear();
             return p;
         }(),
         CastlesTransaction::CIRCUIT_OTHER, "4000123412341234", "08", "", "12345678"},
        {"approval code and terminal id from the receipt",
         [] {
             sim::Payment p;
             p.approvalCode.clear();
             // An all-zero terminal id is passed over. The id comes from the receipt's TML line
             // instead, and the approval code from its Aut. line.
             p.terminalId = "00000000";
             p.receipt = {"TML 87654321", "Aut. 654321"};
             return p;
         }(),
         CastlesTransaction::CIRCUIT_OTHER, "4000123412341234", "00", "654321", "87654321"},
        {"refused by the terminal",
         [] {
             sim::Payment p;
             p.functionResult = "05";
             return p;
         }(),
         CastlesTransaction::CIRCUIT_OTHER, "4000123412341234", "05", "A1B2C3", "12345678"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        receipt[0] = '\0';
        const MicroADIIODataType r = parse(TerminalOp::PAGAMENTO, sim::payment(c.answer));
        EXPECT_EQ(r.circuit, c.circuit);
        EXPECT_STREQ(r.cardNumber, c.card);
        EXPECT_STREQ(r.functionResult, c.result);
        EXPECT_STREQ(r.approvalCode, c.approval);
        EXPECT_STREQ(r.terminalId, c.terminalId);
    }
}

TEST_F(CastlesParse, PaymentWithoutDateTakesTheLocalClock) {
    sim::Payment p;
    p.date.clear();
    // The date is taken both before and after the parse, so a run that crosses midnight still
    // matches one of them. The time is checked only for its six digits.
    const std::string before = today();
    const MicroADIIODataType r = parse(TerminalOp::PAGAMENTO, sim::payment(p));
    EXPECT_TRUE(std::string(r.date) == before || std::string(r.date) == today()) << r.date;
    EXPECT_EQ(std::strlen(r.time), 6u);
}

TEST_F(CastlesParse, ReversalTotalsAndClosing) {
    sim::Payment reversal;
    // With no terminal id in the answer, the reversal takes it from the TML line of its receipt.
    reversal.terminalId = "";
    reversal.receipt = {"STORNO", "TML 11112222"};
    const MicroADIIODataType r = parse(TerminalOp::STORNO, sim::payment(reversal));
    EXPECT_STREQ(r.functionResult, "00");
    EXPECT_STREQ(r.cardNumber, "4000123412341234");
    EXPECT_STREQ(r.terminalId, "11112222");
    EXPECT_STREQ(r.approvalCode, "A1B2C3");
    EXPECT_STREQ(r.amount, "000000001250");
    EXPECT_EQ(r.operationNumber, 123);
    EXPECT_STREQ(r.date, "20240312");

    sim::Totals zeroFirst;
    zeroFirst.totals = "000000000000";
    zeroFirst.otherTotals = "000000012345";
    // The TML line here carries a longer number. The expected terminal id stays "12345678" in
    // every case, so this line does not replace the id in the answer.
    zeroFirst.receipt = {"TOTALI", "TML   1234567890123"};
    const struct {
        const char* name;
        int op;
        sim::Totals answer;
        long totals;
        const char* terminalId;
    } cases[] = {
        {"totals from DFFF61", TerminalOp::TOTALI, sim::Totals(), 12345, "12345678"},
        {"totals from DFFF62 when DFFF61 gives 0", TerminalOp::TOTALI, zeroFirst, 12345,
         "12345678"},
        {"a closing reads DFFF61 only", TerminalOp::CHIUSURA, zeroFirst, 0, "12345678"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        receipt[0] = '\0';
        const MicroADIIODataType t = parse(c.op, sim::totals(c.answer));
        EXPECT_STREQ(t.functionResult, "00");
        EXPECT_EQ(t.totals, c.totals);
        EXPECT_STREQ(t.terminalId, c.terminalId);
        // Only the first two digits of the date are checked.
        EXPECT_EQ(std::string(t.date).substr(0, 2), "20");
    }
}

TEST(CastlesReceipt, LinesOfTheReceiptValue) {
    const std::string longLine(60, 'L');
    const struct {
        const char* name;
        std::string value;
        std::string text;
    } cases[] = {
        {"one line",
         "08000000"
         "434941"
         "4f21",
         "CIAO!\n"},
        {"two lines", hexOf(sim::receiptValue({"AB", "CDE"})), "AB\nCDE\n"},
        {"a line over 49 characters is cut", hexOf(sim::receiptValue({longLine})),
         std::string(CastlesTransaction::LINE_MAX, 'L') + "\n"},
        {"a record shorter than its head moves on", "00000000" + hexOf(sim::receiptValue({"X"})),
         "\nX\n"},
        {"a record cut short gives what is there", "0800000043494", "CI\n"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char text[256] = {0};
        // The function returns 1 for every value here, empty and broken ones included.
        EXPECT_EQ(CastlesTransaction::PELECR_FORMAT_RECEIPT(c.value.c_str(), text, sizeof text), 1);
        EXPECT_EQ(std::string(text), c.text);
    }
    // In eight bytes "ABC\n" and its terminator fit, but "DEFGHIJ\n" does not. The second line is
    // left out whole instead of being cut.
    char small[8] = {0};
    CastlesTransaction::PELECR_FORMAT_RECEIPT(hexOf(sim::receiptValue({"ABC", "DEFGHIJ"})).c_str(),
                                              small, sizeof small);
    EXPECT_EQ(std::string(small), "ABC\n");  // a line that does not fit is left out
}

// Technology comes from the seventh character of the POS data code and the circuit.
// CIRCUIT_PAGOBANCOMAT gives a code starting with 0, another circuit one starting with 1. An
// unknown character, a code shorter than seven characters or an empty one gives "".
TEST(CastlesCard, TechnologyAndPagoBancomatNumber) {
    const int pb = CastlesTransaction::CIRCUIT_PAGOBANCOMAT;
    const int other = CastlesTransaction::CIRCUIT_OTHER;
    const struct {
        const char* pos;
        int circuit;
        const char* tech;
    } techs[] = {{"0000005", pb, "01"},    {"0000005", other, "11"}, {"0000002xx", pb, "00"},
                 {"0000002", other, "10"}, {"000000L", pb, "04"},    {"000000L", other, "14"},
                 {"0000009", pb, ""},      {"000000", other, ""},    {"", pb, ""}};
    for (const auto& t : techs)
        EXPECT_STREQ(CastlesTransaction::CalculateTechUsed(t.pos, t.circuit), t.tech) << t.pos;

    const struct {
        const char* pan;
        const char* out;
    } pans[] = {{"12345123456789", "12345/12345678"},
                {"1234512345678999", "12345/12345678"},
                {"123451", "12345/1"},
                {"1234X123456789", ""},
                {"1234", ""}};
    for (const auto& p : pans) {
        char out[32] = {0};
        EXPECT_EQ(CastlesTransaction::ExtractPanPagobancomat(p.pan, out, sizeof out), 1);
        EXPECT_STREQ(out, p.out) << p.pan;
    }
}

class CastlesRecord : public ::testing::Test {
  protected:
    // TransID starts at 0, so the records below count from 000001. VERSSION_SSA's "2024" shows up
    // at the end of the second field. The card number has leading zeros, and the record prints it
    // without them.
    void SetUp() override {
        Log::Pinpad::replace(log);
        TransID = 0;
        SSA_NOTIFICATIONS = 1;
        copyText(VERSSION_SSA, sizeof VERSSION_SSA, "2024");
        tmp_TRANS_IDENT_SSA[0] = '\0';
        CastlesTransaction::clear(record);
        copyText(record.terminalId, sizeof record.terminalId, "12345678");
        copyText(record.date, sizeof record.date, "20240312");
        copyText(record.time, sizeof record.time, "104500");
        copyText(record.posDataCode, sizeof record.posDataCode, "0000005000000");
        copyText(record.acquirerName, sizeof record.acquirerName, "ACQUIRER SPA");
        copyText(record.amount, sizeof record.amount, "000000001250");
        copyText(record.cardNumber, sizeof record.cardNumber, "0004000123412341234");
        copyText(record.approvalCode, sizeof record.approvalCode, "A1B2C3");
        record.circuit = CastlesTransaction::CIRCUIT_OTHER;
        record.operationNumber = 123;
        record.totals = 12345;
    }
    void TearDown() override { Log::Pinpad::replace(nullptr); }

    // The output buffer is large enough for every record here. expected lets a test ask for a
    // refusal, and a refused record leaves the buffer empty.
    std::string build(int op, const char* receipt, int expected = 1) {
        char out[2000] = {0};
        EXPECT_EQ(CastlesOperation::BuildSSA_Message(record, op, receipt, out, sizeof out),
                  expected);
        return out;
    }

    MicroADIIODataType record;
    std::shared_ptr<testsupport::RecordingLogger> log =
        std::make_shared<testsupport::RecordingLogger>();
};

TEST_F(CastlesRecord, RecordsByteForByteWithTheirOwnCounter) {
    copyText(tmp_TRANS_IDENT_SSA, sizeof tmp_TRANS_IDENT_SSA, "ID42");
    // A record with receipt text begins LIBR2 and "&&&", and one without begins LIBR and "***".
    // Payments are PGC or PGB by circuit, and the technology field is 11 or 01. The receipt is
    // written as given, newlines included.
    EXPECT_EQ(build(TerminalOp::PAGAMENTO, "PAGAMENTO\nEUR 12,50\n"),
              "PEL-!-ZQLV.LIBR2;X000000000002024;&&&;00000;12345678;PGC;000001;20240312;104500;11;"
              "ACQUIRER SPA;EUR;000000001250;4000123412341234;000123;OK;"
              "TRANSAZIONE ESEGUITA CORRETTAMENTE;A1B2C3;ID42;PAGAMENTO\nEUR 12,50\n;");
    EXPECT_STREQ(tmp_TRANS_IDENT_SSA, "");  // taken by the record
    record.circuit = CastlesTransaction::CIRCUIT_PAGOBANCOMAT;
    EXPECT_EQ(build(TerminalOp::PAGAMENTO, ""),
              "PEL-!-ZQLV.LIBR;X000000000002024;***;00000;12345678;PGB;000002;20240312;104500;01;"
              "ACQUIRER SPA;EUR;000000001250;4000123412341234;000123;OK;"
              "TRANSAZIONE ESEGUITA CORRETTAMENTE;A1B2C3;;;");
    // A reversal leaves the technology and acquirer fields empty.
    EXPECT_EQ(build(TerminalOp::STORNO, "R\n"),
              "PEL-!-ZQLV.LIBR2;X000000000002024;&&&;00000;12345678;STN;000003;20240312;104500;;"
              ";EUR;000000001250;4000123412341234;000123;OK;"
              "TRANSAZIONE ESEGUITA CORRETTAMENTE;A1B2C3;;R\n;");
    // Totals put the total where the amount goes, leave the card number empty and give an approval
    // field of six spaces.
    EXPECT_EQ(build(TerminalOp::TOTALI, "T\n"),
              "PEL-!-ZQLV.LIBR2;X000000000002024;&&&;00000;12345678;TOT;000004;20240312;104500;99;"
              ";EUR;12345;;000123;OK;TRANSAZIONE ESEGUITA CORRETTAMENTE;      ;;T\n;");
    // The comparison stops after the first two digits of the date field.
    EXPECT_EQ(build(TerminalOp::CHIUSURA, "").substr(0, 65),
              "PEL-!-ZQLV.LIBR;X000000000002024;***;00000;12345678;CHI;000005;20");
    // Five records were asked for, so the counter stands at 5.
    EXPECT_EQ(TransID, 5);
}

TEST_F(CastlesRecord, CardNumbersOutsideFiveToNineteenCharactersGiveNoRecord) {
    for (const char* card : {"1234", "12345678901234567890"}) {
        copyText(record.cardNumber, sizeof record.cardNumber, card);
        // Card numbers of 4 or 20 characters give result 0 and an empty record. A 5-character
        // number is accepted.
        EXPECT_EQ(build(TerminalOp::PAGAMENTO, "X\n", 0), "") << card;
    }
    copyText(record.cardNumber, sizeof record.cardNumber, "12345");
    EXPECT_NE(build(TerminalOp::STORNO, ""), "");
    EXPECT_EQ(TransID, 3);  // counted for every record asked for
}

}  // namespace
