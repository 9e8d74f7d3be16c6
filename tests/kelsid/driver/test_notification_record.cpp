// Notification records for the SSA host: the payment and reversal record with and without
// receipt and the totals-or-closing record byte for byte, dates and times from the answer or
// the clock, card number limits, the transaction-identifier data taken once, notifications
// off, refusal of a record that does not fit, and the lines they log.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "hostlink/SsaRecordText.h"
#include "kelsid/driver/NotificationRecord.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/KelsidText.h"
#include "kelsid/setup/ReceiptText.h"
#include "support/local_clock.h"
#include "support/recording_logger.h"

namespace {

using NotificationRecord::Answer;
using NotificationRecord::Payment;
using NotificationRecord::Totals;

// Terminal-kind argument given to EstraiScontrino in converted(), so the expected receipt text is
// turned the same way for every test.
constexpr int kIngenico = 1;
// Large enough for every record built here; RecordsThatDoNotFitAreRefused first measures a record
// in a buffer of this size and then probes capacities just around that length.
constexpr std::size_t kRecordBuffer = 10000;
constexpr char kTermId[] = "12345678";
constexpr char kAmount[] = "00001250";
constexpr char kCard[] = "0001234567890123456";  // 19 characters, 3 leading '0'
// The card as the records show it, which is kCard without its three leading zeros;
// CardNumberLimits shows that an all-zero number still keeps "0000".
constexpr char kCardShown[] = "1234567890123456";
const std::string OK_TEXT = "OK;TRANSAZIONE ESEGUITA CORRETTAMENTE;";
const std::string HEAD_RECEIPT = "PEL-!-ZQLV.LIBR2;X000000000002024;&&&;";
const std::string HEAD_PLAIN = "PEL-!-ZQLV.LIBR;X000000000002024;***;";
// Byte that separates the lines of RAW_RECEIPT.
const std::string I_LF = "\x7D";

// Receipt bytes of an approved payment, in the terminal's printer coding.
const std::string RAW_RECEIPT = "     PAGAMENTO     " + I_LF + "DATA 12/03/24 ORA 10:45" + I_LF +
                                "AUT. A1B2C3" + I_LF + "EUR 12,50";

// An answer frame: STX, terminal id, a byte, code "P", outcome, card, card type, 15 bytes, the
// receipt length and bytes, ETX and a check byte.
std::string paymentFrame(const std::string& receipt, const char* outcome = "00") {
    // The receipt length goes into the frame as four decimal digits. RAW_RECEIPT is
    // 19+1+23+1+11+1+9 = 65 bytes, so its frame carries "0065".
    char length[8];
    std::snprintf(length, sizeof length, "%04zu", receipt.size());
    // The receipt starts at byte 52 (1+8+1+1+2+19+1+15+4). The card type in the frame is always
    // "2", so the record's code (PGB, PGC, STN or empty) follows the Payment's card type and not
    // the frame.
    return "\x02" + std::string(kTermId) + "0P" + outcome + kCard + "2" + std::string(15, '0') +
           length + receipt + "\x03" + "L";
}

std::string converted(const std::string& raw) {
    // Starts as an empty string, so the result is "" if EstraiScontrino writes nothing.
    char out[1000] = "";
    ReceiptText::EstraiScontrino(raw.data(), raw.size(), kIngenico, "", "", out, sizeof out);
    return out;
}

std::string stamp() {
    // Fixed-width local time as 14 digits, so nowMasked can compare stamps as strings and string
    // order is time order.
    return testsupport::localStamp("%Y%m%d%H%M%S");
}

// Empty fields are kept and text after the last ';' is dropped. The head has three fields, so body
// field n is at index n+2; for example the card, body field 11, is at index 13.
std::vector<std::string> fieldsOf(const std::string& record) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t at; (at = record.find(';', from)) != std::string::npos; from = at + 1)
        fields.push_back(record.substr(from, at - from));
    return fields;
}

