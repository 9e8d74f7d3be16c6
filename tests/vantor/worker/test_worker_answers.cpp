// The worker's answer checks, request bodies and PIN-sale answer parsers, without a network.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/FieldCsv.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/MessageTdes.h"
#include "vantor/worker/worker_fixture.h"

using workertest::hostFrame;
using workertest::kMerchant;
using workertest::kRupp;

using workertest::numErr;

namespace {

// Returns field n of a semicolon-separated text, counting from 1 (field 1 of a frame is the
// merchant). The output buffer is one byte longer than the whole text, so any single field fits
// with its terminator.
std::string field(const std::string& text, int n) {
    std::vector<char> out(text.size() + 1, '\0');
    getFieldCSV_unbounded(n, text.c_str(), -1, out.data(), static_cast<int>(out.size()));
    return out.data();
}

// The answer the worker is expected to leave on a refusal. It has the merchant, XXXX, kRupp, an
// empty field, ECKO as field 5, the message and three empty fields.
std::string failureAnswer(const std::string& message) {
    return std::string(kMerchant) + ";XXXX;" + kRupp + ";;ECKO;" + message + ";;;";
}

// Runs the checks of one received text against the MU key set.
struct Checked {
    // The value returned by controllaRisposta: 1 when the answer is accepted, 0 when it is
    // refused.
    int result;
    // The answer buffer as text, up to its first NUL.
    std::string answer;
};

// The received text is copied into a NUL-terminated buffer, but its length is passed without the
// NUL. numErr is reset to "000" first, so any code seen afterwards comes from this call alone. A
// receiveResult of 0 stands for nothing received, which gives code 004.
Checked check(HostThread& worker, std::string received, int receiveResult = 1) {
    std::vector<char> rx(received.begin(), received.end());
    rx.push_back('\0');
    std::vector<char> answer(HostThread::kHostAnswerSize, '\0');
    setNumErr("000");
    const int r = worker.controllaRisposta(
        receiveResult, rx.data(), static_cast<unsigned>(received.size()), "FRAME",
        worker.keySetMu(), answer.data(), answer.size(), HostThread::Verifica{"[t]"});
    return {r, answer.data()};
}

std::string withCheckDigits(const std::string& head) {
    unsigned sum = 0;
    for (unsigned char c : head) sum = (sum + c) & 0xffff;
    char mm[4];
    std::snprintf(mm, sizeof mm, "%02u", sum % 97);
    return head + mm;
}

// The body the host receives in a request frame (triple DES).
std::string bodyOf(const std::string& frame) {
    // Field 3 of a frame is the hexadecimal cipher. The output gets 16 spare bytes beyond the
    // cipher's size.
    std::string cipher = field(frame, 3);
    std::vector<char> out(cipher.size() + 16, '\0');
    // Each key half is 9 zeroed bytes, so the 8 copied key bytes are followed by a NUL.
    unsigned char k1[9] = {0};
    unsigned char k2[9] = {0};
    std::memcpy(k1, workertest::kClearKeyTdes, 8);
    std::memcpy(k2, workertest::kClearKeyTdes + 8, 8);
    EXPECT_EQ(DeCrypt(&cipher[0], k1, k2, out.data(), true), 1);
    return out.data();
}

class WorkerAnswers : public ::testing::Test {
  protected:
    // DatiOper is a global record. Zeroing it in each test means the parser tests start from an
    // empty record.
    void SetUp() override {
        workertest::configure();
        worker = workertest::preparedWorker();
        std::memset(&DatiOper, 0, sizeof DatiOper);
    }
    std::unique_ptr<HostThread> worker;
};

}  // namespace

TEST_F(WorkerAnswers, AcceptedAnswerIsRebuilt) {
    // An accepted body comes back as the merchant, XXXX, the deciphered body fields and a closing
    // XX. numErr stays at "000".
    const Checked c = check(*worker, hostFrame("a;b;OK;text"));
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.answer, std::string(kMerchant) + ";XXXX;a;b;OK;text;XX");
    EXPECT_EQ(numErr(), "000");
}

