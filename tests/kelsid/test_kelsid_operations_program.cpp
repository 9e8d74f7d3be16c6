// The kelsid program's operations other than the plain payment, run against the PIN pad
// emulator and the SSA host simulator and driven over port 30000: reversal, totals and closings
// over two acquirers with the bank rule, reprint, meal and celiac vouchers, notifications kept
// (sealed, never a card number in clear on disk) while the SSA host is down and sent by the next
// closing, and terminal answers whose receipt is as long as the length field allows, longer, or
// shorter than announced.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "db/PendingTables.h"
#include "hostlink/ssa_pending_rows.h"
#include "kelsid/kelsid_program_run.h"
#include "support/sealed_records.h"
#include "support/totals_receipt.h"

using namespace kelsidrun;

namespace {

namespace ingenico = pinpadsim::ingenico;

constexpr char CARD[] = "4000123412341234";
constexpr char CARD_IN_DAY_FILE[] = "5100987698769876";
constexpr char CARD_OF_EARLIER_VERSION[] = "4999000011112222";
constexpr char HANDSHAKE[] = "\x02HANDSHAKE\x03";
constexpr const char* TOTALS_HEADER = testsupport::kTotalsHeader;
constexpr const char* CLOSING_HEADER = testsupport::kClosingHeader;
constexpr int kShortWaitS = 3;  // TMO_PAGAMENTO of the tests that wait for a missing answer
constexpr std::size_t kLongestReceipt = 9999;  // what the four-digit length field can announce
constexpr std::size_t kPaymentLengthAt = 47;   // receipt length in the body of a "P" answer
constexpr std::size_t kLengthWidth = 4;
constexpr std::size_t kReceiptLines = 190;  // 7600 bytes: a long receipt that still fits
constexpr std::size_t kLineWidth = 39;

// The receipt line of one acquirer's short totals answer.
std::string acquirerLine(const ingenico::Totals& part) {
    return testsupport::acquirerLine(pinpadsim::kTerminalId, part.outcome == pinpadsim::kApproved,
                                     part.euros, part.cents);
}

ingenico::Totals acquirer(char code, const char* outcome, long long euros, bool more) {
    ingenico::Totals t;
    t.code = code;
    t.outcome = outcome;
    t.euros = euros;
    t.cents = 5;
    t.more = more;
    return t;
}

// An approved "P" answer announcing `announced` receipt bytes and carrying `receipt`.
std::string paymentAnnouncing(std::size_t announced, const std::string& receipt) {
    std::string body = ingenico::payment(ingenico::Payment());
    char length[kLengthWidth + 1];
    std::snprintf(length, sizeof length, "%04zu", announced);
    body.replace(kPaymentLengthAt, kLengthWidth, length);
    return body + receipt;
}

class KelsidOperations : public KelsidProgramRun {
  protected:
    // An approved payment on the running ticket up to 105.
    void approvedPayment(const ingenico::Payment& answer) {
        pad->play(paymentScript(ingenico::payment(answer), Step::expectAck()));
        startPayment();
        EXPECT_EQ(pollStates(), polledTo(105));
        expectScriptDone();
    }
};

TEST_F(KelsidOperations, AReversalOfAnApprovedPaymentEndsIn105WithItsReceipt) {
    start();
    approvedPayment(ingenico::Payment());
    ingenico::Reversal reversal;
    reversal.receipt = pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"STORNO", "EUR 12,50"});
    pad->play({Step::expectFrame(), Step::pause(kFirstPollMs), Step::sendAck(),
               Step::sendFrame(ingenico::reversal(reversal)), Step::expectAck()});
    EXPECT_EQ(ask("ECR;0001;STN;" + t() + ";R1;"), withChecksum("ECR;0001;STN;" + t() + ";0;"));
    EXPECT_EQ(pollStates(), polledTo(105));
    expectScriptDone();
    EXPECT_EQ(ask("ECR;0001;GSC;" + t() + ";"), gsc(convertedReceipt(reversal.receipt)));
    ASSERT_TRUE(ssa->waitServed(2, kScriptMs));
    EXPECT_EQ(ssa->received().size(), 2u);  // the payment's record and the reversal's
}

