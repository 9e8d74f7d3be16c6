// The kelsid program's delivery of its stored notifications and BMP records to the SSA host
// simulator, driven as a store drives it: a till on the real libkelsid following its road while
// the host drops one record every time, reads one and never answers it, keeps silent after part
// of an answer or is slow on every BMP record of a closing (no other record waits for any of
// them), a delivered record whose delete cannot get the database (never sent again), a sale whose
// record is longer than the link frames (kept whole aside, never sent), kelsid killed while the
// host answers a run slowly and while it uploads the BMP records (nothing lost, nothing the host
// had answered before the kill sent again after the restart).
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/kelsid/KelsidOperations.h"
#include "db/PendingTables.h"
#include "hostlink/SsaServer.h"
#include "hostlink/ssa_pending_rows.h"
#include "kelsid/kelsid_program_run.h"
#include "support/day_log.h"
#include "support/pending_bmp_rows.h"

using namespace kelsidrun;

namespace {

namespace ingenico = pinpadsim::ingenico;
using Clock = std::chrono::steady_clock;

constexpr int kCassa = 1;
constexpr int kReceiptNumber = 42;
constexpr int kPayments = 8;
constexpr int kFailingPayment = 2;  // its record is dropped every time
constexpr long kAmount = 1250;
constexpr long kFailingAmount = 97531;
constexpr int kStateSize = 8;
constexpr int kReceiptSize = 7999;
constexpr int kAdditionalDataSize = 150;
constexpr double kDeliveryBoundSeconds = 5.0;  // from the till's read of 105 to the host
// The same behind one exchange the host never finishes: the link's receive wait more.
constexpr double kBehindOneExchangeSeconds = Server::Ssa::RECEIVE_WAIT_SEC + kDeliveryBoundSeconds;
constexpr int kSilentRows = 3;  // stored rows the host keeps silent on
constexpr int kSlowBmpRecords = 3;
// Longer than the link's receive wait and any run behind it.
constexpr double kLongWaitSeconds = 3.0 * Server::Ssa::RECEIVE_WAIT_SEC;
constexpr char PINPAD_LOG[] = "_pinpad.log";
constexpr double kExitSeconds = 10.0;
constexpr int kSlowAnswerMs = 1500;  // the slow host's pause before each answer
constexpr int kStoredRows = 6;
constexpr int kOlderRows = 20;  // rows left from before, answered slowly
constexpr int kOlderAnswerMs = 2000;
constexpr int kSilentOlderRows = 6;  // rows left from before the host never answers
constexpr int kPaymentsInOutage = 3;
// Past the sender's paced retry, with room for a loaded machine.
constexpr int kRetryWaitMs = 120000;
constexpr double kRetryWaitSeconds = kRetryWaitMs / 1000.0;
constexpr int kRefusedRows = 500;          // stored rows the host refuses every time
constexpr int kPaymentsAmongRefused = 30;  // 3 s apart: 90 s of payments
// The retry pause, less what a loaded machine may shift two reads of the host by.
constexpr auto kRetryApart = std::chrono::seconds(55);
constexpr int kBacklogRows = 300;  // stored rows the host answers slowly
constexpr int kBacklogAnswerMs = 150;
constexpr int kBacklogUnderWay = 5;  // rows the host has read when the payment is made
constexpr int kPaymentsAfterSilence = 4;
constexpr int kSecondsApart = 3;  // between two of those payments
constexpr int kKillAfterReceived = 3;
constexpr int kBmpRecords = 5;
constexpr int kBmpAcceptedBeforeKill = 2;
// A long receipt: lines of 39 characters and a line feed, 5200 characters converted, so the
// sale's record is over the 4999 characters the link frames.
constexpr std::size_t kLongReceiptLines = 130;
constexpr std::size_t kReceiptLineWidth = 39;
constexpr long kLongReceiptAmount = 86420;
constexpr char OVER_LENGTH_REASON[] = "record over 4999 characters";
const std::map<std::string, std::string> VERIFONE = {{"POS", "VERIFONE_VX"}};

// The amount as the notification record carries it: the request's eight digits.
std::string amountField(long amount) {
    char text[16];
    std::snprintf(text, sizeof text, ";%08ld;", amount);
    return text;
}

// A notification record stored by an earlier run of the program, told apart by its mark.
std::string storedRecord(int mark) {
    return "PEL-!-ZQLV.LIBR2;X000000000002024;&&&;20240307;120000;000001000;4000123412341234;ROW" +
           std::to_string(mark) + ";";
}

// Stores the records marked 0 to count - 1 as an earlier run of the program left them.
bool storeRecords(int count) {
    if (!PendingTables::create(nullptr)) return false;
    std::vector<std::string> records;
    for (int i = 0; i < count; ++i) records.push_back(storedRecord(i));
    ssatest::insertRows(records);
    return ssatest::pendingRows().size() == static_cast<std::size_t>(count);
}

// Stores count BMP records of the terminal, marked mark0 to mark<count - 1>; the records.
std::vector<std::string> storeBmpRecords(int count, const std::string& mark) {
    std::vector<std::string> records;
    for (int i = 0; i < count; ++i) {
        pinpadsim::verifone::Record record;
        record.fields = {pinpadsim::kTerminalId, "FIRMA", mark + std::to_string(i)};
        records.push_back(pinpadsim::verifone::bmpRecord(record));
    }
    testsupport::insertBmpRows(records);
    return records;
}

// How many requests the host received that hold part (dropped ones included or not).
int receivedHolding(const std::vector<sim::SsaReceived>& got, const std::string& part,
                    bool dropped) {
    int n = 0;
    for (const sim::SsaReceived& r : got)
        if (r.dropped == dropped &&
            (r.clear.find(part) != std::string::npos || r.raw.find(part) != std::string::npos))
            ++n;
    return n;
}

// Seconds from the till's read of 105 to the host's read of the record that holds part (a
// negative count when the host never read it).
double secondsToHost(const std::vector<sim::SsaReceived>& got, const std::string& part,
                     Clock::time_point read105) {
    for (const sim::SsaReceived& r : got)
        if (!r.dropped && r.clear.find(part) != std::string::npos)
            return std::chrono::duration<double>(r.readAt - read105).count();
    return -1;
}

// Until done holds, for at most seconds.
bool waitLong(const std::function<bool()>& done, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > until) return false;
        usleep(kPollPauseUs);
    }
    return true;
}