TEST_F(WorkerAnswers, RefusedAnswersLeaveFailureAnswerAndCode) {
    const std::string good = hostFrame("a;b;OK;text");
    std::string badCheck = good;
    // Flips the last check digit between '0' and '1', so it always differs from the good one.
    badCheck[badCheck.size() - 1] = badCheck.back() == '0' ? '1' : '0';
    // 72 characters of body: 80 bytes of cipher, 160 digits, LLLL "00a4".
    const std::string lettered = hostFrame(std::string(72, 'z'));
    // In these frames LLLL is the hex count of cipher digits plus 4. A 72-character body gives 80
    // cipher bytes, which is 160 digits, and 164 is 0xa4. Note that the length is written in lower
    // case.
    ASSERT_EQ(field(lettered, 2), "00a4");
    // The two check digits are dropped, and the four length characters after "merchant;" are
    // replaced with upper-case "00A4". The check digits are then recomputed, so case is the only
    // difference left.
    std::string upper = lettered.substr(0, lettered.size() - 2);
    upper.replace(std::strlen(kMerchant) + 1, 4, "00A4");
    const std::string merchantHead = std::string(kMerchant) + ";";
    struct Case {
        const char* name;
        std::string received;
        int receiveResult;
        const char* code;
        std::string message;
    } cases[] = {
        {"no answer", "", 0, "004", "ERRORE TIMEOUT RICEZIONE DATI TCP"},
        {"other merchant", hostFrame("a;b;OK", "TDES", "999999999999999"), 1, "003",
         "ERRORE DATI TCP"},
        {"not identified", "03-MSG.NON IDENTIFICATO", 1, "003", "03-MSG.NON IDENTIFICATO"},
        {"check digits", badCheck, 1, "003", "ERRORE DATI TCP"},
        {"upper-case length", withCheckDigits(upper), 1, "003", "ERRORE DATI TCP"},
        {"wrong length", withCheckDigits(merchantHead + "0099;" + field(good, 3) + ";"), 1, "003",
         "ERRORE DATI TCP"},
        {"empty cipher", withCheckDigits(merchantHead + "0004;;"), 1, "003", "ERRORE DATI TCP"},
        {"not hexadecimal", withCheckDigits(merchantHead + "0014;zzzzzzzzzzzzzzzz;"), 1, "003",
         "ERRORE DATI TCP"},
        {"cut short", good.substr(0, good.size() - 5), 1, "003", "ERRORE DATI TCP"},
    };
    // Each refusal returns 0, sets its own code and leaves the failure answer, with ECKO in field
    // 5.
    for (const auto& c : cases) {
        const Checked got = check(*worker, c.received, c.receiveResult);
        EXPECT_EQ(got.result, 0) << c.name;
        EXPECT_EQ(numErr(), c.code) << c.name;
        EXPECT_EQ(got.answer, failureAnswer(c.message)) << c.name;
        EXPECT_EQ(field(got.answer, 5), "ECKO") << c.name;
    }
}

TEST_F(WorkerAnswers, TrailingNonTextIsTrimmedFromTripleDesBodies) {
    // Trailing characters such as '/', ' ' and '#' are removed from the end of the deciphered
    // body.
    EXPECT_EQ(check(*worker, hostFrame("a;OK/ #")).answer,
              std::string(kMerchant) + ";XXXX;a;OK;XX");
    // At most 8 characters go.
    EXPECT_EQ(check(*worker, hostFrame("a;OK#########")).answer,
              std::string(kMerchant) + ";XXXX;a;OK#;XX");
}

TEST_F(WorkerAnswers, FailureAnswerFitsItsBuffer) {
    char small[20];
    std::memset(small, 'x', sizeof small);
    // With a 20-byte buffer the answer is cut to 19 characters plus its NUL. Every 'x' preset in
    // the buffer is overwritten or ends up past the terminator.
    worker->compilaMsgErrore("ERRORE DATI TCP", small, sizeof small);
    EXPECT_EQ(std::string(small), failureAnswer("ERRORE DATI TCP").substr(0, 19));
    std::vector<char> full(HostThread::kHostAnswerSize, 'x');
    worker->compilaMsgErrore("ERRORE TCP: SERVER RICARICHE", full.data(), full.size());
    EXPECT_EQ(std::string(full.data()), failureAnswer("ERRORE TCP: SERVER RICARICHE"));
}

