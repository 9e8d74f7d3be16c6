// The framed receive loop on a loopback connection: how each read ends, what it keeps, that it
// never writes past the room it is given, and the order of the caller's steps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hostlink/FramedReceive.h"
#include "pacc/loopback.h"

namespace {

using FramedReceive::End;
using FramedReceive::Plan;
using FramedReceive::Progress;

// "M1;0014;" + 16 cipher digits + ";" + 2 check digits: 0x14 + 2 + 5 = 27 characters.
const std::string kFrame = "M1;0014;0123456789abcdef;42";
// Long enough for bytes already sent on the loopback to arrive; only the cases that expect a
// time-out swap it for kQuickWaitS.
constexpr int kReadyWaitS = 5;
constexpr int kQuickWaitS = 0;  // the socket layer's smallest wait

// One row of HowAReadEnds: what the peer sends, and whether it then closes; a change to the
// default plan; the buffer size; and the expected end, kept bytes, whether a total was read, and
// its value. The total is compared only when known is true.
struct Case {
    const char* name;
    std::string sent;
    bool peerCloses;
    std::function<void(Plan&)> adjust;
    std::size_t room;
    End end;
    std::string kept;  // the bytes at the start of the buffer in use
    bool known;
    unsigned long total;
};

// The default plan uses the whole buffer as room and receives of 4 bytes. kFrame's 27 bytes then
// take seven receives (6 × 4 + 3), and its 8-byte header spans two of them.
Plan planFor(std::vector<char>& buffer) {
    Plan plan;
    plan.data = buffer.data();
    plan.room = buffer.size();
    plan.waitSeconds = kReadyWaitS;
    plan.chunkBytes = 4;
    return plan;
}

TEST(FramedReceive, HowAReadEnds) {
    const std::size_t whole = kFrame.size();
    // Worked numbers: with receives of 10 and no total bound, reads reach 10, 20 and 30 bytes, so
    // "EXT" is kept past the frame. maxReceives 3 stops at 3 × 4 = 12 bytes. Room 10 fills at 4,
    // 8, then 10. maxTotal 26 refuses the announced 27 once the two 4-byte receives hold the
    // header.
    const Case cases[] = {
        {"complete over several receives", kFrame, false, nullptr, 64, End::Complete, kFrame, true,
         whole},
        {"nothing past the total is asked for", kFrame + "EXTRA", false, nullptr, 64, End::Complete,
         kFrame, true, whole},
        {"without the total bound the last receive passes it", kFrame + "EXTRA", false,
         [](Plan& p) {
             p.askWithinTotal = false;
             p.chunkBytes = 10;
         },
         64, End::Complete, kFrame + "EXT", true, whole},
        {"time-out on a partial answer", kFrame.substr(0, 10), false,
         [](Plan& p) { p.waitSeconds = kQuickWaitS; }, 64, End::TimedOut, kFrame.substr(0, 10),
         true, whole},
        {"peer closes mid-answer", kFrame.substr(0, 10), true, nullptr, 64, End::SocketError,
         kFrame.substr(0, 10), true, whole},
        {"no hexadecimal length", "M1;zz14;0000", false, nullptr, 64, End::HeaderInvalid,
         "M1;zz14;", false, 0},
        {"header judged on the first receive only", kFrame, false,
         [](Plan& p) { p.headerOnFirstReceive = true; }, 64, End::HeaderIncomplete, "M1;0", false,
         0},
        {"announced total above the limit", kFrame, false, [](Plan& p) { p.maxTotal = 26; }, 64,
         End::TooLong, "M1;0014;", true, whole},
        {"buffer full before the total", kFrame, false, nullptr, 10, End::BufferFull,
         kFrame.substr(0, 10), true, whole},
        {"full buffer with more ready", kFrame, false,
         [](Plan& p) { p.fullOnlyWhenMoreArrives = true; }, 10, End::BufferFull,
         kFrame.substr(0, 10), true, whole},
        {"full buffer with nothing more waits", kFrame.substr(0, 10), false,
         [](Plan& p) {
             p.fullOnlyWhenMoreArrives = true;
             p.waitSeconds = kQuickWaitS;
         },
         10, End::TimedOut, kFrame.substr(0, 10), true, whole},
        {"receive limit", kFrame, false, [](Plan& p) { p.maxReceives = 3; }, 64, End::ReceiveLimit,
         kFrame.substr(0, 12), true, whole},
        {"invalid header taken as the whole answer", "M1;zz14;0000", false,
         [](Plan& p) { p.unreadableHeaderIsWhole = true; }, 64, End::Complete, "M1;zz14;", true, 8},
        {"header unreadable in a full buffer taken as the whole answer", "M1;0", false,
         [](Plan& p) { p.unreadableHeaderIsWhole = true; }, 4, End::Complete, "M1;0", true, 4},
    };
    // Each case gets its own loopback pair, so bytes left by one case never reach the next. All of
    // a case's bytes are sent, and the socket closed, before receive starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paccsupport::Loopback link;
        link.accepted->sendMessage(c.sent.data(), static_cast<unsigned>(c.sent.size()));
        if (c.peerCloses) link.accepted->close();
        std::vector<char> buffer(c.room, '\0');  // exactly the room: ASan sees any overrun
        Plan plan = planFor(buffer);
        if (c.adjust) c.adjust(plan);

        // Every case uses the same header reader, so only the sent bytes and the plan change the
        // outcome.
        const FramedReceive::Result r =
            FramedReceive::receive(link.client, plan, FramedReceive::merchantHeader(2));
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.progress.known, c.known);
        // Cases whose header was never read expect no total, so there is nothing to compare.
        if (c.known) {
            EXPECT_EQ(r.progress.total, c.total);
        }
        EXPECT_EQ(r.progress.received, c.kept.size());
        EXPECT_EQ(std::string(r.data, r.progress.received), c.kept);
        // Only a socket error carries the connection's failure; time-out, full buffer and header
        // ends all leave error empty.
        EXPECT_EQ(r.error.has_value(), c.end == End::SocketError);
    }
}