class NotificationDelivery : public KelsidProgramRun {
  protected:
    // SIGKILL to the running kelsid, by its pid; reaped.
    void killKelsid() {
        ASSERT_TRUE(kelsid);
        ASSERT_EQ(::kill(kelsid->pid(), SIGKILL), 0);
        ASSERT_TRUE(kelsid->waitExit(kExitSeconds));
        kelsid.reset();
    }

    // The state GetStato gives once it leaves 103 ("" when it never does in time).
    static std::string finalState(const char* ticketText) {
        const auto until = Clock::now() + std::chrono::duration<double>(kFinalSeconds);
        while (Clock::now() < until) {
            char state[kStateSize] = {};
            if (GetStato(kCassa, ticketText, state) == 0 && std::string(state) != "103")
                return state;
            usleep(kPollPauseUs);
        }
        return "";
    }

    // One card payment on the till's road: Pagamento, GetStato until it leaves 103, the receipt
    // (the terminal's, converted, whole) and additional data once, one Conferma and GetStato
    // until it leaves 103 again. The time the till read 105.
    Clock::time_point payOnTheRoad(long amount,
                                   const std::vector<std::string>& receiptLines = {"PAGAMENTO"}) {
        ingenico::Payment approved;
        approved.receipt = pinpadsim::receiptOf(pinpadsim::Family::Ingenico, receiptLines);
        pad->play(paymentScript(ingenico::payment(approved)));
        char paid[11] = {};
        EXPECT_EQ(Pagamento(kReceiptNumber, kCassa, amount, 0, paid), 0) << amount;
        EXPECT_EQ(finalState(paid), "105") << amount;
        const Clock::time_point read = Clock::now();
        expectScriptDone();
        std::vector<char> receiptText(kReceiptSize, '\0');
        char additional[kAdditionalDataSize] = {};
        EXPECT_EQ(GetScontrinoDatiAgg(kCassa, paid, receiptText.data(), additional), 0) << amount;
        EXPECT_EQ(std::string(receiptText.data()), convertedReceipt(approved.receipt)) << amount;
        pad->play({Step::expectFrame(), Step::sendAck()});
        EXPECT_EQ(Conferma(kReceiptNumber, kCassa, paid), 0) << amount;
        EXPECT_EQ(finalState(paid), "107") << amount;
        expectScriptDone();
        return read;
    }

