// The terminal driver's own link to the SSA host against the SSA host simulator: connecting, the
// general exchange and the BMP upload's (answers in chunks, receive limit, silence, answers
// larger than the buffer, failures) and closing.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kelsid/driver/Port232.h"
#include "kelsid/setup/TerminalOperations.h"
#include "sim/ssa_host_sim.h"
#include "support/pinpad_driver_setup.h"

namespace {

using sim::SsaHostSim;
using sim::SsaStep;

const std::string RUPP = "X000000000002024";
const std::string UPLOAD = "UPL";
const std::string REQUEST = "T;R;012;abcd";  // a whole frame for the simulator
constexpr int CONNECT_MS = 2000;
constexpr int WAIT_SECONDS = 2;
constexpr int SHORT_WAIT_SECONDS = 1;
constexpr int SERVED_WAIT_MS = 5000;
constexpr std::size_t ANSWER_SIZE = 1024;

// An answer to an upload whose length field announces `announced` bytes, `size` bytes long.
std::string answerOf(int announced, std::size_t size) {
    char len[8];
    std::snprintf(len, sizeof len, "%03d", announced);
    const std::string head = UPLOAD + ";" + RUPP + ";" + len + ";";
    return head + std::string(size - head.size(), 'x');
}

struct Answer {
    int result = -1;
    unsigned int length = 12345;
    std::vector<char> bytes;
    std::string text() const { return std::string(bytes.data(), length); }
};

class Port232HostLink : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        testsupport::useTerminalType(TerminalType::VERIFONE_VX);
        driver = std::make_unique<Port232>();
    }

    bool connect() {
        return driver->ConnettiHost(CONNECT_MS, "127.0.0.1", static_cast<int>(host.port())) == 1;
    }

    Answer exchange(const std::string& frame, int waitSeconds, std::size_t capacity,
                    int closeAfter = 0) {
        Answer a;
        a.bytes.assign(capacity, 'z');
        a.result = driver->inviaRicevi(frame.data(), static_cast<unsigned int>(frame.size()),
                                       a.bytes.data(), a.bytes.size(), &a.length, 0, 0, waitSeconds,
                                       UPLOAD.c_str(), closeAfter);
        return a;
    }

    Answer exchangeBmp(const std::string& frame, int waitSeconds, std::size_t capacity) {
        Answer a;
        a.bytes.assign(capacity, 'z');
        int length = -1;
        a.result = driver->inviaRiceviBMP(frame.data(), a.bytes.data(), a.bytes.size(),
                                          static_cast<int>(frame.size()), UPLOAD.c_str(), &length,
                                          waitSeconds);
        a.length = static_cast<unsigned int>(length);
        return a;
    }

    testsupport::PinpadLogCapture log;
    SsaHostSim host;
    std::unique_ptr<Port232> driver;
};

TEST_F(Port232HostLink, AnswersAreJoinedFromTheirChunks) {
    const std::string whole = SsaHostSim::buildAnswer(UPLOAD, RUPP, "OK;00;SIM;;;");
    const struct {
        const char* name;
        std::string sent;
        std::vector<std::size_t> chunks;
        std::string kept;
    } cases[] = {
        {"three chunks", whole, {10, 20}, whole},
        {"length digits split across chunks", whole, {22, 3}, whole},
        {"bytes past the announced total stay", whole + "EXTRA", {}, whole + "EXTRA"},
    };
    for (const auto& c : cases) {
        SsaStep step = SsaStep::rawAnswer(c.sent);
        step.chunks = c.chunks;
        step.pauseMs = 200;
        host.push(step);
        ASSERT_TRUE(connect()) << c.name;
        const Answer a = exchange(REQUEST, WAIT_SECONDS, ANSWER_SIZE);
        EXPECT_EQ(a.result, 1) << c.name;
        EXPECT_EQ(a.text(), c.kept) << c.name;
        EXPECT_EQ(a.bytes[a.length], '\0') << c.name;
        driver->CloseSocket();
    }
    ASSERT_TRUE(host.waitServed(3, SERVED_WAIT_MS));
    EXPECT_EQ(host.received()[0].raw, REQUEST);
    EXPECT_TRUE(log.lines().has('I', "[fz_pinpadthread] [ConnettiHost] Successfully Connected"));
    EXPECT_TRUE(log.lines().has('I', "[fz_pinpadthread] [inviaRicevi] datiDaLeggere: 0"));
}

TEST_F(Port232HostLink, AnswerThatKeepsComingIsCutAtFiveReceives) {
    SsaStep step = SsaStep::rawAnswer(answerOf(500, 70));
    step.chunks = {10, 10, 10, 10, 10};  // and the rest: a sixth chunk
    step.pauseMs = 300;
    host.push(step);
    ASSERT_TRUE(connect());
    const Answer a = exchange(REQUEST, WAIT_SECONDS, ANSWER_SIZE);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.text(), answerOf(500, 70).substr(0, 50));
}