class NotificationRecordTest : public ::testing::Test {
  public:
    // Builder log lines go to this fixture's recorder; TearDown detaches it so no later test
    // writes into it.
    void SetUp() override { Log::Pinpad::replace(log); }
    void TearDown() override { Log::Pinpad::replace(nullptr); }

    Payment payment(const char* cardType = "2", int kind = NotificationRecord::KIND_PAYMENT,
                    const char* card = kCard) const {
        // The order is amount, kind, outcome, card, card type and terminal id. The outcome is "00"
        // unless a test changes it.
        return {kAmount, kind, "00", card, cardType, kTermId};
    }
    std::string full(const Payment& p, const std::string& frame, const std::string& receipt,
                     int expectedResult = 1) {
        // Zero-filled, so a builder that writes nothing yields "". EXPECT rather than ASSERT keeps
        // the returned text available for the caller's own comparison.
        std::vector<char> out(kRecordBuffer, '\0');
        const Answer answer{frame.data(), frame.size()};
        EXPECT_EQ(NotificationRecord::BuildiBrevicartMsg(p, answer, receipt.c_str(), globals,
                                                         out.data(), out.size()),
                  expectedResult);
        return out.data();
    }
    std::string plain(const Payment& p, int expectedResult = 1) {
        std::vector<char> out(kRecordBuffer, '\0');
        EXPECT_EQ(NotificationRecord::BuildiBrevicartMsgWithOutScontrino(p, globals, out.data(),
                                                                         out.size()),
                  expectedResult);
        return out.data();
    }
    std::string totals(int kind, const std::string& frame, int receiptLength) {
        std::vector<char> out(kRecordBuffer, '\0');
        // Totals take a 16-digit amount, which the records show whole after "EUR".
        const Totals t{"0000000001234567", kind, "00", kTermId};
        const Answer answer{frame.data(), frame.size()};
        EXPECT_EQ(NotificationRecord::BuildiBrevicartMsgChiTot(t, answer, receiptLength, globals,
                                                               out.data(), out.size()),
                  1);
        return out.data();
    }
    // The record with its date and time fields (5 and 6 of the body) checked to be the
    // current ones and written as <date> and <time>.
    std::string nowMasked(const std::string& record, const std::string& before) {
        const std::string after = stamp();
        std::vector<std::string> f = fieldsOf(record);
        // Output too short to hold a date, such as an empty refused record, is returned unchanged,
        // so the caller's comparison fails and shows it.
        if (f.size() < 9) return record;
        // Date and time joined, for example "20250101" + "093000", make one 14-digit stamp that
        // must lie between the stamps taken before and after the build.
        const std::string when = f[7] + f[8];
        EXPECT_TRUE(when.size() == 14 && when >= before && when <= after) << record;
        // The +3 skips the three ';' around the two values. For example, ";20250101;093000;"
        // (8+6+3 = 17 bytes) becomes ";<date>;<time>;".
        const std::size_t at = record.find(";" + f[7] + ";" + f[8] + ";");
        return record.substr(0, at) + ";<date>;<time>;" +
               record.substr(at + f[7].size() + f[8].size() + 3);
    }

    std::shared_ptr<testsupport::RecordingLogger> log =
        std::make_shared<testsupport::RecordingLogger>();
    char transIdent[500] = {0};
    // The values are notifications on, the text that ends the head's second field ("X00000000000"
    // + "2024"), transaction number 1 (written "000001"), and the transaction-identifier buffer
    // that the builders read and then clear.
    NotificationRecord::Globals globals{1, "2024", 1, transIdent, sizeof transIdent};
};

}  // namespace

TEST_F(NotificationRecordTest, FullRecordOfAnApprovedPagoBancomatPayment) {
    const std::string receipt = converted(RAW_RECEIPT);
    // The date 20240312 comes from "DATA 12/03/24" and the time 104500 from "ORA 10:45" plus "00".
    // A1B2C3 follows "AUT. ", card type "2" gives PGB and "00", and the converted receipt is
    // copied unchanged into the record.
    EXPECT_EQ(full(payment(), paymentFrame(RAW_RECEIPT), receipt),
              HEAD_RECEIPT + "00000;12345678;PGB;000001;20240312;104500;00;;EUR;00001250;" +
                  kCardShown + ";;" + OK_TEXT + "A1B2C3;;" + receipt + ";RANGHI;");
    EXPECT_TRUE(log->has('I', "[fz_pinpadthread] [BuildiBrevicartMsg] " + HEAD_RECEIPT))
        << log->dump();
    // The full card number may appear in the record but in no warning or error line.
    EXPECT_FALSE(log->has('W', kCardShown));
    EXPECT_FALSE(log->has('E', kCardShown));
}

