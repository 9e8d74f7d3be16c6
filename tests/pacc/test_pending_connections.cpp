// The set of accepted connections that have not sent yet: arrival order, readiness, the
// silence cutoff, the bound, the one poll with the listening socket and the wake-up, and who
// closes what.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "pacc/PendingConnections.h"
#include "pacc/SocketTCP.h"
#include "pacc/WakeSignal.h"
#include "pacc/loopback.h"
#include "support/elapsed.h"

using PACC::Socket::PendingConnections;
using testsupport::secondsSince;
using Clock = PendingConnections::Clock;

namespace {

const double kWaitSeconds = 2.0;
const double kShortWait = 0.05;
const double kPromptSeconds = 0.5;
const long kConnectMillis = 2000;

// A connected pair of stream sockets: `held` goes into the set, `peer` plays the client.
struct Pair {
    Pair() {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        held = ends[0];
        peer = ends[1];
    }
    ~Pair() {
        if (peer >= 0) ::close(peer);
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
    void send() const { ASSERT_EQ(::write(peer, "x", 1), 1); }
    void hangUp() {
        ::close(peer);
        peer = -1;
    }
    int held = -1;
    int peer = -1;
};

bool isOpen(int descriptor) {
    return ::fcntl(descriptor, F_GETFD) != -1;
}

// True when the peer reads the end of the stream, i.e. its held end was closed.
bool peerSeesClose(int peer) {
    char byte = 0;
    return ::read(peer, &byte, 1) == 0;
}

std::vector<int> releaseAllReady(PendingConnections& set) {
    std::vector<int> out;
    for (int d = set.releaseReady(); d >= 0; d = set.releaseReady()) out.push_back(d);
    return out;
}

}  // namespace

TEST(PendingConnections, ReadyConnectionsComeBackInArrivalOrder) {
    Pair silent, sends, hangsUp, sendsLater;
    PendingConnections set(8);
    const Clock::time_point start = Clock::now();
    for (Pair* p : {&silent, &sends, &hangsUp, &sendsLater}) ASSERT_TRUE(set.hold(p->held, start));
    sendsLater.send();  // readiness is by arrival, not by when the bytes came
    sends.send();
    hangsUp.hangUp();

    const auto activity = set.wait(-1, -1, kWaitSeconds);
    EXPECT_FALSE(activity.incoming);
    EXPECT_FALSE(activity.woken);
    const std::vector<int> ready = releaseAllReady(set);
    EXPECT_EQ(ready, (std::vector<int>{sends.held, hangsUp.held, sendsLater.held}));
    EXPECT_EQ(set.size(), 1u);
    for (int d : ready) {
        EXPECT_TRUE(isOpen(d)) << "a released connection is the caller's to close";
        ::close(d);
    }
}

TEST(PendingConnections, TheSilenceCutoffTakesOnlyOldConnectionsThatSentNothing) {
    Pair old1, oldSent, old2, young;
    PendingConnections set(8);
    const Clock::time_point t0 = Clock::now();
    ASSERT_TRUE(set.hold(old1.held, t0));
    ASSERT_TRUE(set.hold(oldSent.held, t0 + std::chrono::seconds(1)));
    ASSERT_TRUE(set.hold(old2.held, t0 + std::chrono::seconds(2)));
    ASSERT_TRUE(set.hold(young.held, t0 + std::chrono::seconds(5)));
    oldSent.send();  // sent after the last poll: still not silent

    const Clock::time_point cutoff = t0 + std::chrono::seconds(3);
    EXPECT_EQ(set.releaseSilentSince(cutoff), old1.held);
    EXPECT_EQ(set.releaseSilentSince(cutoff), old2.held);
    EXPECT_EQ(set.releaseSilentSince(cutoff), -1);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.oldestArrival(), t0 + std::chrono::seconds(1));
    ::close(old1.held);
    ::close(old2.held);
}

TEST(PendingConnections, AFullSetRefusesAndItsOldestSilentOneMakesRoom) {
    Pair a, b, c, d;
    PendingConnections set(3);
    const Clock::time_point now = Clock::now();
    for (Pair* p : {&a, &b, &c}) ASSERT_TRUE(set.hold(p->held, now));
    EXPECT_TRUE(set.full());
    EXPECT_FALSE(set.hold(d.held, now));
    EXPECT_EQ(set.size(), 3u);

    a.send();
    EXPECT_EQ(set.releaseOldestSilent(), b.held);  // a has sent: it waits to be served
    ::close(b.held);
    ASSERT_TRUE(set.hold(d.held, now));
    c.send();
    d.hangUp();
    EXPECT_EQ(set.releaseOldestSilent(), -1);  // every held one has something to serve
    EXPECT_EQ(set.releaseAny(), a.held);
    ::close(a.held);
}

TEST(PendingConnections, ACapacityOfZeroHoldsOne) {
    Pair a, b;
    PendingConnections set(0);
    EXPECT_EQ(set.capacity(), 1u);
    EXPECT_TRUE(set.hold(a.held, Clock::now()));
    EXPECT_FALSE(set.hold(b.held, Clock::now()));
    ::close(b.held);
}

TEST(PendingConnections, OnDestructionWhatIsStillHeldIsClosed) {
    Pair kept, released;
    {
        PendingConnections set(4);
        ASSERT_TRUE(set.hold(released.held, Clock::now()));
        ASSERT_TRUE(set.hold(kept.held, Clock::now()));
        EXPECT_EQ(set.releaseAny(), released.held);
    }
    EXPECT_TRUE(peerSeesClose(kept.peer));
    EXPECT_TRUE(isOpen(released.held));
    ::close(released.held);
}

// The one poll wakes for a connection to accept, for the wake-up and for a held connection,
// and otherwise lasts its time-out.
TEST(PendingConnections, OneWaitCoversTheListenerTheWakeUpAndTheHeld) {
    const struct {
        const char* name;
        bool connecting;
        bool raised;
        bool heldSends;
        bool incoming;
        bool woken;
    } cases[] = {
        {"nothing", false, false, false, false, false},
        {"a connection to accept", true, false, false, true, false},
        {"wake-up", false, true, false, false, true},
        {"a held connection sends", false, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PACC::Socket::Port listener;
        listener.bind(0);
        listener.listen(4);
        PACC::Socket::TCP client;
        if (c.connecting) {
            client.connect_withTimeout(
                paccsupport::localAddress(listener.getSockAddress().getPortNumber()),
                kConnectMillis);
        }
        PACC::WakeSignal wake;
        if (c.raised) wake.raise();
        Pair held;
        PendingConnections set(2);
        ASSERT_TRUE(set.hold(held.held, Clock::now()));
        if (c.heldSends) held.send();

        const bool anything = c.connecting || c.raised || c.heldSends;
        const double limit = anything ? kWaitSeconds : kShortWait;
        const auto start = Clock::now();
        const auto activity = set.wait(listener.getDescriptor(), wake.descriptor(), limit);
        const double took = secondsSince(start);
        EXPECT_EQ(activity.incoming, c.incoming);
        EXPECT_EQ(activity.woken, c.woken);
        EXPECT_EQ(set.releaseReady(), c.heldSends ? held.held : -1);
        if (anything) {
            EXPECT_LT(took, kPromptSeconds);
        } else {
            EXPECT_GE(took, kShortWait * 0.9);
        }
        if (c.heldSends) ::close(held.held);
    }
}
