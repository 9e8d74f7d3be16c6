// kelsid's sender of the stored notifications on its own thread: a row stored while the SSA host
// is down reaches the host once it answers again, through the sender's timed retry alone (no
// later operation, no closing wakes it); a wake-up during a run brings another at once; rows
// the host refuses wait for the paced retry whatever wake-ups come.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/IniDidazizo.h"
#include "db/PendingTables.h"
#include "hostlink/SsaServer.h"
#include "hostlink/ssa_link_fixture.h"
#include "hostlink/ssa_pending_rows.h"
#include "kelsid/worker/NotificationSender.h"
#include "log/HostLogger.h"
#include "sim/ssa_host_sim.h"
#include "support/recording_logger.h"
#include "support/test_home.h"

namespace {

constexpr int kRetrySeconds = 1;       // the test's pause between runs while rows stay
constexpr int kWaitMs = 30000;         // far above a few retries on a loaded machine
constexpr int kNoRetrySeconds = 3600;  // no timed retry within a test
const std::string RECORD =
    "PEL-!-ZQLV.LIBR2;X000000000002024;&&&;20240307;120000;000001000;4000123412341234;RETRY;";

// Until done holds (false after kWaitMs).
template <class Done>
bool waitFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class NotificationSenderRetry : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        Log::Host::replace(hostLog);  // the SSA link's lines
        Ini::Didazizo::setKnownTipoPos(Ini::Didazizo::kTipoPosAll);
        const std::string file = testsupport::homeFile("EMV_didazizo.ini");
        testsupport::writeFile(file,
                               "SERIALE=COM1\nPOS=INGENICO\nIPSSASERVER=127.0.0.1\n"
                               "PORTASSASERVER=" +
                                   std::to_string(host.port()) +
                                   "\nSSA_NOTIFICATIONS=1\nTIPO_SCAMBIO_IMPORTO=RS232\n"
                                   "IP_POS=127.0.0.1\nPORT_POS_BPE=0\n");
        ASSERT_TRUE(Ini::Didazizo::leggiIni(file));
        ASSERT_TRUE(PendingTables::create(nullptr));
    }
    void TearDown() override {
        sender.reset();
        Log::Host::replace(nullptr);
    }

    sim::SsaHostSim host;
    std::shared_ptr<testsupport::RecordingLogger> hostLog =
        std::make_shared<testsupport::RecordingLogger>();
    std::unique_ptr<NotificationSender> sender;
};

TEST_F(NotificationSenderRetry, ARowStoredWhileTheHostIsDownIsDeliveredByTheRetryAlone) {
    host.refuse();
    Server::Ssa store(static_cast<int>(host.port()), "127.0.0.1", "2024", hostLog);
    std::string record = RECORD;
    ASSERT_EQ(store.SaveFailMsgToDB(&record[0]), 1);
    sender.reset(new NotificationSender());
    sender->setRetrySeconds(kRetrySeconds);
    sender->run();
    // The start-up run and a retry find the host down; then it answers again, and nothing but
    // the retry wakes the sender.
    ASSERT_TRUE(waitFor([this] {
        return hostLog->count('I', "Unable to connect with server") >= 2;
    })) << hostLog->dump();
    host.listenAgain();
    ASSERT_TRUE(host.waitServed(1, kWaitMs));
    EXPECT_TRUE(waitFor([] { return ssatest::pendingRows().empty(); }));
    ASSERT_EQ(host.received().size(), 1u);
    EXPECT_NE(host.received()[0].clear.find(";RETRY;"), std::string::npos);
}

// A wake-up during a run is not spent by it: another run follows at once and sends the row
// stored meanwhile; the row the host refused is not in it nor in the wake-up's run after it (it
// waits for the retry).
TEST_F(NotificationSenderRetry, AWakeUpDuringARunBringsAnotherRunAtOnce) {
    ssatest::insertRows({RECORD});
    sim::SsaStep held = sim::SsaStep::answer("KO");
    held.held = true;
    host.push(held);
    host.setDefault(sim::SsaStep::answer("OK"));
    sender.reset(new NotificationSender());
    sender->setRetrySeconds(kNoRetrySeconds);
    sender->run();
    ASSERT_TRUE(host.waitHolding(kWaitMs));
    ssatest::insertRows({RECORD + "STORED;"});
    sender->wake(false);
    host.release();
    ASSERT_TRUE(host.waitReceived(2, kWaitMs));
    ssatest::insertRows({RECORD + "LATER;"});
    sender->wake(false);
    ASSERT_TRUE(host.waitReceived(3, kWaitMs));
    ASSERT_TRUE(waitFor([] { return ssatest::pendingRows().size() == 1u; }));
    EXPECT_EQ(ssatest::marksOf(host.received()),
              (std::vector<std::string>{"RETRY;", "STORED;", "LATER;"}));
}

// Rows the host refuses wait for the paced retry, whatever wake-ups come between: wake-ups
// every few milliseconds, each with a new row the host takes at once, and no refused row is
// tried twice less than the retry pause apart; each is tried in every round, in the same order.
TEST_F(NotificationSenderRetry, RefusedRowsWaitForThePacedRetryWhateverWakeUpsCome) {
    constexpr int kRefused = 3;
    constexpr int kRounds = 3;
    constexpr int kPauseSeconds = 2;
    std::vector<std::string> refused;
    for (int i = 0; i < kRefused; ++i) refused.push_back(RECORD + "KO" + std::to_string(i) + ";");
    ssatest::insertRows(refused);
    host.stepWhen(";KO", sim::SsaStep::answer("KO"));
    sender.reset(new NotificationSender());
    sender->setRetrySeconds(kPauseSeconds);
    sender->run();
    const auto triesOf = [this] {
        std::vector<sim::SsaReceived> tries;
        for (const sim::SsaReceived& r : host.received())
            if (r.clear.find(";KO") != std::string::npos) tries.push_back(r);
        return tries;
    };
    int woken = 0;
    ASSERT_TRUE(waitFor([&] {
        ssatest::insertRows({RECORD + "NEW" + std::to_string(woken++) + ";"});
        sender->wake(false);
        return triesOf().size() >= static_cast<std::size_t>(kRefused * kRounds);
    }));
    const std::vector<sim::SsaReceived> tries = triesOf();
    const std::vector<std::string> marks = ssatest::marksOf(tries);
    const std::vector<std::string> firstRound(marks.begin(), marks.begin() + kRefused);
    for (std::size_t i = 0; i + kRefused <= marks.size(); i += kRefused)
        EXPECT_EQ(std::vector<std::string>(marks.begin() + static_cast<long>(i),
                                           marks.begin() + static_cast<long>(i) + kRefused),
                  firstRound)
            << "round " << i / kRefused;
    for (std::size_t i = kRefused; i < tries.size(); ++i)
        EXPECT_GE(tries[i].readAt - tries[i - kRefused].readAt, std::chrono::seconds(kPauseSeconds))
            << marks[i];
    std::printf("%d wake-ups, %zu tries of the refused rows\n", woken, tries.size());
}

}  // namespace
