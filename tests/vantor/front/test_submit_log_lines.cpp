// Log lines of the submit handlers in the LIB log (written in clear for the test).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log/LibLogger.h"
#include "vantor/front/submit_support.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"

using submittest::exchange;
using submittest::request;
using submittest::resetShared;
using submittest::withChecksum;

namespace {

// Each record in the LIB log starts with this label; handlerRecords searches for it and also uses
// "\n" plus it as the boundary between records, so a record may span several lines.
constexpr char kLabel[] = "[LIB_T] ";
// The label (8 bytes) is followed by a stamp of this many characters and one separator, so the
// level letter sits at offset 8 + 23 + 1 = 32 and the body starts three bytes after it.
constexpr std::size_t kStampLen = 23;
// Both macros hold the word "perch" followed by different byte sequences; each expectation uses
// whichever sequence that handler writes, so the two are not interchangeable.
#define PERCH_E "perch\xc3\x83\xc2\xa8"
#define PERCH_Q "perch\xc3\xaf\xc2\xbf\xc2\xbd"

// One handler record: the level letter ('I', 'W') and the text after it, compared exactly,
// trailing newlines included.
struct Record {
    char letter;
    std::string body;
    bool operator==(const Record& o) const { return letter == o.letter && body == o.body; }
};

// Lets gtest print both vectors readably when an EXPECT_EQ on records fails.
std::ostream& operator<<(std::ostream& os, const Record& r) {
    return os << r.letter << ". \"" << r.body << "\"";
}

class SubmitLogLines : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the X's in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/pvsubXXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        dir_ = made;
        // Points the LIB logger at dir_/lib.txt; handlerRecords reads that file back.
        Log::Lib::initialize("T", "LIB", dir_, "lib.txt", false, true);
        resetShared("PREV000001");
    }
    void TearDown() override {
        // The logger is pointed away from dir_ before the directory is removed, so any later line
        // goes to the discard file instead of a deleted path.
        Log::Lib::initialize("T", "LIB", "/tmp", "pvsub-discard.txt", false, true);
        // The error_code overloads keep a failed removal from throwing during teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        std::filesystem::remove("/tmp/pvsub-discard.txt", ec);
    }

    // The handlers' records since the last call (the listener's own lines left out).
    std::vector<Record> handlerRecords() {
        // Rereads the whole file on each call; consumed_ makes the search start past the text
        // already returned.
        std::ifstream in(dir_ + "/lib.txt", std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        std::vector<Record> out;
        // If the file is missing or empty, find returns npos and the result is an empty vector.
        std::size_t at = text.find(kLabel, consumed_);
        while (at != std::string::npos) {
            // A record ends only where a newline is followed by the label, so newlines inside a
            // handler's message stay in its body (see the "\nLibThread" and trailing "\n" bodies
            // below).
            std::size_t next = text.find(std::string("\n") + kLabel, at);
            // For the last record, end is size() - 1, which drops the file's final byte, the
            // newline after it; a body that still ends in "\n" carries a newline the handler
            // logged itself.
            const std::size_t end = next == std::string::npos ? text.size() - 1 : next;
            const std::string line = text.substr(at, end - at);
            const std::size_t letterAt = std::strlen(kLabel) + kStampLen + 1;
            // line[32] is the level letter, and the body starts at 35, past the letter and the two
            // bytes that follow it.
            Record r{line[letterAt], line.substr(letterAt + 3)};
            // Prefix tests (rfind at 0): only the handlers' tagged lines and the state-refusal
            // warnings are kept, and the listener's own lines are dropped.
            if (r.body.rfind("[fz_libthread]", 0) == 0 ||
                r.body.rfind("Stato incongruente", 0) == 0) {
                out.push_back(r);
            }
            // next points at the newline, so the search resumes one byte later at the next label.
            at = next == std::string::npos ? next : next + 1;
        }
        // Later calls see only records written after this one, so each test step checks just its
        // own lines.
        consumed_ = text.size();
        return out;
    }

    // Builds the prefix "[fz_libthread] <handler> "; some handlers repeat it, so tests concatenate
    // it twice.
    std::string tags(const char* handler) { return std::string("[fz_libthread] ") + handler + " "; }

    std::string dir_;
    std::size_t consumed_ = 0;
};

}  // namespace

