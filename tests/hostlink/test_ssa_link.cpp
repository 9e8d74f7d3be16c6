// The SSA link's connection and exchange against the SSA host simulator: round trips, answers
// in chunks, time-outs, a host closing mid-read, refused connections and the answer buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostlink/SsaServer.h"
#include "hostlink/ssa_log_lines.h"
#include "sim/ssa_host_sim.h"
#include "support/recording_logger.h"

namespace {

using Server::Ssa;
using sim::SsaHostSim;
using sim::SsaStep;
using testsupport::RecordingLogger;
namespace L = Server::SsaLimits;

// The identifier that CreateRUPP gives for "2024": "X" followed by fifteen zero-padded digits, 16
// characters in all, as the id field of every head built below.
const std::string RUPP = "X000000000002024";
const std::string CIPHERED = "PEL-!-ZQLV.LIBR";
// The length field "012" equals the string's own twelve characters, so the simulator reads it as
// one complete frame.
const std::string REQUEST = "T;R;012;abcd";  // a whole frame for the simulator

// The simulator is declared before the link, so its port is ready when `ssa` is built from it.
// Members are destroyed in reverse order, so the link goes away before the simulator does.
struct Link {
    std::shared_ptr<RecordingLogger> log = std::make_shared<RecordingLogger>();
    SsaHostSim host;
    // Held through a pointer so a test can destroy the link in the middle of a test with reset().
    std::unique_ptr<Ssa> ssa{new Ssa(static_cast<int>(host.port()), "127.0.0.1", "2024", log)};
    bool connect() { return ssa->ConnettiHost(2000, "127.0.0.1", static_cast<int>(host.port())); }
};

// An answer whose length field announces `announced` bytes, `size` bytes long.
std::string rawAnswerOf(int announced, std::size_t size) {
    char len[8];
    std::snprintf(len, sizeof len, "%03d", announced);
    std::string head = CIPHERED + ";" + RUPP + ";" + len + ";";
    return head + std::string(size - head.size(), 'x');
}

struct Exchange {
    int result = -1;
    // Starts at values the call would not produce, so a test can tell whether inviaRicevi wrote
    // them.
    unsigned rxLen = 12345;
    std::vector<char> rx;
};

Exchange exchange(Link& l, const std::string& frame, int timeoutSec, unsigned capacity) {
    Exchange e;
    // The receive buffer is exactly `capacity` bytes, so any read past the limit passed to
    // inviaRicevi leaves the vector.
    e.rx.assign(capacity, 0);
    std::vector<char> msg(frame.begin(), frame.end());
    char type[] = "PEL-!-ZQLV.LIBR";
    e.result = l.ssa->inviaRicevi(msg.data(), static_cast<unsigned>(msg.size()), e.rx.data(),
                                  capacity, &e.rxLen, 0, 0, timeoutSec, type, 0);
    return e;
}

TEST(SsaLink, ConstructionLine) {
    auto log = std::make_shared<RecordingLogger>();
    Ssa ssa(7, "host", "2024", log);
    EXPECT_TRUE(ssatest::hasLine(*log, 'D', "Created SSA from libServer v1.0.0.0"));
}

TEST(SsaLink, InterfaceOperationsThrow) {
    Ssa ssa(7, "host", "2024", nullptr);
    std::string out;
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { ssa.getRupp(); }, [&] { ssa.getMerchant(); }, [&] { ssa.connect(); },
             [&] { ssa.fullSendReceive("a", out); }, [&] { ssa.encryptMessage("a", out); },
             [&] { ssa.decryptMessage("a", out); }, [&] { ssa.sendReceive("a", out); }}) {
        // If the call returns, the test fails. Only runtime_error is caught, so any other
        // exception type also escapes and fails the test.
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "NON FATTOOOOOOOOOOOOOOOOOOO");
        }
    }
}

