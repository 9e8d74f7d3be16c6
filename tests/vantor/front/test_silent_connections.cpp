// vantor's cash-register listener in process with connections that never send: state polls
// are answered at once meanwhile, silent connections are closed after the silence limit, at
// most 64 are held (the oldest silent one makes room, else the begun request that waited
// longest, with the bare "1011") and a halt closes them at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "front/CashAnswer.h"
#include "pacc/SocketTCP.h"
#include "support/cash_register.h"
#include "support/day_log.h"
#include "support/elapsed.h"
#include "support/test_home.h"
#include "vantor/front/lib_thread.h"
#include "vantor/setup/VantorLogs.h"

using PACC::Socket::TCP;
using testsupport::secondsSince;

namespace {

constexpr char LIB_LOG[] = "_libRIC_debug_log.txt";
constexpr char STATE_POLL[] = "ECR;0001;25;;";
constexpr char STATE_ANSWER_HEAD[] = "ECR;0001;25;";
// The listener's periodic wake-up, longer than any wait of these tests: a poll or a close left
// to it would take that long.
constexpr double kPollPeriodS = 10.0;
constexpr double kLongSilenceS = 30.0;  // never reached while a test runs
constexpr double kShortSilenceS = 3.0;  // reached within a test
constexpr double kReconnectSilenceS = 0.2;
// A state poll beside silent connections: answered at once, in half the shortest time a poll
// kept waiting behind them would take (the short silence limit, the poll period), which leaves
// room for a loaded machine under a sanitizer.
constexpr double kPromptAnswerS = kShortSilenceS / 2;
constexpr double kPromptCloseS = kPromptAnswerS;  // a close that needs no waiting
constexpr double kCloseSlackS = 2.0;              // a loaded machine's lateness on a timed close
constexpr double kAnswerWaitS = 5.0;              // how long a test client reads at most
// A burst of connections in the listen queue: none waits out a SYN retry (a second).
constexpr double kBurstS = 0.9;
constexpr auto kStillOpenWait = std::chrono::milliseconds(200);  // nothing shown: "open"
constexpr double kNoWaitS = 0.001;
constexpr int kSilentCount = 50;
constexpr int kPolls = 20;
constexpr auto kPollGap = std::chrono::milliseconds(50);
constexpr long kConnectMs = 3000;

std::unique_ptr<TCP> connectSilent(unsigned port) {
    auto client = std::make_unique<TCP>();
    client->connect_withTimeout(PACC::Socket::Address(port, "127.0.0.1"), kConnectMs);
    return client;
}

// True when the server closes the connection within seconds without sending anything.
bool closedUnanswered(TCP& client, double seconds) {
    if (!client.RecvDataReady(seconds)) return false;
    char byte = 0;
    unsigned count = 0;
    try {
        client.receiveMessage(&byte, &count, 1);
    } catch (const PACC::Socket::Exception&) {
        return true;  // closed (or reset) by the server
    }
    return count == 0;
}

// True when, after a pause, none of clients (from the first given) was answered or closed.
bool allStillOpen(const std::vector<std::unique_ptr<TCP>>& clients, std::size_t first = 0) {
    std::this_thread::sleep_for(kStillOpenWait);
    bool open = true;
    for (std::size_t i = first; i < clients.size(); ++i) {
        if (clients[i]->RecvDataReady(kNoWaitS)) {
            ADD_FAILURE() << "connection " << i << " was closed or answered";
            open = false;
        }
    }
    return open;
}

int countLogLines(const std::string& body) {
    int count = 0;
    for (const auto& entry : testsupport::readDayLog(LIB_LOG)) count += entry.body == body;
    return count;
}

class SilentConnections : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        Utility::SetupLoggers(testsupport::home());
    }
    void TearDown() override { server.reset(); }

    void start(double silenceSeconds, double pauseSeconds = Front::kRequestPauseS) {
        server = std::make_unique<SckSvr>(0, LISTEN_BACKLOG, silenceSeconds, pauseSeconds);
        server->run(1, kPollPeriodS);
        port = server->getSockAddress().getPortNumber();
    }

    std::vector<std::unique_ptr<TCP>> openSilent(int count) const {
        std::vector<std::unique_ptr<TCP>> clients;
        for (int i = 0; i < count; ++i) clients.push_back(connectSilent(port));
        return clients;
    }

    // One state poll: its answer must be a state answer with its checksum, within the bound.
    void expectPromptStatePoll() const {
        const auto start = std::chrono::steady_clock::now();
        const std::string answer = testsupport::request(port, STATE_POLL, kAnswerWaitS);
        const double took = secondsSince(start);
        EXPECT_EQ(answer.rfind(STATE_ANSWER_HEAD, 0), 0u) << answer;
        EXPECT_TRUE(Front::endsWithChecksum(answer.c_str(), answer.size())) << answer;
        EXPECT_LT(took, kPromptAnswerS) << answer;
    }

    void expectPromptStatePolls() const {
        for (int i = 0; i < kPolls; ++i) {
            SCOPED_TRACE("poll " + std::to_string(i));
            expectPromptStatePoll();
            std::this_thread::sleep_for(kPollGap);
        }
    }

    std::unique_ptr<SckSvr> server;
    unsigned port = 0;
};

TEST_F(SilentConnections, StatePollsAreAnsweredAtOnceBesideFiftySilentConnections) {
    start(kLongSilenceS);
    const auto silent = openSilent(kSilentCount);
    expectPromptStatePolls();
    EXPECT_TRUE(allStillOpen(silent));
}