TEST_F(NotificationRecordTest, FullRecordVariants) {
    const std::string receipt = "RICEVUTA\n";
    const std::string frame = paymentFrame(RAW_RECEIPT);
    // Lower-case "Data" and "Ora" are still found: 01/02/25 becomes 20250201 and 23:59 becomes
    // 235900.
    const std::string mixed = paymentFrame("Data 01/02/25 Ora 23:59 AUT. 777777");
    const std::string tail = ";EUR;00001250;" + std::string(kCardShown) + ";;" + OK_TEXT;
    struct Case {
        const char* name;
        Payment p;
        // A reference member is enough because frame and mixed outlive the cases array.
        const std::string& frame;
        std::string receipt;
        std::string expected;
    } cases[] = {
        {"other card", payment("4"), frame, receipt,
         HEAD_RECEIPT + "00000;12345678;PGC;000001;20240312;104500;01;" + tail + "A1B2C3;;" +
             receipt + ";RANGHI;"},
        {"reversal", payment("", NotificationRecord::KIND_REVERSAL), frame, receipt,
         HEAD_RECEIPT + "00000;12345678;STN;000001;20240312;104500; ;" + tail + "A1B2C3;;" +
             receipt + ";RANGHI;"},
        {"unknown card type", payment("9"), frame, receipt,
         HEAD_RECEIPT + "00000;12345678;;000001;20240312;104500;;" + tail + "A1B2C3;;" + receipt +
             ";RANGHI;"},
        {"mixed-case date and time", payment(), mixed, receipt,
         HEAD_RECEIPT + "00000;12345678;PGB;000001;20250201;235900;00;" + tail + "777777;;" +
             receipt + ";RANGHI;"},
        {"empty receipt", payment(), frame, "",
         HEAD_PLAIN + "00000;12345678;PGB;000001;20240312;104500;00;" + tail + "A1B2C3;;;RANGHI;"},
    };
    // Card type "4" gives PGC and "01", a reversal gives STN and a single space, an unknown type
    // leaves both fields empty, and an empty receipt switches to HEAD_PLAIN with an empty receipt
    // field.
    for (const Case& c : cases) EXPECT_EQ(full(c.p, c.frame, c.receipt), c.expected) << c.name;

    Payment refused = payment();
    // Body field 7 stays "00" because it follows the card type, not the outcome; only the
    // authorization field goes empty.
    refused.outcome = "01";  // no authorization code without approval
    EXPECT_EQ(full(refused, frame, receipt), HEAD_RECEIPT +
                                                 "00000;12345678;PGB;000001;20240312;104500;00;" +
                                                 tail + ";;" + receipt + ";RANGHI;");
    globals.transId = 0;
    // The transaction number is written zero-padded to six digits, so 0 gives "000000".
    EXPECT_NE(full(payment(), frame, receipt).find(";PGB;000000;"), std::string::npos);
}