TEST_F(KelsidOperations, TotalsAndClosingsOverTwoAcquirersEndByTheBankRule) {
    const struct {
        const char* name;
        const char* code;  // CHI or RTT
        std::vector<ingenico::Totals> parts;
        int state;
        const char* error;  // what GNE gives after a failure
        const char* header;
    } rows[] = {
        {"totals, both square",
         "RTT",
         {acquirer('T', "00", 12345, true), acquirer('T', "00", 7, false)},
         109,
         nullptr,
         TOTALS_HEADER},
        {"totals, the second refuses",
         "RTT",
         {acquirer('T', "00", 12345, true), acquirer('T', "01", 0, false)},
         110,
         "011",
         TOTALS_HEADER},
        {"closing, one refuses and one closes",
         "CHI",
         {acquirer('C', "01", 0, true), acquirer('C', "00", 321, false)},
         109,
         nullptr,
         CLOSING_HEADER},
        {"closing, both refuse",
         "CHI",
         {acquirer('C', "01", 0, true), acquirer('C', "01", 0, false)},
         110,
         "011",
         CLOSING_HEADER},
    };
    for (const auto& r : rows) {
        nextRow();
        std::vector<std::string> answers;
        std::string receipt = r.header;
        for (const auto& p : r.parts) {
            answers.push_back(ingenico::totals(p));
            receipt += acquirerLine(p);
        }
        const std::vector<Step> script = acquirerScript(answers);
        pad->play(script);
        ticket = "";  // totals and closings run without one
        start({{"SSA_NOTIFICATIONS", "0"}});
        const std::string request = std::string("ECR;0001;") + r.code + ";";
        EXPECT_EQ(ask(request), withChecksum(request + "0;")) << r.name;
        EXPECT_EQ(pollStates(), polledTo(r.state)) << r.name;
        expectScriptDone();
        if (r.error != nullptr) {
            EXPECT_EQ(ask("ECR;0001;GNE;" + t() + ";"), gne(r.error)) << r.name;
        }
        EXPECT_EQ(ask("ECR;0001;GSC;" + t() + ";"), gsc(receipt)) << r.name;
    }
}

TEST_F(KelsidOperations, AReprintAMealVoucherAndACeliacVoucherEndWithTheirReceipts) {
    const std::string reprinted =
        pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"RISTAMPA", "SCONTRINO"});
    ingenico::Voucher meal;
    meal.list = "8001|8002";
    meal.receipt = "BUONI PASTO";
    ingenico::Voucher celiac = meal;
    celiac.receipt = "CELIACHIA";
    const struct {
        const char* name;
        std::string ticket;
        std::string request;
        std::string answer;
        std::string terminalAnswer;
        int state;
        std::string receipt;
        bool handshake;  // the voucher protocol's handshake follows the first ACK
    } rows[] = {
        // A reprint keeps the till and ticket of the last operation: none here.
        {"reprint", "", "ECR;0001;RST;", "ECR;;RST;;0;", ingenico::reprint(reprinted), 109,
         convertedReceipt(reprinted), false},
        {"meal voucher", TICKET, "ECR;0001;BPE;" + t() + ";ADD;;1250;", "ECR;;BPE;" + t() + ";0;",
         ingenico::voucher(meal), 107,
         "OK$OPERAZIONE ESEGUITA$8001|8002$000$EMITTENTE$BUONI PASTO$", true},
        {"celiac voucher", TICKET, "ECR;0001;CEL;" + t() + ";ADD;;1250;;8001$8002;RFU;R1;",
         "ECR;;CEL;" + t() + ";0;", ingenico::voucher(celiac), 107, "OK$8001$8002$CELIACHIA", true},
    };
    for (const auto& r : rows) {
        nextRow();
        pad->play({Step::expectFrame(), Step::pause(kFirstPollMs), Step::sendAck(),
                   Step::sendFrame(r.terminalAnswer)});
        ticket = r.ticket;
        start({{"BPE_PROTOCOL_V2", "1"}, {"PORTA_PELPAYMGR", std::to_string(pad->port())}});
        EXPECT_EQ(ask(r.request), withChecksum(r.answer)) << r.name;
        EXPECT_EQ(pollStates(), polledTo(r.state)) << r.name;
        expectScriptDone();
        EXPECT_EQ(ask("ECR;0001;GSC;" + t() + ";"), gsc(r.receipt)) << r.name;
        // The request, the handshake when the protocol has one, the ACK of the answer.
        const std::string request = pad->units().at(0).bytes;
        const std::string expected = request + (r.handshake ? HANDSHAKE : "") + pinpadsim::ack();
        EXPECT_TRUE(pad->waitReceived(expected.size(), kScriptMs)) << r.name;
        EXPECT_EQ(pad->received(), expected) << r.name;
    }
}

