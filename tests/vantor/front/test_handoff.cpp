// Hand-off of requests from the listener to the worker, the ticket accessors and the
// worker's dispatch skeleton.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/day_log.h"
#include "support/test_home.h"
#include "vantor/front/HandOff.h"
#include "vantor/front/fz_libthread.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorLogs.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/host_thread.h"

namespace {

// Drains a request a test left pending, so that the next test starts clean.
void drain() {
    // The pending check comes first, so takeRequest is only reached when a request is waiting. The
    // 16-byte buffer is just a place to copy into, since the content is thrown away.
    // releaseRequest then clears the pending flag for the next test.
    if (!isRequestPending()) return;
    char buf[16];
    takeRequest(buf, sizeof buf);
    releaseRequest();
}

class HandOff : public ::testing::Test {
  protected:
    // Draining before resetting the state matters because a pending request makes getStatoCassa
    // report the connecting state instead of the shared one. That would skew the first check of
    // the next test.
    void SetUp() override {
        drain();
        setSTATO(STATO_INIZIALE);
    }
    void TearDown() override { drain(); }
};

// While a request is pending, getStatoCassa reports CONN_HOST even though getSTATO still holds
// ATT_CONF. Any second hand-off is refused until releaseRequest, even after the worker has taken
// the first.
TEST_F(HandOff, APendingRequestReadsAs102AndRefusesTheNextUntilReleased) {
    setSTATO(ATT_CONF);
    EXPECT_EQ(getStatoCassa(), ATT_CONF);
    const std::string first = "ECR;0001;00;0000012345;000000000001;EUR;00001000;12345;5F";
    ASSERT_TRUE(handOffRequest(first.c_str(), first.size()));
    EXPECT_TRUE(isRequestPending());
    EXPECT_EQ(getStatoCassa(), CONN_HOST);
    EXPECT_EQ(getSTATO(), ATT_CONF);  // the shared state itself is the worker's
    // 15 is the exact length of the literal, so the whole request is offered.
    EXPECT_FALSE(handOffRequest("ECR;0001;01;;AA", 15));

    char taken[MSG_IN_SIZE];
    // takeRequest returns the count of characters it copied, here every byte of the first request.
    EXPECT_EQ(takeRequest(taken, sizeof taken), first.size());
    EXPECT_EQ(std::string(taken), first);   // the whole request, checksum included
    EXPECT_EQ(getStatoCassa(), CONN_HOST);  // still pending until the worker releases it
    EXPECT_FALSE(handOffRequest("ECR;0001;01;;AA", 15));

    // Releasing clears the pending flag, so getStatoCassa falls back to the shared ATT_CONF and a
    // new hand-off is accepted.
    releaseRequest();
    EXPECT_FALSE(isRequestPending());
    EXPECT_EQ(getStatoCassa(), ATT_CONF);
    EXPECT_TRUE(handOffRequest("ECR;0001;01;;AA", 15));
}

TEST_F(HandOff, CopiesAreBoundedAndTerminated) {
    const std::string huge(MSG_IN_SIZE + 100, 'x');
    ASSERT_TRUE(handOffRequest(huge.c_str(), huge.size()));
    char small[8];
    // Filling with '#' shows that takeRequest writes its own terminator rather than relying on a
    // zero already present.
    std::memset(small, '#', sizeof small);
    // An 8-byte buffer holds 7 characters plus the terminator, so 7 is returned however long the
    // handed-off text was.
    EXPECT_EQ(takeRequest(small, sizeof small), 7u);
    EXPECT_STREQ(small, "xxxxxxx");
    releaseRequest();

    // The first 15 characters are "ECR;0001;25;;52", so the trailing "garbage" must never reach
    // the worker.
    ASSERT_TRUE(handOffRequest("ECR;0001;25;;52garbage", 15));  // only len bytes count
    char out[64];
    takeRequest(out, sizeof out);
    EXPECT_STREQ(out, "ECR;0001;25;;52");
    releaseRequest();
}

// The worker thread takes and releases in a loop until it sees "stop". The test thread keeps
// offering numbered requests until 300 are accepted, yielding after each refusal.
TEST_F(HandOff, EveryAcceptedRequestIsTakenExactlyOnce) {
    constexpr int kRequests = 300;
    std::atomic<bool> done{false};
    std::vector<std::string> seen;
    std::thread worker([&] {
        char buf[64];
        while (true) {
            takeRequest(buf, sizeof buf);
            if (std::strcmp(buf, "stop") == 0) {
                releaseRequest();
                break;
            }
            seen.emplace_back(buf);
            releaseRequest();
        }
    });
    std::vector<std::string> accepted;
    int refused = 0;
    // i advances on refusals too, so a refused name is never offered again. Any refused name
    // showing up in seen would break the equality with accepted.
    for (int i = 0; accepted.size() < kRequests; ++i) {
        const std::string r = "req" + std::to_string(i);
        if (handOffRequest(r.c_str(), r.size())) {
            accepted.push_back(r);
        } else {
            ++refused;
            std::this_thread::yield();
        }
    }
    while (!handOffRequest("stop", 4)) std::this_thread::yield();
    // Joining before reading seen is what makes the worker's writes to it visible to this thread.
    worker.join();
    done = true;
    EXPECT_EQ(seen, accepted);  // each accepted one once, in order, none of the refused
    // A duplicate take would make the set smaller than the list.
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size());
    // The refusal count is only recorded as a test property, not checked, since it depends on
    // timing.
    RecordProperty("refused", refused);
}