    // The payments of the tests with one failing record: kPayments of them on the till's road,
    // the one at kFailingPayment of kFailingAmount.
    struct Payments {
        std::vector<long> amounts;
        std::vector<Clock::time_point> read105;
    };
    Payments payAll() {
        Payments paid;
        for (int i = 0; i < kPayments; ++i) {
            paid.amounts.push_back(i == kFailingPayment ? kFailingAmount : kAmount + i);
            paid.read105.push_back(payOnTheRoad(paid.amounts.back()));
        }
        return paid;
    }

    // The failing payment's record is the one row stored.
    static void expectOnlyTheFailingRecordKept() {
        const std::vector<std::string> kept = ssatest::pendingRecords();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_NE(kept[0].find(amountField(kFailingAmount)), std::string::npos) << kept[0];
    }

    // For every payment but the failing one, whose record the host must have read once: the
    // seconds from the till's read of its 105 to the host's read of its record, printed.
    std::vector<double> secondsOfTheOthers(const Payments& paid) const {
        const std::vector<sim::SsaReceived> got = ssa->received();
        std::vector<double> seconds;
        for (int i = 0; i < kPayments; ++i) {
            if (i == kFailingPayment) continue;
            const std::string field = amountField(paid.amounts[i]);
            EXPECT_EQ(receivedHolding(got, field, false), 1) << field;
            seconds.push_back(secondsToHost(got, field, paid.read105[i]));
            std::printf("payment %d: the till's read of 105 to the host's receipt: %.3f s\n", i,
                        seconds.back());
        }
        return seconds;
    }

    void afterAnOutage(int olderRows, const sim::SsaStep& older);

    // A closing of one acquirer that squares, run to 109.
    void runClosing() {
        ingenico::Totals closing;
        closing.code = 'C';
        pad->play({Step::expectFrame(), Step::pause(kFirstPollMs), Step::sendAck(),
                   Step::sendFrame(ingenico::totals(closing)), Step::expectAck()});
        ticket = "";
        EXPECT_EQ(ask("ECR;0001;CHI;"), withChecksum("ECR;0001;CHI;0;"));
        EXPECT_EQ(pollStates(), polledTo(109));
        expectScriptDone();
    }
};

// The host closes the connection without a byte for one payment's record and answers every
// other at once: each other payment's record reaches it within 5 s of the till's read of 105,
// once; the dropped one stays stored, and the wake-ups of the later payments do not try it
// again: it waits for the paced retry.
TEST_F(NotificationDelivery, ARecordTheHostDropsEveryTimeHoldsNoOtherBack) {
    ssa->dropWhen(amountField(kFailingAmount));
    start();
    const Payments paid = payAll();
    // Every record but the dropped one delivered, the dropped one still stored.
    ASSERT_TRUE(waitFor([] { return ssatest::pendingRows().size() == 1u; }))
        << ssatest::pendingRows().size();
    expectOnlyTheFailingRecordKept();

    double slowest = 0;
    for (const double seconds : secondsOfTheOthers(paid)) {
        slowest = std::max(slowest, seconds);
        EXPECT_LT(seconds, kDeliveryBoundSeconds);
    }
    std::printf("slowest delivery: %.3f s\n", slowest);
    const std::vector<sim::SsaReceived> got = ssa->received();
    std::vector<Clock::time_point> drops;
    for (const sim::SsaReceived& r : got)
        if (r.dropped && r.clear.find(amountField(kFailingAmount)) != std::string::npos)
            drops.push_back(r.readAt);
    std::printf("the dropped record was sent %zu times\n", drops.size());
    ASSERT_GE(drops.size(), 1u);
    for (std::size_t i = 1; i < drops.size(); ++i)
        EXPECT_GE(drops[i] - drops[i - 1], kRetryApart) << "try " << i;
    if (Clock::now() - drops[0] < kRetryApart) {
        EXPECT_EQ(drops.size(), 1u);
    }
    EXPECT_EQ(receivedHolding(got, amountField(kFailingAmount), false), 0);
    EXPECT_TRUE(kelsid->running());
}