TEST_F(SubmitLogLines, PinSaleAcceptedAndEnquiryAnswerLine) {
    submittest::Listener listener;
    submittest::StandInWorker worker;
    const std::string req =
        request({"0001", "00", "0000012345", "000000000001", "EUR", "00001000", "12345"});
    const std::string answer = exchange(listener.port(), req);
    // Waiting until the worker has finished the first request makes every line of this step
    // present in the file before it is read.
    ASSERT_TRUE(worker.waitDone(1));
    const std::string t = tags("[lib_RichiestaPIN]");
    // The answer line holds the exact reply the client received, so the expectation is built from
    // answer rather than written out.
    EXPECT_EQ(handlerRecords(), (std::vector<Record>{
                                    {'I', t + "sMsgIN=" + req},
                                    {'I', t + "cassa=0001"},
                                    {'I', t + "numScontrino=000000000001"},
                                    {'I', t + "TICKET=0000012345"},
                                    {'I', t + "importo=00001000"},
                                    {'I', t + "codRicarica=12345"},
                                    {'I', t + "invio alla cassa: " + answer},
                                    {'I', t + "PosThread: sblocco il semaforo " PERCH_Q
                                              " ho ricevuto dati per una RichiestaPIN"},
                                }));

    const std::string enquiry = request({"0001", "01", "0000012345", "", "", "1000", "77", "ID"});
    const std::string enquiryAnswer = exchange(listener.port(), enquiry);
    ASSERT_TRUE(worker.waitDone(2));
    const std::vector<Record> records = handlerRecords();
    // The enquiry writes 7 handler records; only index 5, the answer line, is checked, and its
    // body ends with a newline the handler adds.
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[5], (Record{'I', tags("[lib_EnquiryPIN]") +
                                           "invio alla cassa: " + enquiryAnswer + "\n"}));
}

TEST_F(SubmitLogLines, AdvancedPinRefusedAtInfoAndConfirmationLines) {
    submittest::Listener listener;
    // With an operation in progress the advanced PIN request is refused with 1008, and the warning
    // shows the state read as 103.
    setSTATO(TRAN_IN_CORSO);
    const std::string adv = request({"EUR", "99", "0000012345"});
    const std::string refusal = exchange(listener.port(), adv);
    // The refusal carries the ticket set by resetShared, PREV000001, and not one from the request.
    EXPECT_EQ(refusal, withChecksum("ECR;EUR;76;PREV000001;1008;"));
    const std::string t = tags("[lib_RichiestaPinAdv]");
    EXPECT_EQ(handlerRecords(), (std::vector<Record>{
                                    {'I', t + "sMsgIN=" + adv + "\n"},
                                    {'I', t + "Stato incongruente 103\n"},
                                    {'I', t + "Invio alla cassa: " + refusal + "\n"},
                                }));

    // With CONN_HOST the cancel is refused; this warning has no handler tags, so its letter is 'W'
    // and its body starts with "Stato incongruente".
    setSTATO(CONN_HOST);
    const std::string cancel = request({"0001", "03", "IDOPER01", "000000000001"});
    const std::string cancelAnswer = exchange(listener.port(), cancel);
    EXPECT_EQ(handlerRecords(), (std::vector<Record>{
                                    {'W', "Stato incongruente 102"},
                                    {'I', tags("[lib_Annullo]") + "sMsgOUT=" + cancelAnswer},
                                }));

    // The worker is started only now, because the earlier steps never hand anything over.
    submittest::StandInWorker worker;
    setSTATO(ATT_CONF);
    const std::string confirm = request({"0001", "02", "IDOPER01", "000000000001", "", "", ""});
    exchange(listener.port(), confirm);
    ASSERT_TRUE(worker.waitDone(1));
    const std::string c = tags("[lib_Conferma]");
    // The second record's body begins with a newline that the handler writes after its tags.
    EXPECT_EQ(handlerRecords(), (std::vector<Record>{
                                    {'I', c + "Conferma: msg: " + confirm},
                                    {'I', c + "\nLibThread: sblocco i semafori " PERCH_Q
                                              " ho ricevuto dati per l'invio della conferma"},
                                }));
}

