// The core hand-off over a program's own buffer, mutexes and condition variable: the guard of
// a taken request releases it once, on an exception too, every offer taken runs once, and a
// request queued while the worker finishes one runs next.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "front/RequestHandOff.h"

namespace {

constexpr std::size_t kSharedSize = 32;  // a buffer of its own size, not vantor's
char gShared[kSharedSize];
pthread_mutex_t gSharedMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t gWake = PTHREAD_COND_INITIALIZER;
pthread_mutex_t gWakeMutex = PTHREAD_MUTEX_INITIALIZER;

class GuardedHandOff : public ::testing::Test {
  protected:
    Front::HandOff handOff{gShared, sizeof gShared, &gSharedMutex, &gWake, &gWakeMutex};
    char out[64] = {0};
};

// One request may wait behind the one the worker holds, and no more: it becomes pending at
// the release and is taken whole.
TEST_F(GuardedHandOff, ARequestQueuedWhileTheWorkerFinishesRunsNext) {
    ASSERT_TRUE(handOff.queue("first", 5));
    EXPECT_FALSE(handOff.canQueue());  // not taken yet
    {
        Front::TakenRequest first = handOff.take(out, sizeof out);
        EXPECT_STREQ(out, "first");
        EXPECT_TRUE(handOff.canQueue());
        EXPECT_FALSE(handOff.offer("offered", 7));  // offer keeps waiting for the release
        EXPECT_TRUE(handOff.queue("next", 4));
        EXPECT_FALSE(handOff.canQueue());
        EXPECT_FALSE(handOff.queue("third", 5));
        EXPECT_FALSE(handOff.keep("kept", 4));
    }
    EXPECT_TRUE(handOff.isPending());
    Front::TakenRequest next = handOff.take(out, sizeof out);
    EXPECT_STREQ(out, "next");
    next.release();
    EXPECT_FALSE(handOff.isPending());
    EXPECT_TRUE(handOff.canQueue());
}

// The worker waiting in take() wakes for a request queued after its release.
TEST_F(GuardedHandOff, AQueuedRequestWakesTheWaitingWorker) {
    std::string seen;
    std::thread worker([this, &seen] {
        char taken[64] = {0};
        Front::TakenRequest t = handOff.take(taken, sizeof taken);
        seen = taken;
    });
    EXPECT_TRUE(handOff.queue("woken", 5));
    worker.join();
    EXPECT_EQ(seen, "woken");
    EXPECT_FALSE(handOff.isPending());
}

TEST_F(GuardedHandOff, AnExceptionAfterTheTakeReleasesTheRequest) {
    ASSERT_TRUE(handOff.offer("first", 5));
    try {
        Front::TakenRequest taken = handOff.take(out, sizeof out);
        EXPECT_STREQ(out, "first");
        EXPECT_TRUE(handOff.isPending());  // held until the guard lets go
        throw std::runtime_error("branch failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(handOff.isPending());
    EXPECT_TRUE(handOff.offer("second", 6));
}

TEST_F(GuardedHandOff, ARequestIsReleasedOnceWhateverHoldsItsGuard) {
    ASSERT_TRUE(handOff.offer("first", 5));
    {
        Front::TakenRequest taken = handOff.take(out, sizeof out);
        Front::TakenRequest moved(std::move(taken));
        EXPECT_TRUE(taken.released());  // NOLINT(bugprone-use-after-move): what a move leaves
        moved.release();
        EXPECT_FALSE(handOff.isPending());
        // The next request, offered while the old guards still live, is not theirs to release.
        ASSERT_TRUE(handOff.offer("second", 6));
        moved.release();
    }
    EXPECT_TRUE(handOff.isPending());
    EXPECT_FALSE(handOff.offer("third", 5));
    EXPECT_EQ(handOff.take(out, sizeof out).length(), 6u);
    EXPECT_STREQ(out, "second");
    EXPECT_FALSE(handOff.isPending());
}

TEST_F(GuardedHandOff, AKeptRecordNeverOverwritesAPendingRequest) {
    ASSERT_TRUE(handOff.keep("record", 6));  // copied, not handed over
    EXPECT_FALSE(handOff.isPending());
    EXPECT_STREQ(gShared, "record");
    ASSERT_TRUE(handOff.offer("request", 7));
    EXPECT_FALSE(handOff.keep("late record", 11));
    EXPECT_EQ(handOff.take(out, sizeof out).length(), 7u);
    EXPECT_STREQ(out, "request");
    EXPECT_TRUE(handOff.keep("record", 6));
}

TEST_F(GuardedHandOff, CopiesAreBoundedByEachBuffer) {
    const std::string longer(100, 'x');
    ASSERT_TRUE(handOff.offer(longer.c_str(), longer.size()));
    EXPECT_EQ(handOff.take(out, sizeof out).length(), kSharedSize - 1);
    EXPECT_EQ(std::string(out), std::string(kSharedSize - 1, 'x'));
    ASSERT_TRUE(handOff.offer("0123456789", 10));
    char small[4];
    EXPECT_EQ(handOff.take(small, sizeof small).length(), 3u);
    EXPECT_STREQ(small, "012");
}

TEST_F(GuardedHandOff, EveryOfferTakenRunsOnceInOrder) {
    constexpr int kOffers = 500;
    std::vector<std::string> seen;
    std::thread worker([&] {
        char buf[kSharedSize];
        for (;;) {
            Front::TakenRequest taken = handOff.take(buf, sizeof buf);
            if (std::strcmp(buf, "stop") == 0) return;
            seen.emplace_back(buf);
        }
    });
    std::vector<std::string> accepted;
    for (int i = 0; accepted.size() < static_cast<std::size_t>(kOffers); ++i) {
        const std::string text = "offer" + std::to_string(i);
        if (handOff.offer(text.c_str(), text.size())) {
            accepted.push_back(text);
        } else {
            std::this_thread::yield();
        }
    }
    while (!handOff.offer("stop", 4)) std::this_thread::yield();
    worker.join();
    EXPECT_EQ(seen, accepted);
}

}  // namespace