// The host reads one payment's record and never answers it (the connection left open past the
// link's receive wait) and answers every other at once: each other record reaches the host
// within the receive wait and 5 s of the till's read of its 105, once, before and after the
// silent row is known as failing; the silent one stays stored.
TEST_F(NotificationDelivery, ARecordTheHostReadsAndNeverAnswersHoldsNoOtherBack) {
    ssa->stepWhen(amountField(kFailingAmount), sim::SsaStep::silence());
    start();
    const Payments paid = payAll();
    ASSERT_TRUE(waitLong([] { return ssatest::pendingRows().size() == 1u; }, kLongWaitSeconds))
        << ssatest::pendingRows().size();
    expectOnlyTheFailingRecordKept();
    for (const double seconds : secondsOfTheOthers(paid)) {
        EXPECT_GE(seconds, -kDeliveryBoundSeconds);
        EXPECT_LT(seconds, kBehindOneExchangeSeconds);
    }
    EXPECT_TRUE(kelsid->running());
}

// After a restart, stored rows the host reads and never answers or keeps silent after part of
// an answer, each costing the link's whole receive wait: a payment made once the host has read
// the first of them reaches the host within one receive wait and 5 s of its 105, not behind the
// others; the silent rows stay.
TEST_F(NotificationDelivery, APaymentDuringARunOfSlowFailuresWaitsForOneExchangeAtMost) {
    ASSERT_TRUE(storeRecords(kSilentRows));
    ssa->stepWhen(";ROW0;", sim::SsaStep::silence());
    ssa->stepWhen(";ROW1;", sim::SsaStep::partThenSilence());
    ssa->stepWhen(";ROW2;", sim::SsaStep::silence());
    start();  // the start-up run takes the stored rows
    ASSERT_TRUE(ssa->waitReceived(1, kScriptMs));
    const Clock::time_point read105 = payOnTheRoad(kAmount);
    ASSERT_TRUE(waitLong([this] { return ssaGot(amountField(kAmount)); }, kLongWaitSeconds));
    const double seconds = secondsToHost(ssa->received(), amountField(kAmount), read105);
    std::printf("the till's read of 105 to the host's receipt: %.3f s\n", seconds);
    EXPECT_GE(seconds, 0);
    EXPECT_LT(seconds, kBehindOneExchangeSeconds);
    ASSERT_TRUE(waitFor(
        [] { return ssatest::pendingRows().size() == static_cast<std::size_t>(kSilentRows); }));
}

// In one process: payments whose records were stored while the host was down, then a host that
// reads those records and never answers them, and payments a few seconds apart: each of these
// reaches the host within one receive wait and 5 s of its 105, whatever the silent rows before
// them; the silent ones stay.
TEST_F(NotificationDelivery, PaymentsAfterRowsTheHostKeepsSilentOnWaitForOneExchangeAtMost) {
    start();
    ssa->refuse();
    std::vector<long> silent;
    for (int i = 0; i < kSilentRows; ++i) {
        silent.push_back(kFailingAmount + i);
        payOnTheRoad(silent.back());
        ssa->stepWhen(amountField(silent.back()), sim::SsaStep::silence());
    }
    ASSERT_TRUE(waitFor(
        [] { return ssatest::pendingRows().size() == static_cast<std::size_t>(kSilentRows); }));
    ssa->listenAgain();
    Payments paid;
    for (int i = 0; i < kPaymentsAfterSilence; ++i) {
        if (i > 0) sleep(kSecondsApart);
        paid.amounts.push_back(kAmount + i);
        paid.read105.push_back(payOnTheRoad(paid.amounts.back()));
    }
    const auto allThere = [this, &paid] {
        for (long amount : paid.amounts)
            if (!ssaGot(amountField(amount))) return false;
        return true;
    };
    ASSERT_TRUE(waitLong(allThere, kLongWaitSeconds));
    const std::vector<sim::SsaReceived> got = ssa->received();
    for (std::size_t i = 0; i < paid.amounts.size(); ++i) {
        const double seconds = secondsToHost(got, amountField(paid.amounts[i]), paid.read105[i]);
        std::printf("payment %zu: the till's read of 105 to the host's receipt: %.3f s\n", i,
                    seconds);
        EXPECT_GE(seconds, -kDeliveryBoundSeconds);
        EXPECT_LT(seconds, kBehindOneExchangeSeconds);
    }
    ASSERT_TRUE(waitFor(
        [] { return ssatest::pendingRows().size() == static_cast<std::size_t>(kSilentRows); }));
    EXPECT_TRUE(kelsid->running());
}