TEST(SsaLink, RoundTripOfAnEncipheredRecord) {
    Link l;
    l.host.push(SsaStep::answer("OK", "RANGHI_CODE", "05"));
    std::vector<char> work(L::kRecordBuffer, 0), frame(L::kFrameBuffer, 0);
    std::string record = CIPHERED + ";" + RUPP + ";***;20240307;120000;1000;VISA;RANGHI;";
    std::memcpy(work.data(), record.data(), record.size());
    char type[] = "PEL-!-ZQLV.LIBR";
    char id[] = "X000000000002024";
    int frameLen = 0;
    // The frame is built before any connection exists, so building it needs no socket.
    ASSERT_TRUE(l.ssa->buildRequestFrame(work.data(), type, id, frame.data(), &frameLen));
    ASSERT_TRUE(l.connect());
    EXPECT_TRUE(l.log->has('I', "[SsaServer] [ConnettiHost] Successfully Connected with server"));

    Exchange e = exchange(l, std::string(frame.data(), static_cast<std::size_t>(frameLen)), 5,
                          L::kAnswerBuffer - 1);
    ASSERT_EQ(e.result, 1);
    // Waits until the simulator has finished serving one connection before reading what it
    // received.
    ASSERT_TRUE(l.host.waitServed(1, 5000));
    auto got = l.host.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].complete);
    EXPECT_TRUE(got[0].checkOk);
    // Gives the last four digits, zero-padded: a frameLen of 56 gives "100056" and then "0056".
    // The host's deciphered text carries this widened length where the record had "***".
    std::string lenDigits = std::to_string(100000 + frameLen).substr(2);
    EXPECT_EQ(got[0].clear,
              CIPHERED + ";" + RUPP + ";" + lenDigits + ";20240307;120000;1000;VISA;RANGHI;");

    std::vector<unsigned char> text(L::kAnswerTextBuffer, 0);
    ASSERT_EQ(l.ssa->DeCifraMsg(type, id, reinterpret_cast<unsigned char*>(e.rx.data()),
                                static_cast<int>(e.rxLen), text.data()),
              1);
    std::string clear(reinterpret_cast<char*>(text.data()));
    // The answer's head is 37 bytes (type, identifier, three-digit length). Only the first 33
    // bytes, type and identifier, are compared.
    EXPECT_EQ(clear.substr(37), "OK;00;SIM;RANGHI_CODE;05;");
    EXPECT_EQ(clear.substr(0, 33), CIPHERED + ";" + RUPP + ";");
}

TEST(SsaLink, RoundTripOfAClearRecord) {
    Link l;
    std::string record = "PEL-!-ZQLV.LIBR2;" + RUPP + ";&&&;" + std::string(300, 'c') + ";";
    std::vector<char> work(L::kRecordBuffer, 0), frame(L::kFrameBuffer, 0);
    std::memcpy(work.data(), record.data(), record.size());
    char type[] = "PEL-!-ZQLV.LIBR2";
    char id[] = "X000000000002024";
    int frameLen = 0;
    ASSERT_TRUE(l.ssa->buildRequestFrame(work.data(), type, id, frame.data(), &frameLen));
    ASSERT_TRUE(l.connect());
    std::vector<char> rx(L::kAnswerBuffer, 0);
    unsigned rxLen = 0;
    ASSERT_EQ(l.ssa->inviaRicevi(frame.data(), static_cast<unsigned>(frameLen), rx.data(),
                                 L::kAnswerBuffer - 1, &rxLen, 0, 0, 5, type, 0),
              1);
    ASSERT_TRUE(l.host.waitServed(1, 5000));
    auto got = l.host.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].complete);
    EXPECT_TRUE(got[0].checkOk);
    // The record is 17+17+4+300+1 = 339 characters, and the announced 341 counts the two check
    // digits. "&&&" becomes a length of the same three-digit width.
    EXPECT_EQ(got[0].announced, static_cast<long>(record.size() + 2));
    // The answer is read by the length of the request's type.
    EXPECT_EQ(rxLen, SsaHostSim::buildAnswer(type, RUPP, "OK;00;SIM;;;").size());
}

TEST(SsaLink, AnswerInTwoChunks) {
    Link l;
    SsaStep step = SsaStep::rawAnswer(rawAnswerOf(700, 700));
    // The host sends 512 bytes, pauses 300 ms, then sends the other 188. Each read logs one
    // success line, so there are two reads, after which the count of bytes still to read reaches
    // 0.
    step.chunks = {512, 188};
    step.pauseMs = 300;
    l.host.push(step);
    ASSERT_TRUE(l.connect());
    Exchange e = exchange(l, REQUEST, 5, L::kAnswerBuffer - 1);
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.rxLen, 700u);
    EXPECT_EQ(std::string(e.rx.data(), 700), rawAnswerOf(700, 700));
    EXPECT_EQ(l.log->count('I', "Received Data Successfully"), 2);
    EXPECT_TRUE(l.log->has('D', "[SsaServer] [inviaRicevi] Message Length (Received): 700"));
    EXPECT_TRUE(l.log->has('D', "[SsaServer] [inviaRicevi] atiDaLeggere: 0"));
    EXPECT_TRUE(l.log->has('I', "[SsaServer] [inviaRicevi] Message sent:" + REQUEST));
}

TEST(SsaLink, PartialAnswerThenSilenceTimesOut) {
    Link l;
    SsaStep step = SsaStep::rawAnswer(rawAnswerOf(999, 300));
    // The host sends 300 of the announced 999 bytes and then keeps the connection open. After the
    // 1-second wait the link keeps the 300 bytes, still returns 1, and closes its socket.
    step.after = SsaStep::After::Hold;
    l.host.push(step);
    ASSERT_TRUE(l.connect());
    Exchange e = exchange(l, REQUEST, 1, L::kAnswerBuffer - 1);
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.rxLen, 300u);
    EXPECT_EQ(l.log->count('I', "Received Data Successfully"), 1);
    EXPECT_TRUE(ssatest::hasLine(*l.log, 'E', "Socket Timeout on Receive"));
    EXPECT_TRUE(l.log->has('I', "[SsaServer] [CloseSocket] Socket Closed"));
}

