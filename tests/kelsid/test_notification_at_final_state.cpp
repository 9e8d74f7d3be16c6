// The kelsid program and the notification of an operation at its final state, driven over port
// 30000 as a till drives it, with its PIN pad on the emulator and the SSA host simulator: a
// payment's record is kept before the till can read its approval, so killing kelsid the moment
// the till reads 105 loses none (with the database free, held for a second by another
// connection, or held past the store's wait, when the day file takes the record), and the
// restarted kelsid delivers every kept row; the figure from the terminal's approval to the
// till's read of 105; and a merchant operation after a card sale shows none of the sale's
// additional data.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "db/PendingTables.h"
#include "hostlink/ssa_pending_rows.h"
#include "kelsid/kelsid_program_run.h"

using namespace kelsidrun;

namespace {

namespace ingenico = pinpadsim::ingenico;
using sim::SsaStep;
using Clock = std::chrono::steady_clock;

constexpr int kPayments = 20;
constexpr int kLockedEvery = 2;  // every other payment meets a database held by another
                                 // connection
constexpr auto kLockHeld = std::chrono::seconds(1);
constexpr useconds_t kTightPollUs = 10000;  // the kill follows the till's read of 105 closely
constexpr double kExitSeconds = 10.0;
// Wide for a loaded 2-core machine; on the normal road the figure is well under a second.
constexpr std::chrono::milliseconds kApprovalReadBound{5000};
constexpr char CARD_HEAD[] = "40001234123400";  // two digits of the payment's number follow
constexpr char COMPANY[] = "07";
constexpr char SALE_CARD[] = "4000123412341234";
constexpr char MERCHANT_TICKET[] = "2222222222";

// Another connection's exclusive hold on kelsid's database, until release().
class DatabaseHold {
  public:
    DatabaseHold() {
        EXPECT_EQ(sqlite3_open(PendingTables::dbPath().c_str(), &db_), SQLITE_OK);
        sqlite3_busy_timeout(db_, testsupport::kDbBusyMs);  // kelsid's sender may read it
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
        since_ = Clock::now();
    }
    ~DatabaseHold() { release(); }
    DatabaseHold(const DatabaseHold&) = delete;
    DatabaseHold& operator=(const DatabaseHold&) = delete;

    void release() {
        if (db_ == nullptr) return;
        sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }
    bool held() const { return db_ != nullptr; }
    Clock::duration heldFor() const { return Clock::now() - since_; }

  private:
    sqlite3* db_ = nullptr;
    Clock::time_point since_;
};

// How the database stands while a payment ends.
enum class Hold { None, OneSecond, UntilTheTillReads };

class KelsidFinalState : public KelsidProgramRun {
  protected:
    // An approved payment of card on the running ticket, polled as a till does; kelsid killed
    // by its pid the moment the till reads the final state. The time from the terminal's
    // approval to that read.
    Clock::duration payAndKillAt105(const std::string& card, Hold hold) {
        ingenico::Payment approved;
        approved.cardNumber = card;
        pad->play(paymentScript(ingenico::payment(approved)));
        DatabaseHold db;
        if (hold == Hold::None) db.release();
        startPayment();
        std::string state;
        const auto until = Clock::now() + std::chrono::duration<double>(kFinalSeconds);
        while ((state = ask("ECR;0001;GST;" + t() + ";")) == gst(103) && Clock::now() < until) {
            if (hold == Hold::OneSecond && db.held() && db.heldFor() >= kLockHeld) db.release();
            usleep(kTightPollUs);
        }
        const auto read = Clock::now();
        ::kill(kelsid->pid(), SIGKILL);
        EXPECT_TRUE(kelsid->waitExit(kExitSeconds));
        db.release();
        kelsid.reset();
        EXPECT_EQ(state, gst(105)) << card;
        expectScriptDone();
        // The payment answer is the emulator's last reply: the ACK it awaited ends the script.
        return pad->replies().empty() ? Clock::duration::max()
                                      : read - pad->replies().back().sentAt;
    }
    // The GSD answer on the running ticket with receipt and additional data.
    std::string gsdOf(const std::string& receipt, const std::string& data) const {
        return withChecksum("ECR;0001;GSD;" + t() + ";0;" + receipt + ";" + data + ";");
    }
};

std::string cardOf(int payment) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02d", payment);
    return CARD_HEAD + std::string(digits);
}

bool anyHolds(const std::vector<std::string>& records, const std::string& card) {
    return std::any_of(records.begin(), records.end(),
                       [&card](const std::string& r) { return r.find(card) != std::string::npos; });
}

