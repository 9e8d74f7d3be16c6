// The wake-up of poll() waiters, alone and cutting a listener's wait for connections short.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <memory>
#include <string>

#include "pacc/SocketTCP.h"
#include "pacc/WakeSignal.h"
#include "pacc/loopback.h"
#include "support/elapsed.h"

using PACC::WakeSignal;
using PACC::Socket::Port;
using PACC::Socket::TCP;
using paccsupport::localAddress;
using testsupport::secondsSince;

namespace {

const long kConnectMillis = 2000;
const double kShortWait = 0.05;
const double kLongWait = 10.0;
const double kPromptSeconds = 0.5;

bool readable(int descriptor) {
    pollfd entry{descriptor, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

}  // namespace

TEST(WakeSignal, StaysRaisedForEveryPollUntilCleared) {
    WakeSignal wake;
    ASSERT_GE(wake.descriptor(), 0);
    EXPECT_FALSE(readable(wake.descriptor()));
    wake.clear();  // clearing a signal that was never raised changes nothing
    EXPECT_FALSE(readable(wake.descriptor()));
    wake.raise();
    wake.raise();
    EXPECT_TRUE(readable(wake.descriptor()));
    EXPECT_TRUE(readable(wake.descriptor()));  // a poll does not consume it
    wake.clear();                              // one clear takes every raise back
    EXPECT_FALSE(readable(wake.descriptor()));
    wake.raise();
    EXPECT_TRUE(readable(wake.descriptor()));
}

TEST(SocketWait, WakeDescriptorCutsTheWaitOfAListenerShort) {
    const struct {
        const char* name;
        bool pending;  // a connection waits to be accepted
        bool raised;
        bool useWake;  // false: the wait is given -1 in place of the wake descriptor
        double seconds;
        bool expected;
    } cases[] = {
        {"nothing happens", false, false, true, kShortWait, false},
        {"raised, no connection", false, true, true, kLongWait, false},
        {"connection, not raised", true, false, true, kLongWait, true},
        {"raised wins over a connection", true, true, true, kLongWait, false},
        {"no wake descriptor", true, false, false, kLongWait, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Port listener;
        listener.bind(0);
        listener.listen(4);
        WakeSignal wake;
        std::unique_ptr<TCP> client;
        if (c.pending) {
            client = std::make_unique<TCP>();
            client->connect_withTimeout(localAddress(listener.getSockAddress().getPortNumber()),
                                        kConnectMillis);
        }
        if (c.raised) wake.raise();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(listener.waitForActivity(c.seconds, c.useWake ? wake.descriptor() : -1),
                  c.expected);
        const double took = secondsSince(start);
        EXPECT_LT(took, kPromptSeconds);
        if (!c.pending && !c.raised) {
            EXPECT_GE(took, kShortWait * 0.9);
        }
    }
}