TEST_F(NotificationRecordTest, FullRecordDateFromTheAnswerOrTheClock) {
    const std::string receipt = "R\n";
    const std::string fields = "00000;12345678;PGB;000001;";
    const std::string rest = ";00;;EUR;00001250;" + std::string(kCardShown) + ";;" + OK_TEXT +
                             ";;" + receipt + ";RANGHI;";
    // "DATA" without "DATA " and "ORA ": the date "20" and the time "00".
    EXPECT_EQ(full(payment(), paymentFrame("DATA? NO"), receipt),
              HEAD_RECEIPT + fields + "20;00" + rest);
    // No date in the answer, or one only past its length or its first NUL: the clock.
    const std::string noDate = paymentFrame("TOTALE EUR 12,50");
    // With an answer length of 60 the builder sees only 8 receipt bytes, "XXXX DAT", so no date is
    // found.
    const std::string cutShort = paymentFrame("XXXX DATA 12/03/24 ORA 10:45");
    // The length constructor keeps the embedded NUL, 2+1+23 = 26 bytes; a plain const char* would
    // stop at "AB".
    const std::string withNul = paymentFrame(std::string("AB\0DATA 12/03/24 ORA 10:45", 26));
    const struct {
        const char* name;
        Answer answer;
    } clocked[] = {
        {"no date", {noDate.data(), noDate.size()}},
        {"date past the length", {cutShort.data(), 60}},
        {"date past a NUL", {withNul.data(), withNul.size()}},
    };
    for (const auto& c : clocked) {
        // Taken just before each build, so nowMasked's window covers only that build.
        const std::string before = stamp();
        std::vector<char> out(kRecordBuffer, '\0');
        ASSERT_EQ(NotificationRecord::BuildiBrevicartMsg(payment(), c.answer, receipt.c_str(),
                                                         globals, out.data(), out.size()),
                  1);
        EXPECT_EQ(nowMasked(out.data(), before), HEAD_RECEIPT + fields + "<date>;<time>" + rest)
            << c.name;
    }
}

TEST_F(NotificationRecordTest, RecordsWithoutReceipt) {
    const std::string tail = ";;EUR;00001250;" + std::string(kCardShown) + ";;" + OK_TEXT + ";";
    struct Case {
        const char* name;
        Payment p;
        std::string expected;
    } cases[] = {
        {"PagoBancomat", payment("2"), "00000;12345678;PGB;000001;<date>;<time>;00" + tail},
        {"other card", payment("4"), "00000;12345678;PGC;000001;<date>;<time>;01" + tail},
        {"card type neither 2 nor 4", payment("7"), ";12345678;;000001;<date>;<time>;" + tail},
        {"reversal", payment("", NotificationRecord::KIND_REVERSAL),
         "00000;12345678;STN;000001;<date>;<time>; " + tail},
    };
    for (const Case& c : cases) {
        const std::string before = stamp();
        EXPECT_EQ(nowMasked(plain(c.p), before), HEAD_PLAIN + c.expected) << c.name;
    }
    // The record without receipt logs its head under its own function name.
    EXPECT_TRUE(
        log->has('I', "[fz_pinpadthread] [BuildiBrevicartMsgWithOutScontrino] " + HEAD_PLAIN));
}

TEST_F(NotificationRecordTest, TransactionIdentifierDataGoesIntoOneRecord) {
    std::strcpy(transIdent, "TRX-77|ABC");
    const std::string before = stamp();
    EXPECT_EQ(nowMasked(plain(payment("2")), before),
              HEAD_PLAIN + "00000;12345678;PGB;000001;<date>;<time>;00;;EUR;00001250;" +
                  kCardShown + ";;" + OK_TEXT + ";TRX-77|ABC;");
    EXPECT_TRUE(log->has('I',
                         "[fz_pinpadthread] [BuildiBrevicartMsgWithOutScontrino] "
                         "Transaction Dati Agg: TRX-77|ABC"));
    // All 500 bytes are zero afterwards, not just the first, so the data is used once.
    EXPECT_EQ(std::string(transIdent, sizeof transIdent), std::string(sizeof transIdent, '\0'));

    std::strcpy(transIdent, "TRX-78");
    const std::string record = full(payment(), paymentFrame(RAW_RECEIPT), "R\n");
    // In the full record the data sits between the authorization code and the receipt, in body
    // field 16.
    EXPECT_NE(record.find(";A1B2C3;TRX-78;R\n;RANGHI;"), std::string::npos) << record;
    EXPECT_TRUE(log->has('I', "[BuildiBrevicartMsg] Transaction Dati Agg: TRX-78"));
    EXPECT_STREQ(transIdent, "");
    // The next record finds nothing: the full record keeps an empty field 16.
    EXPECT_NE(full(payment(), paymentFrame(RAW_RECEIPT), "R\n").find(";A1B2C3;;R\n;"),
              std::string::npos);
}