// Hundreds of stored rows the host refuses every time, then payments 3 s apart for 90 s whose
// records the host takes: each payment's record reaches the host at the next exchange after
// its 105; the refused rows wait for the paced retry, whatever the payments' wake-ups: each is
// tried once in every round, in the same order, no two tries of a row less than the retry
// pause apart.
TEST_F(NotificationDelivery, RefusedRowsWaitForThePacedRetryWhilePaymentsGoAtOnce) {
    ASSERT_TRUE(storeRecords(kRefusedRows));
    ssa->stepWhen(";ROW", sim::SsaStep::answer("KO"));
    start();
    ASSERT_TRUE(ssa->waitReceived(kRefusedRows / 10, kScriptMs));
    Payments paid;
    const Clock::time_point first = Clock::now();
    for (int i = 0; i < kPaymentsAmongRefused; ++i) {
        std::this_thread::sleep_until(first + std::chrono::seconds(kSecondsApart * i));
        paid.amounts.push_back(kAmount + i);
        paid.read105.push_back(payOnTheRoad(paid.amounts.back()));
    }
    ASSERT_TRUE(waitLong([this, &paid] { return ssaGot(amountField(paid.amounts.back())); },
                         kLongWaitSeconds));
    // The second round may still be under way on a slow machine: it is waited for.
    const auto refusedTries = [this] { return receivedHolding(ssa->received(), ";ROW", false); };
    ASSERT_TRUE(waitLong([&] { return refusedTries() >= 2 * kRefusedRows; }, kRetryWaitSeconds));
    const std::vector<sim::SsaReceived> got = ssa->received();
    for (std::size_t i = 0; i < paid.amounts.size(); ++i) {
        const std::string field = amountField(paid.amounts[i]);
        EXPECT_EQ(receivedHolding(got, field, false), 1) << field;
        int before = 0;  // exchanges the host began after the 105, before the payment's record
        for (const sim::SsaReceived& r : got) {
            if (r.clear.find(field) != std::string::npos) break;
            if (r.readAt > paid.read105[i]) ++before;
        }
        EXPECT_LE(before, 1) << field;
    }
    std::vector<std::string> marks;
    std::map<std::string, Clock::time_point> lastTry;
    for (const sim::SsaReceived& r : got) {
        const std::size_t at = r.clear.find(";ROW");
        if (at == std::string::npos) continue;
        marks.push_back(r.clear.substr(at));
        const auto last = lastTry.find(marks.back());
        if (last != lastTry.end()) {
            EXPECT_GE(r.readAt - last->second, kRetryApart) << marks.back();
        }
        lastTry[marks.back()] = r.readAt;
    }
    const std::size_t rounds = marks.size() / kRefusedRows;
    std::printf("%zu tries of the refused rows, %zu whole rounds\n", marks.size(), rounds);
    ASSERT_GE(rounds, 2u);
    const std::vector<std::string> firstRound(marks.begin(), marks.begin() + kRefusedRows);
    EXPECT_EQ(std::set<std::string>(firstRound.begin(), firstRound.end()).size(),
              static_cast<std::size_t>(kRefusedRows));
    for (std::size_t round = 1; round < rounds; ++round)
        EXPECT_EQ(
            std::vector<std::string>(marks.begin() + static_cast<long>(round * kRefusedRows),
                                     marks.begin() + static_cast<long>((round + 1) * kRefusedRows)),
            firstRound)
            << "round " << round;
    EXPECT_EQ(ssatest::pendingRows().size(), static_cast<std::size_t>(kRefusedRows));
}

// Rows left from before kelsid started, kelsid started while the host takes no connection,
// three payments, then the host back: the three records are the first the host receives after
// its return (the paced retry brings them, no later payment), ahead of every older row, whatever
// the host does with those.
void NotificationDelivery::afterAnOutage(int olderRows, const sim::SsaStep& older) {
    EXPECT_TRUE(storeRecords(olderRows));
    ssa->stepWhen(";ROW", older);
    ssa->refuse();
    start();
    std::vector<long> amounts;
    for (int i = 0; i < kPaymentsInOutage; ++i) {
        amounts.push_back(kAmount + i);
        payOnTheRoad(amounts.back());
    }
    EXPECT_TRUE(waitFor([olderRows] {
        return ssatest::pendingRows().size() ==
               static_cast<std::size_t>(olderRows + kPaymentsInOutage);
    }));
    ssa->listenAgain();
    EXPECT_TRUE(ssa->waitReceived(kPaymentsInOutage, kRetryWaitMs));
    std::vector<std::string> order;
    for (const sim::SsaReceived& r : ssa->received()) {
        std::string mark = "older row";
        for (long amount : amounts)
            if (r.clear.find(amountField(amount)) != std::string::npos) mark = amountField(amount);
        order.push_back(mark);
    }
    order.resize(kPaymentsInOutage);
    for (std::size_t i = 0; i < amounts.size(); ++i)
        EXPECT_EQ(order[i], amountField(amounts[i])) << "record " << i;
}