long long ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// kelsid killed the moment the till reads 105, payment after payment, the SSA host down: every
// approval's record is in the pending table (the day file when the database stayed held past
// the store's wait), and the restarted kelsid delivers every kept row once the host is back.
TEST_F(KelsidFinalState, NoApprovalIsLostWhenKelsidIsKilledTheMomentTheTillReads105) {
    ssa->refuse();
    std::vector<long long> figures;
    std::vector<std::string> cards;
    for (int i = 0; i < kPayments; ++i) {
        cards.push_back(cardOf(i));
        ticket = std::to_string(1000000000LL + i);
        start();
        const Hold hold = i % kLockedEvery == 1 ? Hold::OneSecond : Hold::None;
        const Clock::duration figure = payAndKillAt105(cards.back(), hold);
        if (hold == Hold::None) {
            figures.push_back(ms(figure));
            EXPECT_LT(figure, kApprovalReadBound) << cards.back();
        }
    }
    // The store's whole wait out: the day file has the record before the till reads 105.
    const std::string inDayFile = cardOf(kPayments);
    ticket = "1999999999";
    start();
    payAndKillAt105(inDayFile, Hold::UntilTheTillReads);

    std::sort(figures.begin(), figures.end());
    std::cout << "approval to the till's read of 105 (ms): median " << figures[figures.size() / 2]
              << ", max " << figures.back() << "\n";
    const std::vector<std::string> kept = ssatest::pendingRecords();
    const std::vector<std::string> dayFile =
        testsupport::openAllSealed(testsupport::readFile(ssatest::dayFile()));
    for (const std::string& card : cards) EXPECT_TRUE(anyHolds(kept, card)) << card;
    EXPECT_TRUE(anyHolds(dayFile, inDayFile));
    EXPECT_EQ(kept.size(), cards.size());
    EXPECT_EQ(dayFile.size(), 1u);

    ssa->listenAgain();
    start();
    EXPECT_TRUE(waitFor([] { return ssatest::pendingRows().empty(); }));
    for (const std::string& card : cards) EXPECT_TRUE(ssaGot(card)) << card;
    EXPECT_EQ(ssa->received().size(), cards.size());
}

// After a card sale with the host's company code, each merchant operation (fidelity, advanced
// payment, its reversal, its result request) ends with additional data of its own: none of the
// sale's code and card.
TEST_F(KelsidFinalState, AMerchantOperationAfterACardSaleShowsNoneOfTheSalesAdditionalData) {
    const struct {
        const char* name;
        std::string request;  // after "ECR;", with the merchant ticket
        std::string answerCode;
        SsaStep answer;
        std::string receipt;
    } rows[] = {
        {"PGD", "Spesa;PGD;" + std::string(MERCHANT_TICKET) + ";T1;;500;FID123;", "PGM",
         SsaStep::merchantPayment("OK", "VEN", "T9;Punti"), "T9&Punti"},
        {"PAD", "2;PAD;" + std::string(MERCHANT_TICKET) + ";free A;free B;;1250;W1;", "PAD",
         SsaStep::advanced("OK-Pagato-PAY1-"), "OK-Pagato-PAY1-"},
        {"SAD", "2;SAD;" + std::string(MERCHANT_TICKET) + ";free A;REF9;;1250;W1;", "SAD",
         SsaStep::advanced("OK-Stornato"), "OK-Stornato"},
        {"PAR", "4;PAR;" + std::string(MERCHANT_TICKET) + ";free A;free B;;1250;PAY1;", "PAR",
         SsaStep::advanced("OK-PAGATO"), "OK-PAGATO"},
    };
    for (const auto& r : rows) {
        nextRow();
        ticket = TICKET;
        ingenico::Payment approved;
        approved.receipt = pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"PAGAMENTO"});
        pad->play(paymentScript(ingenico::payment(approved)));
        ssa->push(SsaStep::answer("OK", "RANGHI_CODE", COMPANY));
        start({{"RUPP_ECOMM", "X000000000002024"}});
        startPayment();
        EXPECT_EQ(pollStates(), polledTo(105)) << r.name;
        expectScriptDone();
        const std::string sale =
            gsdOf(convertedReceipt(approved.receipt), std::string(COMPANY) + "|" + SALE_CARD);
        EXPECT_TRUE(waitFor([this, &sale] { return ask("ECR;0001;GSD;" + t() + ";") == sale; }))
            << r.name;

        ssa->push(r.answer);
        const std::string answer = ask("ECR;" + r.request);
        EXPECT_NE(answer.find(";" + r.answerCode + ";"), std::string::npos) << r.name << answer;
        EXPECT_NE(answer.find(";0;"), std::string::npos) << r.name << answer;
        ticket = MERCHANT_TICKET;
        EXPECT_TRUE(waitFor([this] { return ask("ECR;0001;GST;" + t() + ";") == gst(107); }))
            << r.name;
        EXPECT_EQ(ask("ECR;0001;GSD;" + t() + ";"), gsdOf(r.receipt, "")) << r.name;
    }
}

}  // namespace
