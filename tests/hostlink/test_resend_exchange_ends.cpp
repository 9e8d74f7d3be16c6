// Where a stored notification stands after its exchange ended, for each way an exchange can end:
// delivered, refused, silence, part of an answer then silence, a host that takes no connection, a
// name that does not resolve, a send that times out. A row the host has not read keeps its
// place; a row it read and did not take waits behind every other row. The name lookup and the
// send fail on this test's thread only when a case arms them: no host can make a send of a few
// kilobytes time out on loopback, whose buffers take it at once.
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostlink/NotificationResend.h"
#include "hostlink/ssa_link_fixture.h"
#include "hostlink/ssa_pending_rows.h"
#include "pacc/SocketException.h"

namespace {

thread_local bool g_noName = false;
thread_local bool g_sendTimesOut = false;

}  // namespace

// The lookup of any name fails, as with no name server, while a case arms it.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) {
    if (g_noName) return EAI_NONAME;
    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, res);
}

// A send fails as one whose send time-out ran out, while a case arms it.
extern "C" ssize_t send(int fd, const void* data, size_t size, int flags) {
    if (g_sendTimesOut) {
        errno = EAGAIN;
        return -1;
    }
    return syscall(SYS_sendto, fd, data, size, flags, nullptr, 0);
}

namespace {

using Server::NotificationResend;
using Server::Ssa;
using sim::SsaStep;
using Scope = NotificationResend::Scope;
using namespace ssatest;

std::string recordMarked(const std::string& mark) {
    return CLEAR_RECORD + mark + ";";
}

// A working directory of its own with the pending tables, and a link and its resend on a host
// that refuses every row unless told otherwise.
struct World {
    World() {
        testsupport::resetHome();
        EXPECT_TRUE(PendingTables::create(nullptr));
        host.setDefault(SsaStep::answer("KO"));
        ssa->setReceiveWait(SHORT_RECEIVE_WAIT_SEC);
    }
    ~World() {
        g_noName = false;
        g_sendTimesOut = false;
    }
    // The marks of the records the host read since it had taken `from` connections (one whose
    // request never came, as after a send that timed out, holds none).
    std::vector<std::string> readSince(std::size_t from) const {
        std::vector<sim::SsaReceived> got = host.received();
        got.erase(got.begin(), got.begin() + static_cast<long>(from));
        got.erase(std::remove_if(got.begin(), got.end(),
                                 [](const sim::SsaReceived& r) { return r.raw.empty(); }),
                  got.end());
        return marksOf(got);
    }

