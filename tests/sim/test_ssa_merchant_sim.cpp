// The SSA host simulator, driven by a plain socket client: in its merchant server role, answers
// chosen by operation code, what it records of a request, where its answers put their fields,
// and the late, wrongly marked, badly checked, silent and cut answers; for a notification, the
// part of an answer followed by a silence that lasts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/ssa_host_sim.h"
#include "support/child_process.h"

namespace {

using sim::SsaHostSim;
using sim::SsaReceived;
using sim::SsaStep;
using Clock = std::chrono::steady_clock;

const std::string TYPE = "PEL-!-ZQLV.LIBR";
const std::string RUPP = "X000000000002024";
// kWaitMs bounds a whole exchange, kReadPollMs is the poll slice that lets the read loop recheck
// its deadline every 10 ms, and kServedMs bounds each wait for the simulator to count a request as
// served.
constexpr int kWaitMs = 5000;
constexpr int kReadPollMs = 10;
constexpr int kServedMs = 5000;

// Truncates to whole milliseconds and goes negative if `to` precedes `from`, so the latency checks
// below compare against lower bounds only.
long msBetween(Clock::time_point from, Clock::time_point to) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// One request and what came back: the bytes, each read's time and size, whether the
// simulator closed the connection.
struct Exchange {
    // Taken after the connection is made and just before the send, so every latency in the tests
    // is measured from the moment the request left.
    Clock::time_point sent{};
    std::string answer;
    // One entry per successful recv, with its arrival time and byte count, so tests can see
    // whether an answer came late, in several pieces or all at once.
    std::vector<std::pair<Clock::time_point, std::size_t>> reads;
    bool closed = false;
};

// Connects to the simulator, sends the request and reads until it closes or waitMs passed.
Exchange exchange(unsigned port, const std::string& request, int waitMs = kWaitMs) {
    // On a failed connect the empty Exchange comes back with closed still false, and the failure
    // is already reported.
    Exchange ex;
    const int fd = testsupport::connectLoopback(port);
    if (fd < 0) {
        ADD_FAILURE() << "cannot connect to the simulator";
        return ex;
    }
    ex.sent = Clock::now();
    // An empty request sends nothing, which is how a step that never reads its request is driven.
    if (!request.empty()) {
        EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
    }
    const auto deadline = ex.sent + std::chrono::milliseconds(waitMs);
    // The loop ends only at close or at the deadline, so a simulator that stays silent yields an
    // empty answer with closed false after waitMs.
    while (!ex.closed && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // A poll time-out or error just loops again; the deadline keeps this finite.
        if (::poll(&p, 1, kReadPollMs) <= 0) continue;
        char buf[512];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // Both an orderly close (0) and a recv error count as the simulator having closed.
        if (n <= 0) {
            ex.closed = true;
            break;
        }
        ex.answer.append(buf, static_cast<std::size_t>(n));
        ex.reads.emplace_back(Clock::now(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ex;
}

// A merchant request as the terminal side sends it: enciphered under the identifier's link key.
std::string merchantRequest(const std::string& body) {
    // The simulator's own answer builder is used because a merchant request has the same frame
    // shape and cipher as an answer.
    return SsaHostSim::buildAnswer(TYPE, RUPP, body);
}

// A frame of another type, in clear.
std::string clearRequest(const std::string& type, const std::string& body) {
    // Frame is type;rupp;LLL;body followed by two check digits, and LLL counts the whole frame.
    // For "UPL" and body "1250;TX1;DTP;", the head is 21 chars, so 21 + 4 (three digits and ';') +
    // 13 + 2 = 40, giving "040".
    std::string head = type + ";" + RUPP + ";";
    char len[8];
    std::snprintf(len, sizeof len, "%03zu", head.size() + 4 + body.size() + 2);
    std::string frame = head + len + ";" + body;
    char check[4];
    // The check digits are the simulator's mac over everything before them; the body stays in
    // clear here, unlike merchantRequest.
    std::snprintf(check, sizeof check, "%02d", SsaHostSim::mac(frame));
    return frame + check;
}

// An answer frame taken apart: head fields, deciphered body (padding removed), check digits.
struct Answer {
    std::string type;
    std::string rupp;
    std::string length;
    std::string body;
    std::string check;
    // Stays -1 when decode finds no frame, so a broken answer never matches a real check value.
    int macOfRest = -1;
};

// Drops trailing NUL padding left by deciphering; a body of only NULs becomes empty.
std::string withoutPadding(const std::string& clear) {
    std::size_t end = clear.find_last_not_of('\0');
    return end == std::string::npos ? std::string() : clear.substr(0, end + 1);
}

Answer decode(const std::string& frame) {
    Answer a;
    std::size_t semi1 = frame.find(';');
    std::size_t semi2 = frame.find(';', semi1 + 1);
    std::size_t semi3 = frame.find(';', semi2 + 1);
    // A frame needs three semicolons and room for the two check digits after the third one;
    // anything shorter is reported and returns the empty Answer.
    if (semi3 == std::string::npos || frame.size() < semi3 + 3) {
        ADD_FAILURE() << "no answer frame: " << frame;
        return a;
    }
    a.type = frame.substr(0, semi1);
    a.rupp = frame.substr(semi1 + 1, semi2 - semi1 - 1);
    a.length = frame.substr(semi2 + 1, semi3 - semi2 - 1);
    // The last two characters are the check digits, and the enciphered body lies between the third
    // ';' and them.
    const std::size_t checkAt = frame.size() - 2;
    a.body =
        withoutPadding(SsaHostSim::decipher(RUPP, frame.substr(semi3 + 1, checkAt - semi3 - 1)));
    a.check = frame.substr(checkAt);
    // Recomputed over the frame minus its check digits, so tests can compare the stated check
    // against the true one.
    a.macOfRest = SsaHostSim::mac(frame.substr(0, checkAt));
    return a;
}

std::string threeDigits(std::size_t value) {
    char digits[8];
    // Reduced mod 1000 to match a three-digit field; e.g. 1234 gives "234".
    std::snprintf(digits, sizeof digits, "%03zu", value % 1000);
    return digits;
}

std::string twoDigits(int value) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02d", value % 100);
    return digits;
}

// Field n (from 1) of text split at sep, or "" when missing.
std::string fieldOf(const std::string& text, char sep, int n) {
    // Skips n-1 separators; n of 1 or less returns the first field and the last field runs to the
    // end. Example: fieldOf("a$b$c", '$', 2) gives "b".
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        start = text.find(sep, start);
        if (start == std::string::npos) return std::string();
        ++start;
    }
    std::size_t end = text.find(sep, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The length field must equal the size of the entire received frame, and the check digits must
// equal the mac of the rest.
void expectWellFormed(const Exchange& ex, const std::string& body) {
    Answer a = decode(ex.answer);
    EXPECT_EQ(a.type, TYPE);
    EXPECT_EQ(a.rupp, RUPP);
    EXPECT_EQ(a.length, threeDigits(ex.answer.size()));
    EXPECT_EQ(a.body, body);
    EXPECT_EQ(a.check, twoDigits(a.macOfRest));
}

TEST(SsaMerchantSim, RequestsAreAnsweredFromTheQueueOfTheirCodeThenTheScript) {
    const SsaStep payment = SsaStep::merchantPayment("OK", "PCM", "TERMINAL00000001;Accepted");
    const SsaStep pending = SsaStep::merchantStatus("OX", "TX1;GST;OX;");
    const SsaStep settled = SsaStep::merchantStatus("OK", "TX1;GST;OK;");
    const SsaStep advanced = SsaStep::advanced("OK-Advanced payment-PAY00001-QRDATA0001");
    const SsaStep general = SsaStep::rawAnswer("GENERAL");
    const std::string fallback = SsaStep::answer("OK").body;

    SsaHostSim host;
    // Three GST steps queue in order; the DTP queue is separate, and push() fills the general
    // script with general then advanced.
    host.pushFor("DTP", payment);
    host.pushFor("GST", pending);
    host.pushFor("GST", pending);
    host.pushFor("GST", settled);
    host.push(general);
    host.push(advanced);

    struct Case {
        const char* label;
        std::string request;
        std::string code;  // as recorded
        std::string body;  // as recorded
        std::string answerBody;
        bool rawAnswer;
    };
    const std::string dtp = "1250;TX1;DTP;CARD;Payment with Fidelity Card;60;;Footer;";
    const std::string gst = "0;TX1;GST;";
    const std::string sap = "1250;TX2;SAP;QR;";
    const std::string clearBody = "1250;TX1;DTP;";
    // All cases share one host and run in order, so each one consumes queue or script state the
    // earlier ones left. The clear UPL frame records no code and takes the first script step,
    // which leaves advanced for the SAP request.
    const std::vector<Case> cases = {
        {"a frame of another type has no code and takes the script", clearRequest("UPL", clearBody),
         "", "", "GENERAL", true},
        {"first status: pending", merchantRequest(gst), "GST", gst, pending.body, false},
        {"payment, its queue apart from the status one", merchantRequest(dtp), "DTP", dtp,
         payment.body, false},
        {"second status: pending", merchantRequest(gst), "GST", gst, pending.body, false},
        {"a code with nothing queued takes the script", merchantRequest(sap), "SAP", sap,
         advanced.body, false},
        {"final status", merchantRequest(gst), "GST", gst, settled.body, false},
        {"status after its queue: the default", merchantRequest(gst), "GST", gst, fallback, false},
        {"payment after its queue: the default", merchantRequest(dtp), "DTP", dtp, fallback, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        Exchange ex = exchange(host.port(), c.request);
        EXPECT_TRUE(ex.closed);
        // A raw answer arrives as given, not framed, so it is compared byte for byte.
        if (c.rawAnswer) {
            EXPECT_EQ(ex.answer, c.answerBody);
        } else {
            expectWellFormed(ex, c.answerBody);
        }
        // waitServed counts served requests cumulatively, so after the i-th case it waits for i+1.
        ASSERT_TRUE(host.waitServed(static_cast<int>(i) + 1, kServedMs));
        const std::vector<SsaReceived> got = host.received();
        // received() grows by one per exchange, including the frame that carried no code.
        ASSERT_EQ(got.size(), i + 1);
        EXPECT_EQ(got[i].code, c.code);
        EXPECT_EQ(got[i].body, c.body);
        EXPECT_TRUE(got[i].checkOk);
        EXPECT_TRUE(got[i].complete);
    }
}

TEST(SsaMerchantSim, AnswersPutTheirFieldsWhereTheTerminalSideReadsThem) {
    struct Case {
        const char* label;
        SsaStep step;
        char sep;
        std::vector<std::pair<int, std::string>> fields;  // counted from 1, from the frame start
    };
    const std::vector<Case> cases = {
        {"payment",
         SsaStep::merchantPayment("OK", "PCM", "TERMINAL00000001;Accepted"),
         '$',
         {{4, "OK"}, {6, "PCM"}, {7, "TERMINAL00000001;Accepted"}}},
        {"status",
         SsaStep::merchantStatus("OX", "TX1;GST;OK;"),
         '$',
         {{4, "OX"}, {6, "TX1;GST;OK;"}}},
        {"advanced",
         SsaStep::advanced("OK-Paid-PAY00001-QRDATA0001"),
         ';',
         {{1, TYPE}, {2, RUPP}, {4, "OK-Paid-PAY00001-QRDATA0001"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string frame = SsaHostSim::buildAnswer(TYPE, RUPP, c.step.body);
        const Answer a = decode(frame);
        // Rebuilds the frame with its head in clear. TYPE.size()+22 covers type, ';', the 16-char
        // RUPP, ';', three length digits and ';'. With '$' as separator, the whole head and the
        // answer's code fall into field 1. For "GST$000$SIM$PG$00$TX1;;OK;Pagato$", field 4 is
        // "PG" and field 6 is "TX1;;OK;Pagato".
        const std::string clear = frame.substr(0, TYPE.size() + 22) + a.body;
        for (const auto& f : c.fields) {
            EXPECT_EQ(fieldOf(clear, c.sep, f.first), f.second) << "field " << f.first;
        }
    }
}

TEST(SsaMerchantSim, AnswerVariantsCombineWithTheMerchantAnswers) {
    constexpr int kDelayMs = 400;
    constexpr int kPauseMs = 300;
    constexpr std::size_t kFirstChunk = 10;
    constexpr int kSilentWaitMs = 500;
    const std::string marker = "PEL-!-ZQLV.LIBX";
    const SsaStep pending = SsaStep::merchantStatus("OX", "TX1;GST;OX;");

    // Each variant is a copy of the same pending status that changes one setting, so every check
    // can expect pending.body.
    SsaStep late = pending;
    late.delayMs = kDelayMs;
    SsaStep marked = pending;
    marked.answerType = marker;
    SsaStep badCheck = pending;
    badCheck.badCheck = true;
    SsaStep cut = pending;
    cut.chunks = {kFirstChunk, 20};
    cut.pauseMs = kPauseMs;
    SsaStep silent = SsaStep::silence();

    struct Case {
        const char* label;
        SsaStep step;
        int waitMs;
        std::function<void(const Exchange&)> check;
    };
    const std::vector<Case> cases = {
        {"late", late, kWaitMs,
         [&](const Exchange& ex) {
             expectWellFormed(ex, pending.body);
             ASSERT_FALSE(ex.reads.empty());
             // The first bytes must arrive no sooner than the configured delay after the send.
             EXPECT_GE(msBetween(ex.sent, ex.reads.front().first), kDelayMs);
         }},
        {"wrong marker, same key", marked, kWaitMs,
         [&](const Exchange& ex) {
             Answer a = decode(ex.answer);
             EXPECT_EQ(a.type, marker);
             // Only the type field differs; the body still deciphers with RUPP, and length and
             // check stay consistent with the frame as sent.
             EXPECT_EQ(a.body, pending.body);
             EXPECT_EQ(a.length, threeDigits(ex.answer.size()));
             EXPECT_EQ(a.check, twoDigits(a.macOfRest));
         }},
        {"wrong check value", badCheck, kWaitMs,
         [&](const Exchange& ex) {
             Answer a = decode(ex.answer);
             EXPECT_EQ(a.body, pending.body);
             // The stated check is one above the true mac, taken mod 97.
             EXPECT_EQ(a.check, twoDigits((a.macOfRest + 1) % 97));
         }},
        {"cut into chunks", cut, kWaitMs,
         [&](const Exchange& ex) {
             expectWellFormed(ex, pending.body);
             ASSERT_GE(ex.reads.size(), 2u);
             // The pause separates the first chunk from the rest, so the first recv cannot hold
             // more than kFirstChunk bytes.
             EXPECT_LE(ex.reads.front().second, kFirstChunk);
             EXPECT_GE(msBetween(ex.reads.front().first, ex.reads.back().first), kPauseMs);
         }},
        {"silent", silent, kSilentWaitMs,
         [&](const Exchange& ex) {
             EXPECT_EQ(ex.answer, "");
             // Within 500 ms nothing arrives and the connection stays open; exchange then closes
             // it from the client side.
             EXPECT_FALSE(ex.closed);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SsaHostSim host;
        host.pushFor("GST", c.step);
        c.check(exchange(host.port(), merchantRequest("0;TX1;GST;"), c.waitMs));
        // Every variant records the GST code, so the request is read before the variant's
        // behaviour applies.
        EXPECT_TRUE(host.waitServed(1, kServedMs));
        ASSERT_EQ(host.received().size(), 1u);
        EXPECT_EQ(host.received()[0].code, "GST");
    }
}

TEST(SsaMerchantSim, AStepThatReadsNothingStillAnswersAtOnceWhileNoCodeHasStepsQueued) {
    constexpr int kAtOnceMs = 1000;  // well below the simulator's wait for a request
    SsaStep unread = SsaStep::rawAnswer("GENERAL");
    // With readRequest false, the step answers without reading; the empty request means there is
    // nothing to read anyway.
    unread.readRequest = false;

    SsaHostSim host;
    host.push(unread);
    Exchange ex = exchange(host.port(), "", kWaitMs);
    EXPECT_EQ(ex.answer, "GENERAL");
    ASSERT_FALSE(ex.reads.empty());
    // The answer comes well before the simulator's wait for a request could run out, which shows
    // it did not wait to read.
    EXPECT_LT(msBetween(ex.sent, ex.reads.front().first), kAtOnceMs);
    ASSERT_TRUE(host.waitServed(1, kServedMs));
    // Nothing was read, so nothing is recorded, yet the exchange still counts as served.
    EXPECT_TRUE(host.received().empty());

    // With a code queued, the request is read first; one of another code takes the script.
    host.pushFor("GST", SsaStep::merchantStatus("OX", "TX1;GST;OX;"));
    host.push(unread);
    const std::string dtp = "1250;TX1;DTP;";
    ex = exchange(host.port(), merchantRequest(dtp), kWaitMs);
    EXPECT_EQ(ex.answer, "GENERAL");
    // Served count is 2 overall while received() holds only the second request.
    ASSERT_TRUE(host.waitServed(2, kServedMs));
    ASSERT_EQ(host.received().size(), 1u);
    EXPECT_EQ(host.received()[0].code, "DTP");
    EXPECT_EQ(host.received()[0].body, dtp);
}

// A held answer goes only when the test lets it: after its request was read, never before the
// release, and a release given before the hold lets the next held answer go at once.
TEST(SsaMerchantSim, AHeldAnswerWaitsForItsRelease) {
    SsaHostSim host;
    SsaStep paid = SsaStep::merchantStatus("PG", "TX1;;OK;Pagato");
    paid.held = true;
    host.pushFor("GST", paid);
    const std::string status = "1250;TX1;GST;";
    Exchange ex;
    // The client runs on its own thread because exchange blocks until the held answer is released
    // or kWaitMs runs out.
    std::thread client([&] { ex = exchange(host.port(), merchantRequest(status), kWaitMs); });
    // Returns once the held step has read its request, which is why received() already holds it.
    ASSERT_TRUE(host.waitHolding(kWaitMs));
    ASSERT_EQ(host.received().size(), 1u);
    EXPECT_EQ(host.received()[0].body, status);
    // The time is taken before release, so any read at or after it proves nothing was sent before
    // the release.
    const Clock::time_point released = Clock::now();
    host.release();
    client.join();
    ASSERT_FALSE(ex.reads.empty());
    EXPECT_GE(ex.reads.front().first, released);
    expectWellFormed(ex, "GST$000$SIM$PG$00$TX1;;OK;Pagato$");

    // This release comes before any hold, and the next held answer must then go at once; otherwise
    // the exchange below would run out kWaitMs with no answer and fail expectWellFormed.
    host.release();
    host.pushFor("GST", paid);
    ex = exchange(host.port(), merchantRequest(status), kWaitMs);
    expectWellFormed(ex, "GST$000$SIM$PG$00$TX1;;OK;Pagato$");
}

// The part of an answer, then silence: the client gets the answer's first bytes and then
// neither more bytes nor the end of the connection. Its next read waits out a short receive
// time-out (-1, EAGAIN), never the 0 of a closed connection, however long the first bytes took.
// The connection ends when the client closes it.
TEST(SsaHostSim, APartThenSilenceKeepsTheConnectionOpenAndSilentAfterThePart) {
    constexpr int kPartWaitMs = 5000;
    constexpr int kSilenceProbeMs = 300;
    const SsaStep step = SsaStep::partThenSilence();
    // The part is the first step.cut bytes of the full answer the step would build.
    const std::string part = SsaHostSim::buildAnswer(TYPE, RUPP, step.body).substr(0, step.cut);

    SsaHostSim host;
    host.push(step);
    const int fd = testsupport::connectLoopback(host.port());
    ASSERT_GE(fd, 0);
    const std::string request = merchantRequest("1250;TX1;PGM;");
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));

    // recv with a receive time-out of ms: its result and errno.
    auto receiveWithin = [fd](int ms, char* buf, std::size_t size) {
        constexpr int kMsPerSecond = 1000;
        constexpr suseconds_t kMicrosPerMs = 1000;
        // Splits ms into seconds and microseconds; e.g. 300 gives {0, 300000}, and 5000 gives {5,
        // 0}.
        timeval wait{ms / kMsPerSecond, static_cast<suseconds_t>(ms % kMsPerSecond) * kMicrosPerMs};
        EXPECT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait), 0);
        // errno is cleared so that the value returned belongs to this recv only.
        errno = 0;
        const ssize_t n = ::recv(fd, buf, size, 0);
        return std::make_pair(n, errno);
    };
    char buf[512];
    std::string got;
    // Each read asks only for the bytes still missing, so the loop never consumes anything past
    // the part; a time-out or close stops it early.
    while (got.size() < part.size()) {
        const auto read = receiveWithin(kPartWaitMs, buf, part.size() - got.size());
        if (read.first <= 0) break;
        got.append(buf, static_cast<std::size_t>(read.first));
    }
    EXPECT_EQ(got, part);

    // Here -1 with EAGAIN or EWOULDBLOCK means the probe timed out; 0 would mean a close, and a
    // positive count would mean extra bytes.
    const auto after = receiveWithin(kSilenceProbeMs, buf, sizeof buf);
    EXPECT_EQ(after.first, -1) << (after.first == 0 ? "the simulator closed the connection"
                                                    : "the simulator sent more bytes");
    EXPECT_TRUE(after.second == EAGAIN || after.second == EWOULDBLOCK) << after.second;
    ::close(fd);
    // Closing from the client side ends the connection, after which the simulator counts the
    // request as served and marks it complete.
    EXPECT_TRUE(host.waitServed(1, kServedMs));
    ASSERT_EQ(host.received().size(), 1u);
    EXPECT_TRUE(host.received()[0].complete);
}

}  // namespace