TEST(SsaLink, SilentHost) {
    Link l;
    l.host.push(SsaStep::silence());
    ASSERT_TRUE(l.connect());
    Exchange e = exchange(l, REQUEST, 1, L::kAnswerBuffer - 1);
    EXPECT_EQ(e.result, 1);
    // With nothing received the result is still 1 with a length of 0. waitServed only succeeds
    // because the link closes the connection itself.
    EXPECT_EQ(e.rxLen, 0u);
    EXPECT_TRUE(ssatest::hasLine(*l.log, 'E', "Socket Timeout on Receive"));
    ASSERT_TRUE(l.host.waitServed(1, 5000));  // the link closed the connection
}

TEST(SsaLink, HostClosesMidRead) {
    Link l;
    // Here the host closes after the partial answer instead of holding it open, and the exchange
    // returns 0.
    SsaStep step = SsaStep::rawAnswer(rawAnswerOf(999, 300));  // then the host closes
    l.host.push(step);
    ASSERT_TRUE(l.connect());
    Exchange e = exchange(l, REQUEST, 5, L::kAnswerBuffer - 1);
    EXPECT_EQ(e.result, 0);
    EXPECT_TRUE(l.log->has('E', "Socket ErrCode:4 ErrDesc:"));
}

// A host that sends more than the caller's buffer holds: the reads stop at the capacity.
TEST(SsaLink, ReadsNeverPassTheCallersCapacity) {
    Link l;
    l.host.push(SsaStep::rawAnswer(rawAnswerOf(999, 999)));
    ASSERT_TRUE(l.connect());
    // The host sends a full 999 bytes while the link may take only 100.
    Exchange e = exchange(l, REQUEST, 2, 100);  // exactly 100 bytes: ASan sees any overrun
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.rxLen, 100u);
    EXPECT_EQ(std::string(e.rx.data(), 100), rawAnswerOf(999, 999).substr(0, 100));
}

TEST(SsaLink, SendOnlyAndClose) {
    Link l;
    SsaStep step;
    // The simulator reads no request, stays silent and expects a status record.
    step.readRequest = false;
    step.silent = true;
    step.expectStatus = true;
    l.host.push(step);
    ASSERT_TRUE(l.connect());
    char status[] = "SSA;X000000000009999;004;OK;";
    unsigned rxLen = 77;
    // No answer buffer and a capacity of 0. rxLen staying at 77 shows that nothing was read into
    // it.
    EXPECT_EQ(l.ssa->inviaRicevi(status, 28, nullptr, 0, &rxLen, 1, 0, 20, nullptr, 1), 1);
    EXPECT_EQ(rxLen, 77u);
    ASSERT_TRUE(l.host.waitServed(1, 5000));
    ASSERT_EQ(l.host.statusRecords().size(), 1u);
    EXPECT_EQ(l.host.statusRecords()[0], "SSA;X000000000009999;004;OK;");
}

TEST(SsaLink, RefusedAndUnresolvableHosts) {
    Link l;
    l.host.refuse();
    EXPECT_FALSE(l.connect());
    EXPECT_TRUE(l.log->has('E', "Socket ErrCode:5 ErrDesc:"));
    l.log->clear();
    // The ".invalid" top-level domain is reserved and never resolves, so this covers the
    // resolution failure. CloseSocket then returns 1 even though no connection is open.
    EXPECT_FALSE(l.ssa->ConnettiHost(500, "no-such-host.invalid", 1));
    EXPECT_TRUE(l.log->has('E', "Socket ErrCode:13 ErrDesc:"));
    EXPECT_EQ(l.ssa->CloseSocket(), 1);
}

TEST(SsaLink, DestroyingTheLinkClosesItsConnection) {
    Link l;
    l.host.push(SsaStep::silence());
    ASSERT_TRUE(l.connect());
    char request[] = "T;R;012;abcd";
    unsigned rxLen = 0;
    // Nothing is read back, and the connection is still open when the call returns.
    ASSERT_EQ(l.ssa->inviaRicevi(request, 12, nullptr, 0, &rxLen, 1, 0, 1, nullptr, 0), 1);
    EXPECT_FALSE(l.host.waitServed(1, 300));  // the connection stays open
    // Destroying the Ssa is what closes its connection, which lets the simulator finish serving
    // it.
    l.ssa.reset();
    EXPECT_TRUE(l.host.waitServed(1, 5000));
}

}  // namespace
