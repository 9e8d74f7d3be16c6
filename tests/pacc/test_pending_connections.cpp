// The set of accepted connections whose request is not in yet: the bytes gathered across
// polls, when a connection becomes due (whole, full room, ended peer, stalled), arrival order,
// the silence cutoff, the bound, the one poll with the listening socket and the wake-up, and
// who closes what.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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
const std::size_t kRoom = 16;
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
    // A whole request by default (see lineEnds).
    void send(const std::string& bytes = "x\n") const {
        ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void hangUp() {
        ::close(peer);
        peer = -1;
    }
    int held = -1;
    int peer = -1;
};

// The request rule of these tests: a request ends with a line feed.
bool lineEnds(const char* bytes, std::size_t length) {
    return bytes[length - 1] == '\n';
}

PendingConnections makeSet(std::size_t capacity, std::size_t room = kRoom) {
    return PendingConnections(capacity, room, &lineEnds);
}

bool isOpen(int descriptor) {
    return ::fcntl(descriptor, F_GETFD) != -1;
}

// True when the peer reads the end of the stream, i.e. its held end was closed.
bool peerSeesClose(int peer) {
    char byte = 0;
    return ::read(peer, &byte, 1) == 0;
}

struct Released {
    int descriptor;
    std::string bytes;
};

// The next due connection and its bytes; descriptor -1 when none is due.
Released releaseDue(PendingConnections& set) {
    char out[kRoom + 1];
    std::memset(out, 'z', sizeof out);
    std::size_t length = sizeof out;
    Released r{set.releaseDue(out, sizeof out, &length), std::string()};
    if (r.descriptor < 0) return r;
    r.bytes.assign(out, length);
    for (std::size_t i = length; i < sizeof out; ++i) {
        EXPECT_EQ(out[i], '\0') << "the rest of the caller's buffer is cleared";
    }
    return r;
}

std::vector<int> releaseAllDue(PendingConnections& set) {
    std::vector<int> out;
    for (Released r = releaseDue(set); r.descriptor >= 0; r = releaseDue(set)) {
        out.push_back(r.descriptor);
    }
    return out;
}

}  // namespace

TEST(PendingConnections, DueConnectionsComeBackInArrivalOrder) {
    Pair silent, whole, hangsUp, part, wholeLater;
    PendingConnections set = makeSet(8);
    const Clock::time_point start = Clock::now();
    for (Pair* p : {&silent, &whole, &hangsUp, &part, &wholeLater}) {
        ASSERT_TRUE(set.hold(p->held, start));
    }
    wholeLater.send();  // the order is by arrival, not by when the bytes came
    whole.send("ab\n");
    part.send("ab");
    hangsUp.hangUp();

    const auto activity = set.wait(-1, -1, kWaitSeconds);
    EXPECT_FALSE(activity.incoming);
    EXPECT_FALSE(activity.woken);
    const Released first = releaseDue(set);
    EXPECT_EQ(first.descriptor, whole.held);
    EXPECT_EQ(first.bytes, "ab\n");
    const Released second = releaseDue(set);
    EXPECT_EQ(second.descriptor, hangsUp.held);
    EXPECT_EQ(second.bytes, "");
    const std::vector<int> rest = releaseAllDue(set);
    EXPECT_EQ(rest, (std::vector<int>{wholeLater.held}));
    EXPECT_EQ(set.size(), 2u) << "the silent one and the one with part of a request stay";
    EXPECT_TRUE(set.anySilent());
    for (int d : {first.descriptor, second.descriptor, wholeLater.held}) {
        EXPECT_TRUE(isOpen(d)) << "a released connection is the caller's to close";
        ::close(d);
    }
}

// A request in pieces is gathered across polls until it is whole, its room is full or its
// peer ends; what is gathered is never lost to a later poll.
TEST(PendingConnections, ARequestInPiecesIsGatheredUntilItIsDue) {
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        bool hangUpAfter;
        std::string released;  // "" when it stays held
    } cases[] = {
        {"whole in three pieces", {"ECR;", "0001;G", "ST\n"}, false, "ECR;0001;GST\n"},
        {"still a part", {"ECR;", "0001"}, false, ""},
        {"peer ends after a part", {"ECR;", "0001"}, true, "ECR;0001"},
        {"room filled by the second piece",
         {"0123456789", "abcdefghijk"},
         false,
         "0123456789abcdef"},
        {"room filled exactly, no line feed", {"0123456789abcdef"}, false, "0123456789abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pair pair;
        PendingConnections set = makeSet(2);
        ASSERT_TRUE(set.hold(pair.held, Clock::now()));
        for (const std::string& piece : c.pieces) {
            EXPECT_EQ(releaseDue(set).descriptor, -1) << "due before its last piece";
            pair.send(piece);
            set.wait(-1, -1, kWaitSeconds);
        }
        if (c.hangUpAfter) {
            pair.hangUp();
            set.wait(-1, -1, kWaitSeconds);
        }
        const Released r = releaseDue(set);
        if (c.released.empty()) {
            EXPECT_EQ(r.descriptor, -1);
            EXPECT_EQ(set.size(), 1u);
            EXPECT_FALSE(set.anySilent()) << "a begun request is not silent";
            continue;
        }
        EXPECT_EQ(r.descriptor, pair.held);
        EXPECT_EQ(r.bytes, c.released);
        ::close(r.descriptor);
    }
}