TEST_F(NotificationRecordTest, CardNumberLimits) {
    struct Case {
        const char* card;
        int result;
        const char* shown;
    } cases[] = {
        {"1234", 0, nullptr},
        {"12345678901234567890", 0, nullptr},
        {"", 0, nullptr},
        {"12345", 1, "12345"},
        {"0000000000000000000", 1, "0000"},
        {"9234567890123456789", 1, "9234567890123456789"},
    };
    const std::string frame = paymentFrame(RAW_RECEIPT);
    for (const Case& c : cases) {
        // Both builders get the same Payment, so each case checks both record kinds.
        const std::string withReceipt = full(payment("2", 3, c.card), frame, "R\n", c.result);
        const std::string without = plain(payment("2", 3, c.card), c.result);
        if (c.result == 0) {
            // The output buffers were zero-filled, so "" shows that a refused record writes
            // nothing.
            EXPECT_EQ(withReceipt, "") << c.card;
            EXPECT_EQ(without, "") << c.card;
            continue;
        }
        EXPECT_EQ(fieldsOf(withReceipt)[13], c.shown) << c.card;
        EXPECT_EQ(fieldsOf(without)[13], c.shown) << c.card;
    }
}

TEST_F(NotificationRecordTest, NotificationsOffEmptyTheFullRecordOnly) {
    globals.notifications = 0;
    std::strcpy(transIdent, "TRX");
    // Stale text checks that a disabled build clears the buffer rather than leaving it.
    char out[64] = "left from before";
    const std::string frame = paymentFrame(RAW_RECEIPT);
    EXPECT_EQ(NotificationRecord::BuildiBrevicartMsg(payment(), {frame.data(), frame.size()}, "R",
                                                     globals, out, sizeof out),
              1);
    EXPECT_STREQ(out, "");
    // A skipped build leaves the identifier data for a later record.
    EXPECT_STREQ(transIdent, "TRX");
    EXPECT_TRUE(log->has('I',
                         "[fz_pinpadthread] [BuildiBrevicartMsg] SSA_NOTIFICATIONS is "
                         "disabled. Skipping BuildiBrevicartMsg.."));
    // The other builders build their record anyway.
    EXPECT_NE(plain(payment()), "");
    // With an empty frame and receipt length 0, the totals builder still produces a record.
    EXPECT_NE(totals(NotificationRecord::KIND_TOTALS, "", 0), "");
}

TEST_F(NotificationRecordTest, TotalsAndClosingRecords) {
    const std::string closing32 =
        "\x02" + std::string(kTermId) + "0C00" + "0000000001234567" + "0" + "\x03" + "L";
    ASSERT_EQ(closing32.size(), 32u);
    // Totals and closing records both carry "99", the 16-digit amount and an empty card field.
    const std::string tail = ";99;;EUR;0000000001234567;;;" + OK_TEXT + ";;;RANGHI;";
    std::string before = stamp();
    EXPECT_EQ(nowMasked(totals(NotificationRecord::KIND_CLOSING, closing32, 0), before),
              HEAD_PLAIN + "00000;12345678;CHI;000001;<date>;<time>" + tail);
    const std::string withReceipt = "\x02" + std::string(kTermId) + "0T00" + "0000000001234567" +
                                    "0" + "0023" + "DATA 05/06/24 ORA 08:07" + "\x03" + "L";
    EXPECT_EQ(totals(NotificationRecord::KIND_TOTALS, withReceipt, 23),
              HEAD_PLAIN + "00000;12345678;TOT;000001;20240605;080700" + tail);
    // Without a receipt the clock gives them, whatever the frame holds.
    before = stamp();
    // With receiptLength 0 the date in the frame is ignored and the clock is used.
    EXPECT_EQ(nowMasked(totals(NotificationRecord::KIND_TOTALS, withReceipt, 0), before),
              HEAD_PLAIN + "00000;12345678;TOT;000001;<date>;<time>" + tail);
    EXPECT_TRUE(log->has('I', "[fz_pinpadthread] [BuildiBrevicartMsgChiTot] " + HEAD_PLAIN));
}