TEST_F(Port232HostLink, SilenceClosesTheConnection) {
    host.push(SsaStep::silence());
    ASSERT_TRUE(connect());
    const Answer a = exchange(REQUEST, SHORT_WAIT_SECONDS, ANSWER_SIZE);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.length, 0u);
    EXPECT_EQ(a.bytes[0], '\0');
    EXPECT_TRUE(log.lines().has('W', "Socket Timeout on Receive"));
    ASSERT_TRUE(host.waitServed(1, SERVED_WAIT_MS));  // the driver closed the connection
}

// An answer larger than the caller's buffer: what fits, a NUL, a warning; ASan sees any byte
// written past the exactly sized buffer.
TEST_F(Port232HostLink, AnswerLargerThanTheBufferIsCut) {
    const std::string sent = answerOf(300, 300);
    for (const bool bmp : {false, true}) {
        host.push(SsaStep::rawAnswer(sent));
        ASSERT_TRUE(connect());
        const Answer a =
            bmp ? exchangeBmp(REQUEST, WAIT_SECONDS, 100) : exchange(REQUEST, WAIT_SECONDS, 100);
        EXPECT_EQ(a.result, 1);
        EXPECT_EQ(a.length, 99u);
        EXPECT_EQ(a.text(), sent.substr(0, 99));
        EXPECT_EQ(a.bytes[99], '\0');
        driver->CloseSocket();
    }
    EXPECT_EQ(log.lines().count('W', "answer longer than its buffer: cut at 99 bytes"), 2);
}

// The BMP upload's exchange: a long frame goes out in chunks, the total comes from the third
// field, and the connection stays open for the caller.
TEST_F(Port232HostLink, UploadExchangeReadsTheThirdFieldAndLeavesTheConnectionOpen) {
    const std::string body = "NUR;1;" + std::string(600, 'r') + ";";
    std::vector<unsigned char> frame(5 + 17 + 4 + body.size() + 3, 0);
    const std::string plain = UPLOAD + ";" + RUPP + ";***;" + body;
    std::copy(plain.begin(), plain.end(), frame.begin());
    const int frameLen = Port232::finishFrame(UPLOAD.c_str(), frame.data(),
                                              static_cast<int>(plain.size()), frame.size());
    ASSERT_EQ(frameLen, static_cast<int>(plain.size()) + 2);
    const std::string request(frame.begin(), frame.begin() + frameLen);

    // A four-character length field announces the whole answer; it comes in two chunks.
    const std::string answer = "SIG;" + RUPP + ";0040;" + std::string(40 - 26, 'a');
    SsaStep step = SsaStep::rawAnswer(answer);
    step.chunks = {24};
    step.after = SsaStep::After::Hold;
    host.push(step);
    ASSERT_TRUE(connect());
    const Answer a = exchangeBmp(request, WAIT_SECONDS, ANSWER_SIZE);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.text(), answer);
    EXPECT_FALSE(host.waitServed(1, 300)) << "the exchange closed the connection";
    EXPECT_EQ(driver->CloseSocket(), 1);
    ASSERT_TRUE(host.waitServed(1, SERVED_WAIT_MS));
    const auto got = host.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].raw, request);
    EXPECT_TRUE(got[0].complete);
    EXPECT_TRUE(got[0].checkOk);
}

TEST_F(Port232HostLink, SendOnlyWithCloseAfterReadsNothing) {
    SsaStep step;
    step.readRequest = false;
    step.silent = true;
    step.expectStatus = true;
    host.push(step);
    ASSERT_TRUE(connect());
    unsigned int length = 77;
    EXPECT_EQ(driver->inviaRicevi(REQUEST.data(), static_cast<unsigned int>(REQUEST.size()),
                                  nullptr, 0, &length, 1, 0, WAIT_SECONDS, nullptr, 1),
              1);
    EXPECT_EQ(length, 77u);
    ASSERT_TRUE(host.waitServed(1, SERVED_WAIT_MS));
    ASSERT_EQ(host.statusRecords().size(), 1u);
    EXPECT_EQ(host.statusRecords()[0], REQUEST);
    EXPECT_EQ(driver->CloseSocket(), 1);  // closing a closed connection does nothing
}

TEST_F(Port232HostLink, FailuresGiveZero) {
    // Nothing connected yet.
    Answer a = exchange(REQUEST, SHORT_WAIT_SECONDS, ANSWER_SIZE);
    EXPECT_EQ(a.result, 0);

    // A host that closes in the middle of its answer.
    SsaStep step = SsaStep::rawAnswer(answerOf(300, 100));
    host.push(step);
    ASSERT_TRUE(connect());
    a = exchange(REQUEST, WAIT_SECONDS, ANSWER_SIZE);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.length, 100u);
    EXPECT_TRUE(log.lines().has('E', "Socket ErrCode:4 ErrDesc:"));

    // The connection is gone: the next send fails.
    a = exchange(REQUEST, SHORT_WAIT_SECONDS, ANSWER_SIZE);
    EXPECT_EQ(a.result, 0);

    // Nobody listens.
    host.refuse();
    EXPECT_FALSE(connect());
    EXPECT_EQ(driver->ConnettiHost(CONNECT_MS, "no.such.host.invalid", 1), 0);
}

}  // namespace