TEST(FramedReceive, SocketErrorCarriesTheFailure) {
    paccsupport::Loopback link;
    link.accepted->close();
    std::vector<char> buffer(64);
    const FramedReceive::Result r =
        FramedReceive::receive(link.client, planFor(buffer), FramedReceive::merchantHeader(2));
    // The peer closed before sending anything, so the first receive fails. receives stays 0
    // because a failed receive is not counted.
    ASSERT_EQ(r.end, End::SocketError);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->getErrorCode(), PACC::Socket::ConnectionClosed);
    EXPECT_EQ(r.progress.receives, 0);
}

TEST(FramedReceive, BytesPastTheTotalStayInTheConnection) {
    paccsupport::Loopback link;
    const std::string sent = kFrame + "NEXT";
    link.accepted->sendMessage(sent.data(), static_cast<unsigned>(sent.size()));
    std::vector<char> buffer(64);
    // Under the default plan, the last receive asks only for the 3 bytes the total still lacks.
    // "NEXT" therefore stays in the socket for the next read.
    ASSERT_EQ(
        FramedReceive::receive(link.client, planFor(buffer), FramedReceive::merchantHeader(2)).end,
        End::Complete);
    char rest[8] = {};
    unsigned count = 0;
    link.client.receiveMessage(rest, &count, sizeof rest);
    EXPECT_EQ(std::string(rest, count), "NEXT");
}