// A celiac-diet request whose list runs past 2,000 characters, sent in two pieces of which the
// first ends, after the amount, with two characters equal to the checksum of what came before:
// kelsid waits for the rest and the terminal gets the whole list, reserved field and receipt
// number.
TEST_F(KelsidOperations, ACeliacRequestSplitAfterALookalikeChecksumReachesTheTerminalWhole) {
    ingenico::Voucher celiac;
    celiac.list = "8001|8002";
    celiac.receipt = "CELIACHIA";
    pad->play({Step::expectFrame(), Step::pause(kFirstPollMs), Step::sendAck(),
               Step::sendFrame(ingenico::voucher(celiac))});
    start({{"BPE_PROTOCOL_V2", "1"}, {"PORTA_PELPAYMGR", std::to_string(pad->port())}});
    const std::string head = "ECR;;CEL;" + t() + ";ADD;EUR;00001250;;";
    const std::string lookalike = withChecksum(head).substr(head.size());
    const std::string list = lookalike + "$" + std::string(2101, '8');
    const std::string whole = withChecksum(head + list + ";RFU;R1;");
    EXPECT_EQ(testsupport::exchangeInPieces(testsupport::KELSID_PORT,
                                            {head + lookalike, whole.substr(head.size() + 2)},
                                            std::chrono::milliseconds(50)),
              withChecksum("ECR;;CEL;" + t() + ";0;"));
    EXPECT_EQ(pollStates(), polledTo(107));
    expectScriptDone();
    std::string sent = list;
    sent[lookalike.size()] = '-';
    const std::string block = "R1$ADD$" + sent + "$RFU$";
    char length[8];
    std::snprintf(length, sizeof length, "%04zu", block.size());
    ASSERT_FALSE(frames().empty());
    EXPECT_EQ(frames()[0].body,
              std::string(pinpadsim::kTerminalId) + "0BZ00001250" + length + block);
}

using ssatest::dayFile;