TEST_F(SilentConnections, StatePollsAreAnsweredAtOnceBesideAClientThatReconnectsAtOnce) {
    start(kReconnectSilenceS);
    std::atomic<bool> stop{false};
    std::atomic<int> closedByServer{0};
    std::thread pest([&] {
        while (!stop) {
            auto client = connectSilent(port);
            if (closedUnanswered(*client, kAnswerWaitS)) ++closedByServer;
        }
    });
    expectPromptStatePolls();
    stop = true;
    pest.join();
    // The polls took over a second: the silent client was closed and came back meanwhile.
    EXPECT_GE(closedByServer.load(), 2);
}

TEST_F(SilentConnections, SilentConnectionsAreClosedUnansweredAfterTheSilenceLimit) {
    start(kShortSilenceS);
    const auto start = std::chrono::steady_clock::now();
    const auto silent = openSilent(kSilentCount);
    expectPromptStatePoll();
    for (const auto& client : silent) {
        EXPECT_TRUE(closedUnanswered(*client, kShortSilenceS + kCloseSlackS));
    }
    const double took = secondsSince(start);
    EXPECT_GE(took, kShortSilenceS);
    EXPECT_LT(took, kShortSilenceS + kCloseSlackS);
    EXPECT_EQ(countLogLines("[lib_thread] [main] Nessun messaggio entro 3 secondi: chiudo la "
                            "connessione"),
              kSilentCount);
    // Every connection, the poll's included, is opened and freed once in the log.
    EXPECT_EQ(countLogLines("[lib_thread] [main] Started lib_thread"), kSilentCount + 1);
    EXPECT_EQ(countLogLines("[lib_thread] [main] ---libero lib_thread---"), kSilentCount + 1);
}

TEST_F(SilentConnections, PastSixtyFourHeldTheOldestSilentOneIsClosedFirst) {
    ASSERT_EQ(MAX_HELD_CONNECTIONS, 64u);
    start(kLongSilenceS);
    auto silent = openSilent(static_cast<int>(MAX_HELD_CONNECTIONS));
    // The poll is the 65th connection: the oldest silent one makes room for it.
    expectPromptStatePoll();
    EXPECT_TRUE(closedUnanswered(*silent[0], kPromptCloseS));
    EXPECT_TRUE(allStillOpen(silent, 1));
    // 63 are left: the next one fills the set again, the one after it makes the next oldest go.
    silent.push_back(connectSilent(port));
    EXPECT_TRUE(allStillOpen(silent, 1));
    silent.push_back(connectSilent(port));
    EXPECT_TRUE(closedUnanswered(*silent[1], kPromptCloseS));
    EXPECT_TRUE(allStillOpen(silent, 2));
    EXPECT_EQ(countLogLines("[lib_thread] [main] Oltre 64 connessioni in attesa: chiudo la piu' "
                            "vecchia senza messaggi"),
              2);
}

// 64 held connections whose requests have begun and never end: a newcomer's state poll is
// answered at once, the begun request that waited longest gets the bare "1011" and is closed to
// make room, the others stay held.
TEST_F(SilentConnections, TheBegunRequestThatWaitedLongestMakesRoomWithTheBare1011) {
    start(kLongSilenceS, kLongSilenceS);
    const std::string poll = testsupport::withChecksum(STATE_POLL);
    const std::string head = poll.substr(0, 10);
    auto begun = openSilent(static_cast<int>(MAX_HELD_CONNECTIONS));
    for (const auto& client : begun) {
        client->sendMessage(head.data(), static_cast<unsigned>(head.size()));
    }
    EXPECT_TRUE(allStillOpen(begun));
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = testsupport::request(port, STATE_POLL, kAnswerWaitS);
    EXPECT_LT(secondsSince(start), kPromptAnswerS);
    EXPECT_EQ(answer.rfind(STATE_ANSWER_HEAD, 0), 0u) << answer;

    ASSERT_TRUE(begun[0]->RecvDataReady(kAnswerWaitS));
    char bare[16] = {0};
    unsigned count = 0;
    begun[0]->receiveMessage(bare, &count, sizeof bare - 1);
    EXPECT_EQ(std::string(bare, count), "1011");
    EXPECT_TRUE(allStillOpen(begun, 1));
    EXPECT_EQ(countLogLines("[lib_thread] [main] Oltre 64 connessioni in attesa: rispondo 1011 "
                            "alla richiesta incompleta in attesa da piu' tempo"),
              1);
    EXPECT_EQ(countLogLines("[lib_thread] [main] Oltre 64 connessioni in attesa: chiudo la piu' "
                            "vecchia senza messaggi"),
              0);
}

TEST_F(SilentConnections, AHaltClosesTheHeldConnectionsAtOnce) {
    start(kLongSilenceS);
    const auto silent = openSilent(kSilentCount);
    expectPromptStatePoll();  // the silent ones were accepted before it
    const auto start = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(secondsSince(start), kPromptCloseS);
    for (const auto& client : silent) EXPECT_TRUE(closedUnanswered(*client, kPromptCloseS));
}

TEST(ListenerLimits, ABurstOfConnectionsWaitsInTheListenQueue) {
    // vantor's listener before its pool takes anything: every connection of a burst completes
    // its handshake at once in the listen queue, none waits out a SYN retry (a second each).
    SckSvr server(0, LISTEN_BACKLOG, kLongSilenceS);
    const unsigned port = server.getSockAddress().getPortNumber();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<TCP>> burst;
    for (unsigned i = 0; i < LISTEN_BACKLOG; ++i) burst.push_back(connectSilent(port));
    EXPECT_LT(secondsSince(start), kBurstS);
}

}  // namespace