// Each request code fills a different set of body fields from the same record. The numScontrino,
// PIN id, operation id and product fields appear only where a code uses them.
TEST_F(WorkerAnswers, RequestBodiesOfTheFourCodes) {
    DatiOperazione r = {};
    std::strcpy(r.ticket, "0000012345");
    std::strcpy(r.numScontrino, "000000000042");
    std::strcpy(r.importo, "1000");
    std::strcpy(r.codiceProdotto, "TIM10");
    std::strcpy(r.IdOper, "778899");
    std::strcpy(r.IdPIN, "PIN42");
    struct Case {
        const char* code;
        std::string head;
        std::string tail;
    } cases[] = {
        {"00", std::string(kRupp) + ";;00;;000000000042;", ";TIM10;1000"},
        {"01", std::string(kRupp) + ";;01;PIN42;;", ";TIM10;1000"},
        {"02", std::string(kRupp) + ";778899;02;;000000000042;", ";TIM10;1000;;PROVIDER_CHOICE;"},
        {"03", std::string(kRupp) + ";778899;03;;000000000042;", ";;"},
    };
    for (const auto& c : cases) {
        char frame[HostThread::kFrameSize] = {0};
        // The code goes into its own NUL-terminated 3-byte buffer.
        char code[3] = {c.code[0], c.code[1], 0};
        ASSERT_EQ(worker->compilaMsg(code, &r, frame), 1) << c.code;
        const std::string text = frame;
        EXPECT_EQ(field(text, 1), kMerchant);
        EXPECT_EQ(withCheckDigits(text.substr(0, text.size() - 2)), text) << c.code;
        const std::string body = bodyOf(text);
        ASSERT_EQ(body.compare(0, c.head.size(), c.head), 0) << body;
        // The expected text marks with '#' the place where the worker puts its stamp.
        // bodyWithStamp checks the body against that pattern.
        EXPECT_TRUE(workertest::bodyWithStamp(body, c.head + "#" + c.tail)) << body;
    }
}

TEST_F(WorkerAnswers, TripleDesRefusesOverlongBody) {
    char frame[HostThread::kFrameSize] = {0};
    const std::string body(1251, 'a');
    // A body of 1251 characters is refused and one of 1250 is accepted, so 1250 is the longest
    // body triple DES takes here.
    EXPECT_EQ(worker->componiFrame(body.c_str(), worker->keySetMu(), frame, sizeof frame), 0);
    EXPECT_EQ(worker->componiFrame(body.substr(1).c_str(), worker->keySetMu(), frame, sizeof frame),
              1);
}

TEST(WorkerAnswersDes, SingleDesFramesAreUpperCaseAndRoundTrip) {
    workertest::configure({}, "DES");
    auto worker = workertest::preparedWorker();
    char frame[HostThread::kFrameSize] = {0};
    ASSERT_EQ(worker->componiFrame("0123456789abcdef", worker->keySetMu(), frame, sizeof frame), 1);
    const std::string text = frame;
    // A 16-character body enciphers to 32 digits, and 32+4=36 is 0x24.
    EXPECT_EQ(field(text, 2), "0024");
    const std::string cipher = field(text, 3);
    EXPECT_EQ(cipher.size(), 32u);
    EXPECT_TRUE(workertest::isUpperHex(cipher)) << cipher;
    EXPECT_EQ(check(*worker, hostFrame("a;b;OK;x", "DES")).answer,
              std::string(kMerchant) + ";XXXX;a;b;OK;x;XX");
    // Not decipherable under single DES.
    EXPECT_EQ(check(*worker, withCheckDigits(std::string(kMerchant) + ";000b;0123456;")).result, 0);
    EXPECT_EQ(numErr(), "003");
}

namespace {

// A rebuilt answer of a confirmed sale: fields 1 to 3 of the frame, then the host's fields
// 4 to n.
std::string saleAnswer(const std::vector<std::string>& from4) {
    // The host's field list must start at field 4, because fields 1 to 3 are fixed here.
    std::string text = std::string(kMerchant) + ";XXXX;" + kRupp;
    for (const auto& f : from4) text += ";" + f;
    return text + ";XX";
}

}  // namespace