// True once done() holds, asked every 50 ms for at most kScriptMs: the notification and its
// store may come after the outcome the cash register reads.
template <class Done>
bool eventually(Done done) {
    for (int waited = 0; waited < kScriptMs; waited += 50) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// Runs sql on the working directory's database.
void runSql(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(PendingTables::dbPath().c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, testsupport::kDbBusyMs);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

// Notifications kept while the SSA host is down put no card number in clear on disk: the table
// and the day file hold them sealed, and no other file of the working directory nor the console
// holds the digits. The next squared closing sends the kept row, and a row that an earlier
// version stored in clear, and empties the table.
TEST_F(KelsidOperations, NotificationsKeptWhileTheHostIsDownAreSealedAndGoWithTheNextClosing) {
    ssa->refuse();
    start();
    approvedPayment(ingenico::Payment());
    ASSERT_TRUE(eventually([] { return !ssatest::pendingRows().empty(); }));
    const std::vector<std::string> kept = ssatest::pendingRecords();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(kept[0].find(CARD), std::string::npos);

    // A payment with a receipt while another connection holds the database: the day file.
    ticket = "1234567891";
    ingenico::Payment withReceipt;
    withReceipt.cardNumber = CARD_IN_DAY_FILE;
    withReceipt.receipt = pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"PAGAMENTO", "OK"});
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(PendingTables::dbPath().c_str(), &holder), SQLITE_OK);
    sqlite3_busy_timeout(holder, testsupport::kDbBusyMs);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    approvedPayment(withReceipt);
    EXPECT_TRUE(eventually([] { return testsupport::fileExists(dayFile()); }));
    sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    const std::vector<std::string> inDayFile =
        testsupport::openAllSealed(testsupport::readFile(dayFile()));
    ASSERT_EQ(inDayFile.size(), 1u);
    EXPECT_NE(inDayFile[0].find(std::string("PEL-!-ZQLV.LIBR2;")), std::string::npos);
    EXPECT_NE(inDayFile[0].find(CARD_IN_DAY_FILE), std::string::npos);
    EXPECT_EQ(ssatest::pendingRows().size(), 1u);

    for (const char* card : {CARD, CARD_IN_DAY_FILE}) {
        EXPECT_EQ(testsupport::homeFilesHolding(card), std::vector<std::string>{}) << card;
        EXPECT_EQ(kelsid->out().find(card), std::string::npos) << card;
        EXPECT_EQ(kelsid->err().find(card), std::string::npos) << card;
    }

    // The row an earlier version would have stored: the record in clear.
    std::string earlier = kept[0];
    earlier.replace(earlier.find(CARD), std::string(CARD).size(), CARD_OF_EARLIER_VERSION);
    runSql("insert into T_Pending_Transactions (PendingTransaction) values ('" + earlier + "');");

    ssa->listenAgain();
    ticket = "";
    pad->play(acquirerScript({ingenico::totals(acquirer('C', "00", 100, true)),
                              ingenico::totals(acquirer('C', "00", 200, false))}));
    EXPECT_EQ(ask("ECR;0001;CHI;"), withChecksum("ECR;0001;CHI;0;"));
    EXPECT_EQ(pollStates(), polledTo(109));
    expectScriptDone();
    EXPECT_TRUE(eventually([] { return ssatest::pendingRows().empty(); }));
    EXPECT_TRUE(ssaGot(CARD));
    EXPECT_TRUE(ssaGot(CARD_OF_EARLIER_VERSION));
}

TEST_F(KelsidOperations, ReceiptsAsLongAsAnnouncedLongerOrShorterNeverHurtTheProgram) {
    const std::string longest(kLongestReceipt, 'A');
    std::vector<std::string> lines(kReceiptLines, std::string(kLineWidth, 'R'));
    const std::string fitting = pinpadsim::receiptOf(pinpadsim::Family::Ingenico, lines);
    const struct {
        const char* name;
        std::string answer;
        Step closing;  // what the terminal gets for the answer
        int state;
        const char* error;  // nullptr: approved, the receipt is the converted one
    } rows[] = {
        {"a receipt that fits", paymentAnnouncing(fitting.size(), fitting), Step::expectAck(), 105,
         nullptr},
        // Received whole, but more than a receipt can hold: unusable, neither ACK nor NAK.
        {"9999 announced and sent", paymentAnnouncing(kLongestReceipt, longest), Step::nothing(),
         104, "011"},
        // The announced end is no ETX: the frame is refused.
        {"10000 sent, 9999 announced", paymentAnnouncing(kLongestReceipt, longest + "A"),
         Step::expectNak(), 104, "009"},
        // The rest never comes: the wait ends.
        // A whole frame that claims more than it carries: unusable once the wait ends.
        {"9999 announced, 100 sent", paymentAnnouncing(kLongestReceipt, longest.substr(0, 100)),
         Step::nothing(), 104, "011"},
    };
    for (const auto& r : rows) {
        nextRow();
        pad->play(paymentScript(r.answer, r.closing));
        start({{"TMO_PAGAMENTO", std::to_string(kShortWaitS)}});
        startPayment();
        EXPECT_EQ(pollStates(), polledTo(r.state)) << r.name;
        expectScriptDone();
        if (r.error != nullptr) {
            EXPECT_EQ(ask("ECR;0001;GNE;" + t() + ";"), gne(r.error)) << r.name;
        } else {
            EXPECT_EQ(ask("ECR;0001;GSC;" + t() + ";"), gsc(convertedReceipt(fitting))) << r.name;
        }
        EXPECT_TRUE(kelsid->running()) << r.name;
    }
}

}  // namespace