TEST_F(NotificationDelivery, RecordsStoredInAnOutageGoFirstWhenTheHostIsBack) {
    sim::SsaStep slow = sim::SsaStep::answer("OK");
    slow.delayMs = kOlderAnswerMs;
    afterAnOutage(kOlderRows, slow);
}

TEST_F(NotificationDelivery, RecordsStoredInAnOutageGoBeforeRowsTheHostNeverAnswers) {
    afterAnOutage(kSilentOlderRows, sim::SsaStep::silence());
}

// Rows left from before, kelsid started while the host takes no connection; the host back and
// silent on one payment's record: the two payments made meanwhile reach it right after that
// silence, before every older row.
TEST_F(NotificationDelivery, RecordsStoredWhileTheHostKeptSilentGoBeforeEveryOlderRow) {
    ASSERT_TRUE(storeRecords(kOlderRows));
    ssa->refuse();
    start();
    ASSERT_TRUE(waitFor(
        [] { return testsupport::dayLogHas(PINPAD_LOG, "Unable to connect with server"); }));
    ssa->stepWhen(amountField(kFailingAmount), sim::SsaStep::silence());
    ssa->listenAgain();
    payOnTheRoad(kFailingAmount);
    ASSERT_TRUE(waitFor([this] { return ssaGot(amountField(kFailingAmount)); }));
    payOnTheRoad(kAmount);
    payOnTheRoad(kAmount + 1);
    ASSERT_TRUE(waitLong([this] { return ssaGot(amountField(kAmount + 1)); }, kLongWaitSeconds));
    std::vector<std::string> order;
    for (const sim::SsaReceived& r : ssa->received()) {
        if (r.clear.find(";ROW") != std::string::npos) order.push_back("older row");
        for (long amount : {kFailingAmount, kAmount, kAmount + 1})
            if (r.clear.find(amountField(amount)) != std::string::npos)
                order.push_back(amountField(amount));
    }
    ASSERT_GE(order.size(), 3u);
    order.resize(3);
    EXPECT_EQ(order, (std::vector<std::string>{amountField(kFailingAmount), amountField(kAmount),
                                               amountField(kAmount + 1)}));
}

// A backlog of stored rows the host answers slowly: a payment made while the run is under way
// reaches the host within two exchanges (the one under way and its own), not behind the rest.
TEST_F(NotificationDelivery, APaymentDuringALongBacklogGoesAtTheNextExchange) {
    ASSERT_TRUE(storeRecords(kBacklogRows));
    sim::SsaStep slow = sim::SsaStep::answer("OK");
    slow.delayMs = kBacklogAnswerMs;
    ssa->setDefault(slow);
    start();
    ASSERT_TRUE(ssa->waitReceived(kBacklogUnderWay, kScriptMs));
    const Clock::time_point read105 = payOnTheRoad(kAmount);
    ASSERT_TRUE(waitFor([this] { return ssaGot(amountField(kAmount)); }));
    int before = 0;  // rows the host began to read after the 105, before the payment's record
    for (const sim::SsaReceived& r : ssa->received()) {
        if (r.clear.find(amountField(kAmount)) != std::string::npos) break;
        if (r.readAt > read105) ++before;
    }
    std::printf("stored rows read between the 105 and the payment's record: %d\n", before);
    EXPECT_LE(before, 1);
    EXPECT_LT(ssa->received().size(), static_cast<std::size_t>(kBacklogRows));
}