// setTicket keeps the first ten characters. setTicketFromRequest takes field 4 of a request, and
// both an empty field and a null pointer leave an empty ticket.
TEST(Ticket, KeepsTenCharactersUnderItsLock) {
    setTicket("123456789012");
    char out[TICKET_SIZE];
    getTicket(out);
    EXPECT_STREQ(out, "1234567890");
    setTicketFromRequest("ECR;0001;00;0000012345;000000000001;EUR;00001000;12345;5F");
    getTicket(out);
    EXPECT_STREQ(out, "0000012345");
    setTicketFromRequest("ECR;0001;00;;5F");
    getTicket(out);
    EXPECT_STREQ(out, "");
    setTicket(nullptr);
    getTicket(out);
    EXPECT_STREQ(out, "");

    // Written by one thread, read by another, always a whole ticket.
    std::thread writer([] {
        // The writer alternates two full ten-character tickets, so a torn read would show a mix of
        // 'A' and 'B'.
        for (int i = 0; i < 2000; ++i) setTicket(i % 2 ? "AAAAAAAAAA" : "BBBBBBBBBB");
    });
    for (int i = 0; i < 2000; ++i) {
        getTicket(out);
        const std::string t(out);
        // An empty read is accepted because setTicket(nullptr) just cleared the ticket, and the
        // reader may run before the writer's first store.
        EXPECT_TRUE(t.empty() || t == "AAAAAAAAAA" || t == "BBBBBBBBBB") << t;
    }
    writer.join();
}

// The worker's loop body, run on the test's thread (the thread itself is never started).
class Worker : public HostThread {
  public:
    using HostThread::serveOne;
};

// findBranch matches a row by its leading characters, so "00x", "0012" and "TOTX" find their rows.
// A shorter prefix such as "CH" or "0", an empty code, or a code with no row gives nullptr.
TEST(WorkerDispatch, FindsBranchesByTheirFirstCharacters) {
    const struct {
        const char* code;
        const char* entry;
    } rows[] = {{"00", "00"},   {"00x", "00"},  {"0012", "00"}, {"76", "76"},    {"82", "82"},
                {"CHI", "CHI"}, {"TOT", "TOT"}, {"SCE", "SCE"}, {"TOTX", "TOT"}, {"99", "99"}};
    for (const auto& r : rows) {
        const HostThread::BranchRow* row = HostThread::findBranch(r.code);
        ASSERT_NE(row, nullptr) << r.code;
        EXPECT_STREQ(row->code, r.entry);
    }
    for (const char* code : {"04", "05", "25", "19", "CH", "TO", "XYZ", "", "0"}) {
        EXPECT_EQ(HostThread::findBranch(code), nullptr) << code;
    }
}

TEST(WorkerDispatch, AnOperationWithoutBranchLeavesTheStateAsItIs) {
    // A fresh home and fresh loggers mean the day-log checks below see only lines written from
    // here on.
    testsupport::resetHome();
    Utility::SetupLoggers(testsupport::home());
    drain();
    // The Worker subclass only makes the protected serveOne callable, so one request is served
    // synchronously on the test thread.
    auto worker = std::make_unique<Worker>();
    for (const char* req : {"ECR;EUR;05;0000;0;AB", "ECR;0001;04;0000012345;;EUR;1;2;5F"}) {
        setSTATO(TRN_KO);
        setNumErr("100");
        ASSERT_TRUE(handOffRequest(req, std::strlen(req)));
        // serveOne must take and release the request even when its code has no branch. Otherwise
        // the pending flag would stay set and the next hand-off would be refused.
        worker->serveOne();
        EXPECT_FALSE(isRequestPending()) << req;
        EXPECT_EQ(getSTATO(), TRN_KO) << req;
        char err[NUMERR_SIZE];
        getNumErr(err);
        EXPECT_STREQ(err, "100") << req;
    }
    // The received request follows "Ricevuto da cassa: " on a new line within the same entry.
    EXPECT_TRUE(testsupport::dayLogHas("_hostRIC_debug_log.txt",
                                       "[host_thread] [main] Memoria heap allocata "));
    EXPECT_TRUE(
        testsupport::dayLogHas("_hostRIC_debug_log.txt",
                               "[host_thread] [main] Ricevuto da cassa: \nECR;EUR;05;0000;0;AB"));
    EXPECT_TRUE(
        testsupport::dayLogHas("_hostRIC_debug_log.txt", "[host_thread] [main] Tipo operazione: "));
}

}  // namespace