TEST_F(SubmitLogLines, BillAndVoucherLines) {
    submittest::Listener listener;
    submittest::StandInWorker worker;

    // Code 48: every line but the semaphore line carries the handler's tags twice, as t4 shows.
    const std::string poste = request({"EUR", "48", "TRX01"});
    const std::string posteAnswer = exchange(listener.port(), poste);
    ASSERT_TRUE(worker.waitDone(1));
    const std::string t2 = tags("[lib_ConfirmPosteBolletino]");
    const std::string t4 = t2 + t2;
    EXPECT_EQ(handlerRecords(), (std::vector<Record>{
                                    {'I', t4 + "sMsgIN=" + poste},
                                    {'I', t4 + "TransactionCode=TRX01"},
                                    {'I', t4 + "Invio alla cassa: " + posteAnswer},
                                    {'I', t4 + "PosThread: sblocco il semaforo " PERCH_E
                                               " ho ricevuto dati per un ConfirmPosteBolletino"},
                                }));

    const std::string check = request({"EUR", "75", "TRX01", "R1", "R2"});
    const std::string checkAnswer = exchange(listener.port(), check);
    ASSERT_TRUE(worker.waitDone(2));
    const std::string v2 = tags("[lib_VerificaPagamentoBollettino]");
    // In the check answer (75), the answer and semaphore lines carry the tags once and the others
    // twice; "rfu1R1" has no '=' because that is how the line is written.
    EXPECT_EQ(handlerRecords(), (std::vector<Record>{
                                    {'I', v2 + v2 + "sMsgIN=" + check},
                                    {'I', v2 + v2 + "TransactionCode=TRX01. rfu1R1. rfu2=R2."},
                                    {'I', v2 + "Invio alla cassa: " + checkAnswer},
                                    {'I', v2 + "sblocco il semaforo " PERCH_E
                                               " ho ricevuto dati per un ConfirmPosteBolletino"},
                                }));

    // 52: a field longer than its buffer is logged cut; the worker gets it whole.
    const std::string code60(60, 'B');
    // A 60-character receipt code is logged cut to 49 characters, while worker.taken() still holds
    // the whole 60-character request.
    const std::string valid = request({"EUR", "52", "0000012345", code60, "DEV", "PROG", "BUONO"});
    const std::string validAnswer = exchange(listener.port(), valid);
    ASSERT_TRUE(worker.waitDone(3));
    EXPECT_EQ(worker.taken().back(), valid);
    const std::string b = tags("[lib_ValidationBC]");
    EXPECT_EQ(handlerRecords(), (std::vector<Record>{
                                    {'I', b + "sMsgIN=" + valid + "\n"},
                                    {'I', b + "TICKET=0000012345\n"},
                                    {'I', b + "CodiceScontrino=" + std::string(49, 'B') + "\n"},
                                    {'I', b + "CodiceDevice=DEV\n"},
                                    {'I', b + "Progressive=PROG\n"},
                                    {'I', b + "CodiceBuono=BUONO\n"},
                                    {'I', b + "Invio alla cassa: " + validAnswer + "\n"},
                                    {'I', b + "PosThread: sblocco il semaforo " PERCH_E
                                              " ho ricevuto dati per un lib_ValidationBC\n"},
                                }));

    // 53: field 2 is the operation number.
    exchange(listener.port(), request({"000042", "53", "0000012345", "S", "D", "P", ""}));
    ASSERT_TRUE(worker.waitDone(4));
    const std::vector<Record> voids = handlerRecords();
    // The 53 request writes 8 records; index 5 shows NUM_OPE taken from field 2, "000042".
    ASSERT_EQ(voids.size(), 8u);
    EXPECT_EQ(voids[5], (Record{'I', tags("[lib_VoidBC]") + "NUM_OPE=000042\n"}));

    // 54: its answer line comes before the refusal too, with the tags once.
    setSTATO(TRAN_IN_CORSO);
    const std::string demat = request({"EUR", "54", "0000012345", "IN"});
    const std::string dematAnswer = exchange(listener.port(), demat);
    const std::string d = tags("[lib_DematerializzazioneBP]");
    EXPECT_EQ(handlerRecords(), (std::vector<Record>{
                                    {'I', d + d + "sMsgIN=" + demat},
                                    {'I', d + d + "TICKET=0000012345"},
                                    {'I', d + d + "input_param=IN"},
                                    {'W', "Stato incongruente 103"},
                                    {'I', d + "Invio alla cassa: " + dematAnswer},
                                }));
}

TEST_F(SubmitLogLines, PagoPaAmountAndPinPadTag) {
    submittest::Listener listener;
    submittest::StandInWorker worker;
    struct Case {
        const char* amount;
        const char* logged;
    } cases[] = {{"12A4", "Amount=12\n"}, {"", "Amount=0\n"}, {" -7", "Amount=-7\n"}};
    std::size_t n = 0;
    for (const Case& c : cases) {
        const std::string pa = request(
            {"EUR", "60", "0000012345", "I", "X", "AVV", "ENTE", "TARGA", c.amount, "R1", "R2"});
        exchange(listener.port(), pa);
        ASSERT_TRUE(worker.waitDone(++n));
        EXPECT_EQ(worker.taken().back(), pa);
        const std::vector<Record> records = handlerRecords();
        // Each PagoPA (60) request writes 12 records; index 7 is the amount line and index 11 the
        // semaphore line, which names lib_DematerializzazioneBP.
        ASSERT_EQ(records.size(), 12u);
        EXPECT_EQ(records[7], (Record{'I', tags("[lib_PagamentoPA]") + c.logged}));
        EXPECT_EQ(records[11],
                  (Record{'I', tags("[lib_PagamentoPA]") + "PosThread: sblocco il semaforo " PERCH_E
                                                           " ho ricevuto dati per un "
                                                           "lib_DematerializzazioneBP\n"}));
    }

    // Code 76 with ten fields and all its optional fields empty.
    const std::string hybrid = request({"EUR", "76", "0000067890", "", "", "", "", "", "", ""});
    const std::string hybridAnswer = exchange(listener.port(), hybrid);
    // The answer carries code 63 and ticket 0000012345, from the earlier requests, and not this
    // request's 0000067890.
    EXPECT_EQ(hybridAnswer, withChecksum("ECR;EUR;63;0000012345;0;"));
    ASSERT_TRUE(worker.waitDone(++n));
    const std::string p = tags("[lib_PagamentoPOSPA]");
    EXPECT_EQ(handlerRecords(),
              (std::vector<Record>{
                  {'I', p + "sMsgIN=" + hybrid + "\n"},
                  {'I', p + "Invio alla cassa: " + hybridAnswer},
                  {'I', p + "sblocco il semaforo " PERCH_E " ho ricevuto dati dalla libreria"},
              }));
}