// The steps come in the order the callers' log lines need, and the answer moves to the buffer
// the caller hands once its total is known, with the bytes already in.
TEST(FramedReceive, StepsInOrderAndTheMoveToTheCallersBuffer) {
    paccsupport::Loopback link;
    link.accepted->sendMessage(kFrame.data(), static_cast<unsigned>(kFrame.size()));
    std::vector<char> first(64);
    std::vector<char> moved;
    std::vector<std::string> seen;
    // note builds a step callback that records its name and the bytes received at that moment.
    // Each `what` is a string literal, so the stored pointer stays valid.
    auto note = [&seen](const char* what) {
        return [&seen, what](const Progress& p) {
            seen.push_back(std::string(what) + " " + std::to_string(p.received));
        };
    };
    FramedReceive::Steps steps;
    steps.beforeReceive = note("before");
    steps.afterReceive = note("after");
    steps.announced = note("announced");
    steps.counted = note("counted");
    // moveTo runs once, as soon as the total is known. It must return room for the whole total;
    // the bytes already received end up there, and receiving continues into it.
    steps.moveTo = [&](const Progress& p) {
        seen.push_back("move " + std::to_string(p.total));
        moved.assign(p.total, '\0');
        return moved.data();
    };
    Plan plan = planFor(first);
    // Receives of 12 bring 12, then 24, then only the 3 still missing to reach 27. The header is
    // readable after the first receive.
    plan.chunkBytes = 12;
    const FramedReceive::Result r =
        FramedReceive::receive(link.client, plan, FramedReceive::merchantHeader(2), steps);
    ASSERT_EQ(r.end, End::Complete);
    EXPECT_EQ(r.data, moved.data());
    EXPECT_EQ(std::string(moved.begin(), moved.end()), kFrame);
    // announced and move fall between after and counted of the first receive, and occur once.
    // Later receives record only before, after and counted.
    const std::vector<std::string> expected = {
        "before 0", "after 12",   "announced 12", "move 27",  "counted 12", "before 12",
        "after 24", "counted 24", "before 24",    "after 27", "counted 27"};
    EXPECT_EQ(seen, expected);
}

// The SSA header readers, judged on the bytes received so far (count of them).
TEST(FramedReceive, SsaHeaderReaders) {
    // decimalAt(4, 3) reads three decimal digits from offset 4; decimalField(3, 4, ';') reads the
    // third ';'-separated field, up to 4 characters.
    const FramedReceive::HeaderReader atOffset = FramedReceive::decimalAt(4, 3);
    const FramedReceive::HeaderReader thirdField = FramedReceive::decimalField(3, 4, ';');
    // reader refers to one of the two readers above, which outlive the array. "UPL;04" holds 6 of
    // the 7 bytes the digits need, so it is incomplete. "SIG;ID;0420" is complete without a
    // closing ';' because four characters are in.
    const struct {
        const char* name;
        const FramedReceive::HeaderReader& reader;
        std::string data;
        HostFrame::HeaderState state;
        unsigned long total;
    } cases[] = {
        {"digits at the offset", atOffset, "UPL;042;", HostFrame::HEADER_OK, 42},
        {"digits not all in", atOffset, "UPL;04", HostFrame::HEADER_INCOMPLETE, 0},
        {"reading stops at a non-digit", atOffset, "UPL;4*2;", HostFrame::HEADER_OK, 4},
        {"no digit reads as 0", atOffset, "UPL;***;", HostFrame::HEADER_OK, 0},
        {"third field ended", thirdField, "SIG;ID;42;", HostFrame::HEADER_OK, 42},
        {"third field of 4 characters", thirdField, "SIG;ID;0420", HostFrame::HEADER_OK, 420},
        {"longer field read to 4 characters", thirdField, "SIG;ID;123456;", HostFrame::HEADER_OK,
         1234},
        {"third field still coming", thirdField, "SIG;ID;04", HostFrame::HEADER_INCOMPLETE, 0},
        {"third field not begun", thirdField, "SIG;ID", HostFrame::HEADER_INCOMPLETE, 0},
        {"empty third field", thirdField, "SIG;ID;;", HostFrame::HEADER_OK, 0},
    };
    for (const auto& c : cases) {
        unsigned long total = 0;
        // total stays 0 when the header is incomplete, as every incomplete case expects.
        EXPECT_EQ(c.reader(c.data.data(), c.data.size(), &total), c.state) << c.name;
        EXPECT_EQ(total, c.total) << c.name;
    }
}

}  // namespace