// A closing whose BMP upload meets a host that keeps silent on every record (each costs the
// upload's whole wait): a sale right after the closing reaches the host before the upload ends.
TEST_F(NotificationDelivery, ASaleAfterAClosingReachesTheHostBeforeASlowUploadEnds) {
    const std::vector<std::string> records = storeBmpRecords(kSlowBmpRecords, "SLOW");
    ssa->stepWhen("FIRMA", sim::SsaStep::silence());
    start(VERIFONE);
    runClosing();
    const Clock::time_point read105 = payOnTheRoad(kAmount);
    const auto uploaded = [this] {
        for (const sim::SsaReceived& r : ssa->received())
            if (r.clear.find(";UPN;") != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(waitLong(uploaded, kLongWaitSeconds));
    const std::vector<sim::SsaReceived> got = ssa->received();
    Clock::time_point sale{};
    Clock::time_point uploadEnd{};
    for (const sim::SsaReceived& r : got) {
        if (r.clear.find(amountField(kAmount)) != std::string::npos) sale = r.readAt;
        if (r.clear.find(";UPN;") != std::string::npos) uploadEnd = r.readAt;
    }
    ASSERT_NE(sale, Clock::time_point{}) << "the sale's record never reached the host";
    std::printf(
        "the till's read of 105 to the host's receipt: %.3f s, the upload ended %.3f s "
        "after the receipt\n",
        std::chrono::duration<double>(sale - read105).count(),
        std::chrono::duration<double>(uploadEnd - sale).count());
    EXPECT_LT(sale, uploadEnd);
    EXPECT_EQ(testsupport::bmpTexts(), records);
}

// The database held by another connection past the delete's busy wait right after the host's
// valid answer to a stored record: the record reaches the host once, and the row leaves the
// table at the next run once the database is free.
TEST_F(NotificationDelivery, ARecordWhoseDeleteCannotGetTheDatabaseReachesTheHostOnce) {
    ASSERT_TRUE(storeRecords(1));
    sim::SsaStep held = sim::SsaStep::answer("OK");
    held.held = true;
    ssa->push(held);
    start();
    ASSERT_TRUE(ssa->waitHolding(kScriptMs));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(PendingTables::dbPath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive;", nullptr, nullptr, nullptr), SQLITE_OK);
    ssa->release();
    const bool missed = waitLong(
        [] { return testsupport::dayLogHas(PINPAD_LOG, "not deleted, it will not be sent again"); },
        kLongWaitSeconds);
    sqlite3_exec(other, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(missed);

    payOnTheRoad(kAmount);  // wakes the sender
    ASSERT_TRUE(waitFor([] { return ssatest::pendingRows().empty(); }));
    const std::vector<sim::SsaReceived> got = ssa->received();
    EXPECT_EQ(receivedHolding(got, ";ROW0;", false), 1);
    EXPECT_EQ(receivedHolding(got, amountField(kAmount), false), 1);
}

// A sale whose receipt makes its record longer than the link frames: the till gets 105, the
// whole receipt and the confirmation as for any sale; the record is kept whole, sealed, in the
// set-aside table (not in the pending table, whose rows are sent) and never reaches the host,
// while the next sale's record is delivered as usual.
TEST_F(NotificationDelivery, ARecordLongerThanTheLinkFramesIsSetAsideWholeNeverSent) {
    start();
    std::vector<std::string> lines(kLongReceiptLines, std::string(kReceiptLineWidth, 'R'));
    lines.front() = "PAGAMENTO";
    lines.back() = "FINE SCONTRINO LUNGO";
    const std::string longReceipt =
        convertedReceipt(pinpadsim::receiptOf(pinpadsim::Family::Ingenico, lines));
    ASSERT_GE(longReceipt.size(), 5000u);
    payOnTheRoad(kLongReceiptAmount, lines);
    // Kept before the final state: there already when the till read 105.
    const std::vector<ssatest::SetAside> aside = ssatest::setAsideRows();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].reason, OVER_LENGTH_REASON);
    std::string record;
    ASSERT_TRUE(testsupport::openSealed(aside[0].text, record)) << aside[0].text;
    EXPECT_GT(record.size(), 4999u);
    EXPECT_NE(record.find(amountField(kLongReceiptAmount)), std::string::npos);
    EXPECT_NE(record.find(longReceipt), std::string::npos) << "the receipt is not whole";
    EXPECT_TRUE(ssatest::pendingRows().empty());

    // The next sale's record reaches the host; the long one never did.
    payOnTheRoad(kAmount);
    ASSERT_TRUE(waitFor([this] { return ssaGot(amountField(kAmount)); }));
    ASSERT_TRUE(waitFor([] { return ssatest::pendingRows().empty(); }));
    const std::vector<sim::SsaReceived> got = ssa->received();
    EXPECT_EQ(receivedHolding(got, amountField(kLongReceiptAmount), false) +
                  receivedHolding(got, amountField(kLongReceiptAmount), true),
              0);
    EXPECT_EQ(ssatest::setAsideRows().size(), 1u);
    EXPECT_TRUE(kelsid->running());
}

// kelsid killed while a slow host answers its run of stored rows: after the restart no row the
// host had answered before the kill reaches it again, and every other row is delivered once.
TEST_F(NotificationDelivery, AKillDuringASlowRunSendsNoAnsweredRowAgain) {
    ASSERT_TRUE(storeRecords(kStoredRows));
    sim::SsaStep slow = sim::SsaStep::answer("OK");
    slow.delayMs = kSlowAnswerMs;
    ssa->setDefault(slow);
    start();  // the start-up run sends the stored rows, one after the other
    ASSERT_TRUE(ssa->waitReceived(kKillAfterReceived, kScriptMs * 2));
    killKelsid();
    // The rows before the last one the host received were answered (a row goes only after the
    // one before it is done); the last one's answer may have been under way.
    const std::vector<sim::SsaReceived> before = ssa->received();
    const std::size_t answered = before.size() - 1;
    std::printf("kill after %zu rows answered\n", answered);
    std::set<std::string> stillStored;
    for (const std::string& r : ssatest::pendingRecords()) stillStored.insert(r);
    for (std::size_t i = 0; i < kStoredRows; ++i) {
        if (i == answered) continue;  // its answer may have been under way
        EXPECT_EQ(stillStored.count(storedRecord(static_cast<int>(i))), i < answered ? 0u : 1u)
            << "row " << i;
    }

    ssa->setDefault(sim::SsaStep::answer("OK"));
    start();
    ASSERT_TRUE(waitFor([] { return ssatest::pendingRows().empty(); }));
    const std::vector<sim::SsaReceived> all = ssa->received();
    const std::vector<sim::SsaReceived> after(all.begin() + static_cast<long>(before.size()),
                                              all.end());
    for (std::size_t i = 0; i < kStoredRows; ++i) {
        const std::string mark = ";ROW" + std::to_string(i) + ";";
        EXPECT_GE(receivedHolding(all, mark, false), 1) << "row " << i << " never sent";
        if (i == answered) continue;
        EXPECT_EQ(receivedHolding(after, mark, false), i < answered ? 0 : 1)
            << "row " << i << (i < answered ? ", answered before the kill, sent again" : "");
    }
}

// kelsid killed while it uploads the BMP records after a closing: the records the host accepted
// before the kill are gone and never sent again, none is lost, and the next closing uploads the
// rest once each.
TEST_F(NotificationDelivery, AKillDuringTheBmpUploadLosesNoRecordAndSendsNoAcceptedOneAgain) {
    const std::vector<std::string> records = storeBmpRecords(kBmpRecords, "REC");
    // The closing's notification, the report before the records, the records accepted, then
    // the next record held until the test lets it go.
    for (int i = 0; i < 2 + kBmpAcceptedBeforeKill; ++i) ssa->push(sim::SsaStep::answer("OK"));
    sim::SsaStep held = sim::SsaStep::answer("OK");
    held.held = true;
    ssa->push(held);
    start(VERIFONE);
    runClosing();
    ASSERT_TRUE(ssa->waitHolding(kScriptMs));
    killKelsid();
    ssa->release();
    const std::size_t before = ssa->received().size();
    EXPECT_EQ(testsupport::bmpTexts(),
              std::vector<std::string>(records.begin() + kBmpAcceptedBeforeKill, records.end()));

    start(VERIFONE);
    runClosing();
    ASSERT_TRUE(waitFor([] { return testsupport::bmpTexts().empty(); }));
    ASSERT_TRUE(waitFor([this, before] {
        const std::vector<sim::SsaReceived> got = ssa->received();
        return got.size() > before && got.back().clear.find(";UPN;") != std::string::npos;
    }));
    const std::vector<sim::SsaReceived> all = ssa->received();
    const std::vector<sim::SsaReceived> after(all.begin() + static_cast<long>(before), all.end());
    for (int i = 0; i < kBmpRecords; ++i) {
        int sent = 0;
        for (const sim::SsaReceived& r : after) sent += r.raw == records[i] ? 1 : 0;
        EXPECT_EQ(sent, i < kBmpAcceptedBeforeKill ? 0 : 1) << "record " << i;
    }
}

}  // namespace