// A record that does not fit whole is not written, and keeps the transaction-identifier data
// for none; the warning names no card number.
TEST_F(NotificationRecordTest, RecordsThatDoNotFitAreRefused) {
    using Build = int (*)(NotificationRecordTest&, char*, std::size_t);
    const Build builders[] = {
        [](NotificationRecordTest& f, char* out, std::size_t capacity) {
            const std::string frame = paymentFrame(RAW_RECEIPT);
            const std::string receipt = converted(RAW_RECEIPT);
            return NotificationRecord::BuildiBrevicartMsg(f.payment(), {frame.data(), frame.size()},
                                                          receipt.c_str(), f.globals, out,
                                                          capacity);
        },
        [](NotificationRecordTest& f, char* out, std::size_t capacity) {
            return NotificationRecord::BuildiBrevicartMsgWithOutScontrino(f.payment(), f.globals,
                                                                          out, capacity);
        },
        [](NotificationRecordTest& f, char* out, std::size_t capacity) {
            const Totals t{"0000000001234567", NotificationRecord::KIND_CLOSING, "00", kTermId};
            // A null answer of length 0 with no receipt makes the closing record take its date
            // from the clock.
            return NotificationRecord::BuildiBrevicartMsgChiTot(t, {nullptr, 0}, 0, f.globals, out,
                                                                capacity);
        },
    };
    for (const Build build : builders) {
        std::strcpy(transIdent, "TRX");
        std::vector<char> whole(kRecordBuffer, '\0');
        ASSERT_EQ(build(*this, whole.data(), whole.size()), 1);
        // The length of the whole record, used to set capacities one byte short and exactly
        // fitting.
        const std::size_t size = std::strlen(whole.data());
        // Set again because the measuring build used up the data.
        std::strcpy(transIdent, "TRX");
        // '#' marks bytes past the terminator, and "AB" checks that builders append after existing
        // text: an exact fit needs 2 + size + 1 bytes.
        std::vector<char> out(size + 8, '#');
        std::strcpy(out.data(), "AB");
        EXPECT_EQ(build(*this, out.data(), size + 2), 0) << size;  // one byte short
        EXPECT_STREQ(out.data(), "AB");
        // out[2] is still the NUL after "AB", and out[3] still holding '#' shows nothing was
        // written at all.
        EXPECT_EQ(out[3], '#');
        EXPECT_STREQ(transIdent, "TRX");
        EXPECT_EQ(build(*this, out.data(), size + 3), 1) << size;  // exact fit after "AB"
        EXPECT_EQ(std::strlen(out.data()), size + 2);
        // Only 40 bytes are compared; they come before the date and time fields, which the clock
        // can change between the two builds.
        EXPECT_EQ(std::string(out.data(), 2 + 40), "AB" + std::string(whole.data(), 40));
        // The NUL lies at size+2, so a '#' at size+3 shows nothing was written past the given
        // capacity.
        EXPECT_EQ(out[size + 3], '#');
        EXPECT_STREQ(transIdent, "");
    }
    EXPECT_TRUE(log->has('W', "does not fit")) << log->dump();
    EXPECT_FALSE(log->has('W', kCardShown));
}

// The receipt date written dd/mm/yy becomes ddmmyy by the in-place replacement and then
// 20yymmdd.
TEST(NotificationRecordHelpers, ReplaceThenFormatDate) {
    char date[SsaRecord::DATE_SIZE] = "12/03/24";
    // An empty replacement removes the slashes in place, leaving the ddmmyy form.
    ASSERT_EQ(PelReplace(date, sizeof date, "/", ""), 1);
    EXPECT_STREQ(date, "120324");
    ASSERT_EQ(SsaRecord::FormatDate(date, sizeof date), 1);
    EXPECT_STREQ(date, "20240312");
}