    sim::SsaHostSim host;
    std::shared_ptr<testsupport::RecordingLogger> log =
        std::make_shared<testsupport::RecordingLogger>();
    // By name, so that a lookup fails when a case arms it.
    std::unique_ptr<Ssa> ssa{new Ssa(static_cast<int>(host.port()), "localhost", "2024", log)};
    NotificationResend resend{*ssa};
};

// Rows F and B left from before the program; the start-up run finds the host down, then the
// host keeps silent on F: F is failing, B not read. N1 and N2 are stored and a wake-up's run
// takes them as new; N1's exchange ends as the case says (the host refuses every other row): a
// host that answered, if only in part, is up, and the run goes on past N1.
// Then N3 is stored and a run over every row goes: the order the host reads them in.
TEST(ResendExchangeEnds, ARowsPlaceFollowsWhatTheHostDidWithIt) {
    struct Case {
        const char* name;
        std::function<void(sim::SsaHostSim&)> arm;  // before the wake-up's run
        std::vector<std::string> firstRun;          // what the host read of it
        std::vector<std::string> nextRun;
    };
    const auto stepOnN1 = [](const SsaStep& step) {
        return [step](sim::SsaHostSim& host) { host.stepWhen(";N1;", step); };
    };
    const std::vector<Case> cases = {
        {"delivered",
         stepOnN1(SsaStep::answer("OK")),
         {"N1;", "N2;", "B;"},
         {"N3;", "F;", "N2;", "B;"}},
        {"refused",
         [](sim::SsaHostSim&) {},
         {"N1;", "N2;", "B;"},
         {"N3;", "F;", "N1;", "N2;", "B;"}},
        {"cut answer",
         stepOnN1(SsaStep::closeMidAnswer()),
         {"N1;", "N2;", "B;"},
         {"N3;", "F;", "N1;", "N2;", "B;"}},
        {"silence", stepOnN1(SsaStep::silence()), {"N1;"}, {"N3;", "N2;", "B;", "F;", "N1;"}},
        {"part then silence",
         stepOnN1(SsaStep::partThenSilence()),
         {"N1;", "N2;", "B;"},
         {"N3;", "F;", "N1;", "N2;", "B;"}},
        {"host down",
         [](sim::SsaHostSim& host) { host.refuse(); },
         {},
         {"N3;", "N1;", "N2;", "B;", "F;"}},
        {"no name",
         [](sim::SsaHostSim&) { g_noName = true; },
         {},
         {"N3;", "N1;", "N2;", "B;", "F;"}},
        {"send timed out",
         [](sim::SsaHostSim&) { g_sendTimesOut = true; },
         {},
         {"N3;", "N1;", "N2;", "B;", "F;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        insertRows({recordMarked("F"), recordMarked("B")});
        w.host.refuse();
        EXPECT_TRUE(w.resend.resend(Scope::All));
        w.host.listenAgain();
        w.host.push(SsaStep::silence());
        EXPECT_TRUE(w.resend.resend(Scope::Unread));
        ASSERT_EQ(w.readSince(0), std::vector<std::string>{"F;"});

        insertRows({recordMarked("N1"), recordMarked("N2")});
        c.arm(w.host);
        const std::size_t before = w.host.received().size();
        EXPECT_TRUE(w.resend.resend(Scope::Unread));
        EXPECT_EQ(w.readSince(before), c.firstRun);
        g_noName = false;
        g_sendTimesOut = false;
        w.host.listenAgain();

        insertRows({recordMarked("N3")});
        const std::size_t next = w.host.received().size();
        w.resend.resend(Scope::All);
        EXPECT_EQ(w.readSince(next), c.nextRun);
    }
}

// The link says what failed where it found it: no connection and no name, and a send that
// timed out, are a host that never read the record, whose row keeps its place; a connection the
// host closed while taking it is the record's own failure.
TEST(SsaSendFailure, ATimeOutIsAHostDownAnyOtherFailureTheRecordsOwn) {
    using Delivery = Ssa::Delivery;
    const struct {
        const char* name;
        int error;
        Delivery expected;
    } rows[] = {
        {"timed out", PACC::Socket::TimeOut, Delivery::HostDown},
        {"connection closed", PACC::Socket::ConnectionClosed, Delivery::Refused},
        {"other error", PACC::Socket::OtherError, Delivery::Refused},
    };
    for (const auto& r : rows) EXPECT_EQ(Ssa::sendFailure(r.error), r.expected) << r.name;
}

// The failed send and the failed lookup are seen as the link sees them: a record stored, the
// line of each failure, nothing read by the host.
TEST(ResendExchangeEnds, ASendThatTimesOutAndANameThatDoesNotResolveReachNoHost) {
    World w;
    std::vector<char> result(2048, 0);
    const struct {
        const char* name;
        bool* armed;
        const char* line;
    } rows[] = {
        {"send timed out", &g_sendTimesOut, "Unable to send message to"},
        {"no name", &g_noName, "Unable to connect with server"},
    };
    for (const auto& r : rows) {
        *r.armed = true;
        EXPECT_EQ(w.ssa->sendRecord(CIPHERED_RECORD, false, result.data()), Ssa::Delivery::HostDown)
            << r.name;
        *r.armed = false;
        EXPECT_TRUE(w.log->has('I', r.line) || w.log->has('E', r.line)) << r.name;
    }
    EXPECT_TRUE(w.readSince(0).empty());
}

}  // namespace