TEST_F(WorkerAnswers, PlainParserFillsTheRecord) {
    std::string answer = saleAnswer({"778899", "OK", "", "PIN-ID-1", "1234567890123456", "20271231",
                                     "D10", "1000", "D12", "TERM-1", "Ricarica TIM 10", "A|B|C",
                                     "IGNORE_LOCAL", "r3", "r4", "r5", "r6", "TX-1"});
    // The parser reads the rebuilt answer in place and writes into DatiOper.
    worker->ElabDatiRisp(&answer[0], &DatiOper);
    EXPECT_STREQ(DatiOper.IdOper, "778899");
    EXPECT_STREQ(DatiOper.IdPIN, "PIN-ID-1");
    EXPECT_STREQ(DatiOper.PIN, "1234567890123456");
    EXPECT_STREQ(DatiOper.ScadenzaPIN, "20271231");
    EXPECT_STREQ(DatiOper.campoRisposta10, "D10");
    EXPECT_STREQ(DatiOper.importo, "1000");
    EXPECT_STREQ(DatiOper.campoRisposta12, "D12");
    EXPECT_STREQ(DatiOper.terminale, "TERM-1");
    EXPECT_STREQ(DatiOper.DescrizioneServizio, "Ricarica TIM 10");
    // The host sent "A|B|C", and the record shows "A#B|C".
    EXPECT_STREQ(DatiOper.MsgEsito, "A#B|C");
    // The value IGNORE_LOCAL leaves riga2 empty.
    EXPECT_STREQ(DatiOper.riga2, "");  // IGNORE_LOCAL
    EXPECT_STREQ(DatiOper.riga3, "r3");
    EXPECT_STREQ(DatiOper.riga6, "r6");
    EXPECT_STREQ(DatiOper.IdTransazione, "TX-1");

    std::string cut = saleAnswer({std::string(30, '1'), "OK", "", "", "", "", "", "", "", "", "",
                                  "ABC", std::string(60, 'r')});
    worker->ElabDatiRisp(&cut[0], &DatiOper);
    // IdOper keeps 20 of the 30 characters, and riga2 keeps 40 of the 60.
    EXPECT_EQ(std::string(DatiOper.IdOper), std::string(20, '1'));
    EXPECT_STREQ(DatiOper.MsgEsito, "#ABC");
    EXPECT_EQ(std::string(DatiOper.riga2), std::string(40, 'r'));
}

TEST_F(WorkerAnswers, TspParserAppendsReceiptLines) {
    std::vector<std::string> fields = {
        "778899", "OK", "",   "PIN-ID-1", "PIN", "20271231", "",   "1000", "",   "",    "",
        "TEXT",   "l1", "l2", "l3",       "l4",  "l5",       "l6", "l7",   "l8", "TX-9"};
    std::strcpy(DatiOper.riga2, "old");
    std::string answer = saleAnswer(fields);
    worker->ElabDatiRispTSP(&answer[0], &DatiOper);
    // The text is preceded by '#'. Lines l1 to l4 follow, then an empty line, then l5 to l8, all
    // joined by '\n'. riga2 is cleared, even though it held "old".
    EXPECT_STREQ(DatiOper.MsgEsito, "#TEXT\nl1\nl2\nl3\nl4\n\nl5\nl6\nl7\nl8");
    EXPECT_STREQ(DatiOper.IdTransazione, "TX-9");
    EXPECT_STREQ(DatiOper.riga2, "");

    // Index 16 holds l5. When it is empty the text ends after l4 and its '\n', and nothing after
    // it is added.
    fields[16] = "";  // line 5 empty: line 6 is dropped
    answer = saleAnswer(fields);
    worker->ElabDatiRispTSP(&answer[0], &DatiOper);
    EXPECT_STREQ(DatiOper.MsgEsito, "#TEXT\nl1\nl2\nl3\nl4\n");
}

TEST(WorkerDispatch, CodesFindTheirBranch) {
    struct Case {
        const char* code;
        const char* found;  // null: no entry
        bool runs;
    } cases[] = {
        {"00", "00", true},   {"0012", "00", true},   {"01", "01", true},
        {"02", "02", true},   {"03", "03", true},     {"30", "30", true},
        {"TOT", "TOT", true}, {"TOTX", "TOT", true},  {"CHI", "CHI", true},
        {"SCE", "SCE", true}, {"4012", "40", true},   {"57", "57", true},
        {"44", "44", true},   {"4712", "47", true},   {"69", "69", true},
        {"75", "75", true},   {"62", "62", true},     {"6012", "60", true},
        {"63", "63", true},   {"76", "76", true},     {"SC", nullptr, false},
        {"99", "99", true},   {"04", nullptr, false}, {"0", nullptr, false},
        {"", nullptr, false}, {"25", nullptr, false},
    };
    for (const auto& c : cases) {
        // Codes are matched by their leading characters: "0012" finds "00", "TOTX" finds "TOT" and
        // "4012" finds "40". A code shorter than its entry, such as "SC" against "SCE", finds
        // nothing, as do "04", "0", "" and "25". Every entry found has a run function.
        const HostThread::BranchRow* row = HostThread::findBranch(c.code);
        if (c.found == nullptr) {
            EXPECT_EQ(row, nullptr) << c.code;
            continue;
        }
        ASSERT_NE(row, nullptr) << c.code;
        EXPECT_STREQ(row->code, c.found) << c.code;
        EXPECT_EQ(row->run != nullptr, c.runs) << c.code;
    }
}