// Only a begun request stalls: by a pause after its last bytes or by its age; a silent
// connection is left to the silence cutoff.
TEST(PendingConnections, ABegunRequestStallsByItsPauseOrItsAge) {
    Pair silent, fresh, paused, old;
    PendingConnections set = makeSet(8);
    const Clock::time_point t0 = Clock::now() - std::chrono::seconds(100);
    ASSERT_TRUE(set.hold(silent.held, t0));
    ASSERT_TRUE(set.hold(old.held, t0));
    paused.send("ab");
    ASSERT_TRUE(set.hold(paused.held, t0 + std::chrono::seconds(50)));
    ASSERT_TRUE(set.hold(fresh.held, Clock::now()));
    old.send("ab");
    fresh.send("ab");
    set.wait(-1, -1, kWaitSeconds);
    const Clock::time_point gathered = Clock::now();
    EXPECT_EQ(releaseDue(set).descriptor, -1);

    // Each connection's limit: the silent one's arrival plus the silence, the begun ones' last
    // bytes plus the pause.
    const auto silence = std::chrono::seconds(120);
    const auto pause = std::chrono::seconds(1);
    EXPECT_EQ(set.nextLimit(silence, silence), t0 + silence);
    EXPECT_LE(set.nextLimit(silence, pause), gathered + pause);
    EXPECT_GE(set.nextLimit(silence, pause), t0 + pause);

    // The pause cutoff before the last bytes, the age cutoff between old's and paused's
    // arrivals: only old is stalled.
    set.markStalled(t0, t0 + std::chrono::seconds(10));
    EXPECT_EQ(releaseAllDue(set), (std::vector<int>{old.held}));
    // A pause cutoff after every last byte stalls paused and fresh, never the silent one.
    set.markStalled(Clock::now() + std::chrono::seconds(1), t0);
    EXPECT_EQ(releaseAllDue(set), (std::vector<int>{paused.held, fresh.held}));
    EXPECT_EQ(set.size(), 1u);
    for (int d : {old.held, paused.held, fresh.held}) ::close(d);
}

TEST(PendingConnections, TheSilenceCutoffTakesOnlyOldConnectionsThatSentNothing) {
    Pair old1, oldSent, old2, young;
    PendingConnections set = makeSet(8);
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
    PendingConnections set = makeSet(3);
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

// The begun request that waited longest is the one released to make room: never a silent one
// (closed first, by its own rule) nor one whose request is whole and waits to be served.
TEST(PendingConnections, TheBegunRequestThatWaitedLongestIsReleasedToMakeRoom) {
    Pair silent, whole, oldBegun, newBegun;
    PendingConnections set = makeSet(4);
    const Clock::time_point start = Clock::now();
    for (Pair* p : {&silent, &whole, &oldBegun, &newBegun}) ASSERT_TRUE(set.hold(p->held, start));
    whole.send();
    newBegun.send("ab");  // bytes first, arrival later: the arrival decides
    oldBegun.send("a");
    set.wait(-1, -1, kWaitSeconds);
    EXPECT_EQ(set.releaseLongestWaiting(), oldBegun.held);
    ::close(oldBegun.held);
    EXPECT_EQ(set.releaseLongestWaiting(), newBegun.held);
    ::close(newBegun.held);
    EXPECT_EQ(set.releaseLongestWaiting(), -1);
    EXPECT_EQ(releaseDue(set).descriptor, whole.held);
    ::close(whole.held);
}

TEST(PendingConnections, ACapacityOfZeroHoldsOne) {
    Pair a, b;
    PendingConnections set = makeSet(0);
    EXPECT_EQ(set.capacity(), 1u);
    EXPECT_TRUE(set.hold(a.held, Clock::now()));
    EXPECT_FALSE(set.hold(b.held, Clock::now()));
    ::close(b.held);
}

TEST(PendingConnections, OnDestructionWhatIsStillHeldIsClosed) {
    Pair kept, released;
    {
        PendingConnections set = makeSet(4);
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
        PendingConnections set = makeSet(2);
        ASSERT_TRUE(set.hold(held.held, Clock::now()));
        if (c.heldSends) held.send();

        const bool anything = c.connecting || c.raised || c.heldSends;
        const double limit = anything ? kWaitSeconds : kShortWait;
        const auto start = Clock::now();
        const auto activity = set.wait(listener.getDescriptor(), wake.descriptor(), limit);
        const double took = secondsSince(start);
        EXPECT_EQ(activity.incoming, c.incoming);
        EXPECT_EQ(activity.woken, c.woken);
        EXPECT_EQ(releaseDue(set).descriptor, c.heldSends ? held.held : -1);
        if (anything) {
            EXPECT_LT(took, kPromptSeconds);
        } else {
            EXPECT_GE(took, kShortWait * 0.9);
        }
        if (c.heldSends) ::close(held.held);
    }
}
