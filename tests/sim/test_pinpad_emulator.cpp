// The PIN pad emulator played against a tiny driver side over loopback TCP and over its
// pseudo-terminal: a whole payment, the record, replies cut into pieces, failed expectations,
// closing, the device link, and the QR display script.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pelvoria_config.h"
#include "sim/pinpad_emulator.h"
#include "sim/pinpad_qr.h"
#include "support/child_process.h"
#include "support/elapsed.h"

namespace {

using pinpadsim::Clock;
using pinpadsim::Pieces;
using pinpadsim::PinpadEmulator;
using pinpadsim::Step;
using pinpadsim::Unit;

// A bound for waits that should end well before it, so a slow machine does not fail a passing
// test.
constexpr int kWaitMs = 5000;
// How long a test listens to show that nothing comes, and the timeout given to expectFrame in the
// silence cases, which is why their failures read "nothing within 200 ms".
constexpr int kSilenceMs = 200;

// Which end of the emulator the tests reach: its loopback TCP port or its pseudo-terminal device.
enum class LinkKind { Tcp, Pty };

// The driver's end of the link in these tests: one descriptor, written and read raw.
class DriverSide {
  public:
    // TCP goes to the emulator's port and a pseudo-terminal to its device path. The result is null
    // after a reported failure, so callers ASSERT_TRUE on it.
    static std::unique_ptr<DriverSide> reach(const PinpadEmulator& pad, LinkKind kind) {
        return kind == LinkKind::Tcp ? connectTo(pad.port()) : openDevice(pad.devicePath());
    }

    static std::unique_ptr<DriverSide> connectTo(unsigned port) {
        const int fd = testsupport::connectLoopback(port);
        // ADD_FAILURE records the error without ending the test; the null return lets the caller's
        // assertion stop it.
        if (fd < 0) {
            ADD_FAILURE() << "cannot connect to the emulator";
            return nullptr;
        }
        return std::unique_ptr<DriverSide>(new DriverSide(fd));
    }

    // Opened as the driver opens its serial port, without changing the line settings.
    static std::unique_ptr<DriverSide> openDevice(const std::string& path) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling
        // terminal. O_NONBLOCK keeps open and later reads from blocking, with poll deciding when
        // to read.
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            ADD_FAILURE() << "cannot open " << path;
            return nullptr;
        }
        return std::unique_ptr<DriverSide>(new DriverSide(fd));
    }

    // Closing the descriptor is how the driver side leaves the link when the object goes away.
    ~DriverSide() { ::close(fd_); }

    void send(const std::string& bytes) {
        // A short write fails the test, but ASSERT_EQ inside this void member returns only from
        // send, not from the test.
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What arrives until `count` bytes came or waitMs passed; each read is kept with its time.
    std::string receive(std::size_t count, int waitMs = kWaitMs) {
        auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        std::string got;
        while (got.size() < count && Clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            // No data within 10 ms, or a poll error: try again until the deadline.
            if (::poll(&p, 1, 10) <= 0) continue;
            char buf[512];
            std::size_t want = count - got.size();
            ssize_t n = ::read(fd_, buf, want < sizeof buf ? want : sizeof buf);
            if (n <= 0) {
                ended = true;
                break;
            }
            got.append(buf, static_cast<std::size_t>(n));
            reads.emplace_back(Clock::now(), static_cast<std::size_t>(n));
        }
        return got;
    }

    // The emulator ended the link: a read gives end of file or an error.
    bool endedWithin(int waitMs) {
        // Tries to read one byte. ended is set only by end of file or an error, so a byte that
        // arrives, or silence until waitMs, gives false unless ended was already set.
        receive(1, waitMs);
        return ended;
    }

    // Time and size of every successful read, appended by receive(); the pieces test clears it per
    // case and groups it into bursts.
    std::vector<std::pair<Clock::time_point, std::size_t>> reads;
    bool ended = false;

  private:
    explicit DriverSide(int fd) : fd_(fd) {}
    int fd_;
};

// Builds an emulator that either listens on a loopback port or opens a pseudo-terminal linked
// under device.
std::unique_ptr<PinpadEmulator> emulatorOver(LinkKind kind, const std::string& device) {
    return std::make_unique<PinpadEmulator>(kind == LinkKind::Tcp ? pinpadsim::listenTcp()
                                                                  : pinpadsim::openPty(device));
}

// Tests of this suite run once over TCP and once over the pseudo-terminal; the generator's names
// become the suffixes Tcp and PseudoTerminal.
class PinpadEmulatorLinks : public ::testing::TestWithParam<LinkKind> {};

INSTANTIATE_TEST_SUITE_P(Links, PinpadEmulatorLinks,
                         ::testing::Values(LinkKind::Tcp, LinkKind::Pty),
                         [](const ::testing::TestParamInfo<LinkKind>& link) {
                             return link.param == LinkKind::Tcp ? "Tcp" : "PseudoTerminal";
                         });

// Plays a whole Ingenico payment: the request acknowledged, the amount request sent and
// acknowledged, the amount answer taken, the approved payment sent and acknowledged. The driver
// side mirrors the script step for step. Afterwards the record must hold exactly what the driver
// sent, as four units with nondecreasing byte times.
TEST_P(PinpadEmulatorLinks, IngenicoPaymentPlaysThroughAndIsRecorded) {
    const std::string request = " 12345670P000002000";
    const std::string amountAnswer =
        " 12345670I    12501000000001" + std::string(2 + 24, '0');  // 54 characters
    pinpadsim::ingenico::Payment approved;
    // Carriage return, line feed, 0x11, 0x13, 0x7F and 0x80 in the receipt must arrive unchanged
    // over the pseudo-terminal too, which the hex comparison of the whole answer checks.
    approved.receipt = "IMPORTO EUR 12,50}\r\n\x11\x13\x7f\x80";  // printer bytes pass as sent
    const std::string answer = pinpadsim::frame(pinpadsim::ingenico::payment(approved));

    auto pad = emulatorOver(GetParam(), "ttyUSB0");
    pad->play({Step::expectFrame(request), Step::sendAck(),
               Step::sendFrame(pinpadsim::ingenico::amountRequest()), Step::expectAck(),
               Step::expectFrame(amountAnswer), Step::sendAck(),
               Step::sendFrame(pinpadsim::ingenico::payment(approved)), Step::expectAck()});

    auto driver = DriverSide::reach(*pad, GetParam());
    ASSERT_TRUE(driver);
    driver->send(pinpadsim::frame(request));
    EXPECT_EQ(driver->receive(3), pinpadsim::ack());
    // 13 bytes: STX, the nine-character default head, the command I, ETX and the check byte.
    EXPECT_EQ(driver->receive(13), pinpadsim::frame("123456780I"));
    driver->send(pinpadsim::ack());
    driver->send(pinpadsim::frame(amountAnswer));
    EXPECT_EQ(driver->receive(3), pinpadsim::ack());
    EXPECT_EQ(pinpadsim::hex(driver->receive(answer.size())), pinpadsim::hex(answer));
    driver->send(pinpadsim::ack());

    ASSERT_TRUE(pad->waitDone(kWaitMs));
    EXPECT_EQ(pad->failures(), std::vector<std::string>{});
    // received() holds every byte the driver sent, in order, and none of the bytes the emulator
    // itself sent.
    const std::string sent = pinpadsim::frame(request) + pinpadsim::ack() +
                             pinpadsim::frame(amountAnswer) + pinpadsim::ack();
    EXPECT_EQ(pad->received(), sent);
    std::vector<Unit> units = pad->units();
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0].body, request);
    EXPECT_EQ(units[1].kind, Unit::Kind::Ack);
    EXPECT_EQ(units[2].body, amountAnswer);
    EXPECT_EQ(units[3].kind, Unit::Kind::Ack);
    std::vector<pinpadsim::TimedByte> timed = pad->receivedTimed();
    // Byte times never go backwards, and the last byte came no later than the unit it completed.
    for (std::size_t i = 1; i < timed.size(); ++i) EXPECT_LE(timed[i - 1].at, timed[i].at);
    EXPECT_LE(timed.back().at, units.back().at);
}

// A reply cut into pieces must reach the driver in that many bursts, each piece sent after the
// gap: 13 bytes cut as 1 and 2 give bursts of 1, 2 and the remaining 10.
TEST_P(PinpadEmulatorLinks, RepliesArriveInThePiecesTheyWereCutInto) {
    const int gapMs = 100;
    struct Case {
        const char* label;
        Step step;
        std::vector<std::size_t> reads;  // bytes of each burst the driver reads
    };
    const std::string request = pinpadsim::frame(pinpadsim::ingenico::amountRequest());
    const Case cases[] = {
        {"whole", Step::sendFrame(pinpadsim::ingenico::amountRequest()), {13}},
        {"pieces of 1 and 2, the rest last",
         Step::sendFrame(pinpadsim::ingenico::amountRequest(), Pieces::of({1, 2}, gapMs)),
         {1, 2, 10}},
        {"byte by byte", Step::sendAck(Pieces::byteByByte(gapMs)), {1, 1, 1}},
    };
    auto pad = emulatorOver(GetParam(), "ttyUSB0");
    auto driver = DriverSide::reach(*pad, GetParam());
    ASSERT_TRUE(driver);
    // Over TCP the emulator must have taken the connection before anything is played to it. The
    // pseudo-terminal exists as soon as the emulator does, so nothing is awaited there.
    ASSERT_TRUE(GetParam() == LinkKind::Pty || pad->waitConnections(1, kWaitMs));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The driver's read log is cleared so that each case counts only its own reads.
        driver->reads.clear();
        pad->play(c.step);
        std::size_t total = 0;
        for (std::size_t n : c.reads) total += n;
        EXPECT_EQ(driver->receive(total), c.step.bytes);
        ASSERT_TRUE(pad->waitDone(kWaitMs));
        // Reads closer than half the gap belong to one burst.
        std::vector<std::size_t> bursts;
        Clock::time_point last{};
        // A read more than half the gap after the previous one opens a new burst. The first read
        // always opens one, so last needs no real start value. With a 100 ms gap, reads at most 50
        // ms apart add to the same burst.
        for (const auto& read : driver->reads) {
            if (bursts.empty() || read.first - last > std::chrono::milliseconds(gapMs / 2)) {
                bursts.push_back(0);
            }
            bursts.back() += read.second;
            last = read.first;
        }
        EXPECT_EQ(bursts, c.reads);
    }
    EXPECT_EQ(pad->failures(), std::vector<std::string>{});
}

// Each wrong input fails step 1 with a message naming the expectation and what came: frames in
// hex, a wrong check byte called out, stray bytes in hex, a timeout with any pending bytes. The
// sendAck behind the failed step must never go out.
TEST(PinpadEmulator, FailedExpectationIsReportedAndDropsTheStepsBehindIt) {
    const std::string frameA = pinpadsim::frame("A");
    std::string wrongLrc = frameA;
    wrongLrc.back() = static_cast<char>(wrongLrc.back() ^ 1);
    struct Case {
        const char* label;
        Step expectation;
        std::string driverSends;
        std::string failure;
    };
    const Case cases[] = {
        {"ACK where a frame was due", Step::expectFrame(), pinpadsim::ack(),
         "step 1 (expect a frame): got ACK"},
        {"another body", Step::expectFrame("A"), pinpadsim::frame("B"),
         "step 1 (expect frame 02 41 03 3f): got frame 02 42 03 3c"},
        {"a wrong LRC", Step::expectFrame(), wrongLrc,
         "step 1 (expect a frame): got frame with a wrong LRC 02 41 03 3e"},
        {"NAK where ACK was due", Step::expectAck(), pinpadsim::nak(),
         "step 1 (expect ACK): got NAK"},
        {"stray bytes where NAK was due", Step::expectNak(), "x",
         "step 1 (expect NAK): got bytes 78"},
        {"silence", Step::expectFrame(kSilenceMs), "",
         "step 1 (expect a frame): nothing within 200 ms"},
        {"half a frame", Step::expectFrame(kSilenceMs),
         "\x02"
         "A",
         "step 1 (expect a frame): nothing within 200 ms (pending 02 41)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh emulator per case, so each failure is the only one recorded.
        PinpadEmulator pad(pinpadsim::listenTcp());
        pad.play({c.expectation, Step::sendAck()});
        auto driver = DriverSide::connectTo(pad.port());
        ASSERT_TRUE(driver);
        // The silence cases send nothing and let expectFrame time out after kSilenceMs.
        if (!c.driverSends.empty()) driver->send(c.driverSends);
        ASSERT_TRUE(pad.waitDone(kWaitMs));
        EXPECT_EQ(pad.failures(), std::vector<std::string>{c.failure});
        // Nothing within kSilenceMs shows the step after the failed one was dropped, not played
        // late.
        EXPECT_EQ(driver->receive(1, kSilenceMs), "");  // the ACK behind it was dropped
    }
}

// A failure drops the rest of its script but not the connection. A new play() runs on the same
// link, and the failure count staying at one shows the new steps passed.
TEST(PinpadEmulator, StepsPlayedAfterAFailureRunAgain) {
    PinpadEmulator pad(pinpadsim::listenTcp());
    pad.play({Step::expectFrame(), Step::sendAck()});
    auto driver = DriverSide::connectTo(pad.port());
    ASSERT_TRUE(driver);
    driver->send(pinpadsim::nak());
    ASSERT_TRUE(pad.waitDone(kWaitMs));
    ASSERT_EQ(pad.failures().size(), 1u);

    pad.play({Step::sendNak(), Step::expectAck()});
    EXPECT_EQ(driver->receive(3), pinpadsim::nak());
    driver->send(pinpadsim::ack());
    ASSERT_TRUE(pad.waitDone(kWaitMs));
    EXPECT_EQ(pad.failures().size(), 1u);
}

// Step::close() ends the first connection while half a frame is still pending, and the expectation
// behind it must be met by a second connection. When the second connection starts, the half frame
// is cut off into an Other unit, between the first connection's ACK and the B frame.
TEST(PinpadEmulator, CloseEndsTheConnectionAndANewOneStartsAfresh) {
    PinpadEmulator pad(pinpadsim::listenTcp());
    pad.play({Step::expectAck(), Step::close(), Step::expectFrame("B")});
    auto first = DriverSide::connectTo(pad.port());
    ASSERT_TRUE(first);
    first->send(pinpadsim::ack() +
                "\x02"
                "A");  // then half a frame, left unfinished
    EXPECT_TRUE(first->endedWithin(kWaitMs));

    auto second = DriverSide::connectTo(pad.port());
    ASSERT_TRUE(second);
    second->send(pinpadsim::frame("B"));
    ASSERT_TRUE(pad.waitDone(kWaitMs));
    EXPECT_EQ(pad.failures(), std::vector<std::string>{});
    EXPECT_EQ(pad.connections(), 2);
    std::vector<Unit> units = pad.units();
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[1].kind, Unit::Kind::Other);  // what the first connection left unfinished
    EXPECT_EQ(units[1].bytes,
              "\x02"
              "A");
    EXPECT_EQ(units[2].body, "B");
}

// The record keeps each byte with its arrival time even when no script is playing, so the 150 ms
// pause must show between the times of b and c.
TEST(PinpadEmulator, RecordKeepsEachByteWithTheTimeItCame) {
    const int pauseMs = 150;
    PinpadEmulator pad(pinpadsim::listenTcp());
    auto driver = DriverSide::connectTo(pad.port());
    ASSERT_TRUE(driver);
    driver->send("ab");
    ASSERT_TRUE(pad.waitReceived(2, kWaitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    driver->send("c");
    ASSERT_TRUE(pad.waitReceived(3, kWaitMs));
    std::vector<pinpadsim::TimedByte> timed = pad.receivedTimed();
    ASSERT_EQ(timed.size(), 3u);
    EXPECT_EQ(timed[0].value, 'a');
    EXPECT_EQ(timed[2].value, 'c');
    EXPECT_GE(timed[2].at - timed[1].at, std::chrono::milliseconds(pauseMs));
    // Only "ab" makes the first unit: stray bytes are flushed as a unit once the line is quiet,
    // and the pause lets that happen before c arrives.
    EXPECT_TRUE(pad.waitUnits(1, kWaitMs));  // stray bytes become a unit once the line is quiet
    EXPECT_EQ(pad.units()[0].bytes, "ab");
}

// Each reply records the step that sent it, the time it was owed from and when its last byte went
// out. Steps are numbered from 1 across plays: 1 expects a frame, 2 sends ACK, 3 sends the
// two-piece frame, 4 expects ACK, 5 pauses, 6 sends NAK, and the later play's ACK is step 7.
TEST(PinpadEmulator, EachReplyIsTimedFromWhatItAnswersToItsLastByte) {
    const int gapMs = 60;
    const int pauseMs = 120;
    PinpadEmulator pad(pinpadsim::listenTcp());
    pad.play({Step::expectFrame(), Step::sendAck(),
              Step::sendFrame(pinpadsim::ingenico::amountRequest(), Pieces::of({1}, gapMs)),
              Step::expectAck(), Step::pause(pauseMs), Step::sendNak()});
    auto driver = DriverSide::connectTo(pad.port());
    ASSERT_TRUE(driver);
    driver->send(pinpadsim::frame("A"));
    EXPECT_EQ(driver->receive(3 + 13), pinpadsim::ack() + pinpadsim::frame("123456780I"));
    driver->send(pinpadsim::ack());
    EXPECT_EQ(driver->receive(3), pinpadsim::nak());
    ASSERT_TRUE(pad.waitDone(kWaitMs));
    // Played once the script stood idle: owed from its own start, not from the NAK before.
    const Clock::time_point idleEnd = Clock::now();
    pad.play(Step::sendAck());
    EXPECT_EQ(driver->receive(3), pinpadsim::ack());
    ASSERT_TRUE(pad.waitDone(kWaitMs));
    EXPECT_EQ(pad.failures(), std::vector<std::string>{});

    const std::vector<Unit> units = pad.units();
    const std::vector<pinpadsim::Reply> replies = pad.replies();
    ASSERT_EQ(units.size(), 2u);
    ASSERT_EQ(replies.size(), 4u);
    // A reply is owed from the later of the unit it answers and the end of the previous reply. The
    // frame at step 3 is owed from the ACK's sentAt and takes at least the 60 ms gap. The NAK at
    // step 6 waits the 120 ms pause from whichever of the ACK unit or the frame's end came last.
    const struct {
        int step;
        Clock::time_point waitedFrom;
        int atLeastMs;
    } rows[] = {
        {2, units[0].at, 0},            // ACK of the frame
        {3, replies[0].sentAt, gapMs},  // the frame right behind it, in two pieces
        // NAK after the ACK and the pause; the ACK may come before the frame's send has ended
        {6, std::max(units[1].at, replies[1].sentAt), pauseMs},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(replies[i].step, rows[i].step);
        EXPECT_EQ(replies[i].waitedFrom, rows[i].waitedFrom);
        EXPECT_GE(replies[i].sentAt - replies[i].waitedFrom,
                  std::chrono::milliseconds(rows[i].atLeastMs));
    }
    // The reply played after the idle spell is owed from no earlier than the moment before play(),
    // not from the NAK.
    EXPECT_EQ(replies[3].step, 7);
    EXPECT_GE(replies[3].waitedFrom, idleEnd);
    EXPECT_GE(replies[3].sentAt, replies[3].waitedFrom);
}

// Destroying an emulator whose steps wait 60 s each must cut them short: the whole scope, 50 ms of
// sleep included, has to end within 2 s.
TEST(PinpadEmulator, StoppingCutsShortAWaitingStep) {
    auto start = Clock::now();
    {
        PinpadEmulator pad(pinpadsim::listenTcp());
        pad.play({Step::expectFrame(60000), Step::pause(60000)});
        // Gives the emulator time to enter the waiting step before the destructor runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_LT(testsupport::secondsSince(start), 2.0);
}

// Returns the target of a symbolic link, or an empty string when path is no link or cannot be
// read. readlink adds no terminating NUL, so its returned length bounds the copy, and one byte of
// the buffer is left spare.
std::string linkTarget(const std::string& path) {
    char target[256] = "";
    ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// While the emulator lives, its device path is PELVORIA_DEV_DIR_PATH plus the name, a symbolic
// link to an entry under /dev/pts/, and its port is 0. Once the emulator is destroyed, lstat finds
// nothing there.
TEST(PinpadEmulator, PseudoTerminalIsLinkedUnderItsDeviceNameWhileItLives) {
    for (const char* name : {"ttyUSB3", "ttyS5", "ttyACM1"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(PELVORIA_DEV_DIR_PATH) + "/" + name;
        {
            PinpadEmulator pad(pinpadsim::openPty(name));
            EXPECT_EQ(pad.devicePath(), path);
            // rfind from position 0 matches only at the start, so this checks that the target
            // begins with /dev/pts/.
            EXPECT_EQ(linkTarget(path).rfind("/dev/pts/", 0), 0u) << linkTarget(path);
            EXPECT_EQ(pad.port(), 0u);
        }
        struct stat st {};
        EXPECT_NE(::lstat(path.c_str(), &st), 0);
    }
}

// Every byte value from 0 to 255 must cross the pseudo-terminal unchanged in both directions, and
// what the driver sends must not come back to it.
TEST(PinpadEmulator, PseudoTerminalPassesEveryByteUnchangedBothWays) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    PinpadEmulator pad(pinpadsim::openPty("ttyUSB0"));
    auto driver = DriverSide::openDevice(pad.devicePath());
    ASSERT_TRUE(driver);
    pad.play(Step::sendBytes(all));
    EXPECT_EQ(pinpadsim::hex(driver->receive(all.size())), pinpadsim::hex(all));
    driver->send(all);
    ASSERT_TRUE(pad.waitReceived(all.size(), kWaitMs));
    EXPECT_EQ(pinpadsim::hex(pad.received()), pinpadsim::hex(all));
    EXPECT_EQ(driver->receive(1, kSilenceMs), "");  // nothing echoed
}

// Step::close() on a pseudo-terminal hangs up the driver's side, removes the device link and
// leaves nothing to open at that path.
TEST(PinpadEmulator, ClosedPseudoTerminalHangsUpAndLeavesNoDeviceLink) {
    PinpadEmulator pad(pinpadsim::openPty("ttyUSB0"));
    const std::string path = pad.devicePath();
    auto driver = DriverSide::openDevice(path);
    ASSERT_TRUE(driver);
    pad.play({Step::expectAck(), Step::close()});
    driver->send(pinpadsim::ack());
    ASSERT_TRUE(pad.waitDone(kWaitMs));
    EXPECT_EQ(pad.failures(), std::vector<std::string>{});
    EXPECT_TRUE(driver->endedWithin(kWaitMs));
    struct stat st {};
    EXPECT_NE(::lstat(path.c_str(), &st), 0);
    EXPECT_LT(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK), 0);
}

// ---- QR display ----

constexpr int kDriverAnswerWaitMs = 400;  // the stand-in's wait for ACK or NAK (kelsid: 3 s)

// kelsid's side of one QR display, with short waits: each display frame sent until it is
// acknowledged, at most three times, the handshake after an acknowledged QR frame when asked.
struct DisplayDriver {
    // Holds a reference, so the DriverSide must outlive this object.
    explicit DisplayDriver(DriverSide& driverLink) : link(driverLink) {}

    DriverSide& link;
    // Sends of the QR frame as show() counts them, negative when no ACK came. resultSends stays 0
    // when the QR frame was never acknowledged and the result was not sent.
    int qrSends = 0;
    int resultSends = 0;
    std::string answers;  // every byte the terminal sent back

    // Sends the frame until ACK comes, at most three times; the count of sends, negative when
    // no ACK came.
    int show(const std::string& body) {
        // Each send waits up to kDriverAnswerWaitMs for a control answer of kControlLength bytes,
        // and whatever came back is added to answers. A NAK or silence leads to the next send;
        // with three sends allowed, a frame never acknowledged gives -3.
        for (int send = 1; send <= pinpadsim::qr::kDisplaySends; ++send) {
            link.send(pinpadsim::frame(body));
            const std::string answer = link.receive(pinpadsim::kControlLength, kDriverAnswerWaitMs);
            answers += answer;
            if (answer == pinpadsim::ack()) return send;
        }
        return -pinpadsim::qr::kDisplaySends;
    }

    // The handshake and the result frame follow only an acknowledged QR frame, and the handshake
    // only when asked, so the emulator's units show whether that order was kept.
    void display(const std::string& qrBody, bool handshake, const std::string& resultBody) {
        qrSends = show(qrBody);
        if (qrSends < 0) return;
        if (handshake) link.send(pinpadsim::handshake());
        resultSends = show(resultBody);
    }
};

// For each pair of replies given to the display script, the driver's send counts, the bytes it got
// back and the units it sent must all match. A NAKed or silent QR frame is sent three times and
// the result never, so resultSends stays 0. A handshake unit has an empty body.
TEST(PinpadEmulatorQr, DisplayScriptAnswersEachFrameAsAsked) {
    using pinpadsim::qr::Reply;
    using K = Unit::Kind;
    const std::string qrBody = pinpadsim::qr::showQrBody("https://pay.example/q/PAY00001");
    const std::string resultBody = pinpadsim::qr::showResultBody("OK|PAGATO");
    const std::string acked = pinpadsim::ack();
    const std::string naks = pinpadsim::nak() + pinpadsim::nak() + pinpadsim::nak();
    struct Case {
        const char* label;
        Reply forQr;
        Reply forResult;
        bool handshake;  // the script expects it and the driver sends it
        int qrSends;     // as the driver counts them (negative: never acknowledged)
        int resultSends;
        std::string answers;
        std::vector<std::pair<K, std::string>> units;  // kind and body of what the driver sent
    };
    const std::vector<Case> cases = {
        {"acknowledged, with the handshake",
         Reply::Ack,
         Reply::Ack,
         true,
         1,
         1,
         acked + acked,
         {{K::Frame, qrBody}, {K::Handshake, ""}, {K::Frame, resultBody}}},
        {"acknowledged, without the handshake",
         Reply::Ack,
         Reply::Ack,
         false,
         1,
         1,
         acked + acked,
         {{K::Frame, qrBody}, {K::Frame, resultBody}}},
        {"QR frame refused",
         Reply::Nak,
         Reply::Ack,
         true,
         -3,
         0,
         naks,
         {{K::Frame, qrBody}, {K::Frame, qrBody}, {K::Frame, qrBody}}},
        {"QR frame unanswered",
         Reply::Silence,
         Reply::Ack,
         true,
         -3,
         0,
         "",
         {{K::Frame, qrBody}, {K::Frame, qrBody}, {K::Frame, qrBody}}},
        {"result refused",
         Reply::Ack,
         Reply::Nak,
         true,
         1,
         -3,
         acked + naks,
         {{K::Frame, qrBody},
          {K::Handshake, ""},
          {K::Frame, resultBody},
          {K::Frame, resultBody},
          {K::Frame, resultBody}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PinpadEmulator pad(pinpadsim::listenTcp());
        pad.play(pinpadsim::qr::displayScript(c.forQr, c.forResult, c.handshake));
        auto link = DriverSide::connectTo(pad.port());
        ASSERT_TRUE(link);
        DisplayDriver driver(*link);
        driver.display(qrBody, c.handshake, resultBody);
        ASSERT_TRUE(pad.waitDone(kWaitMs));
        EXPECT_EQ(pad.failures(), std::vector<std::string>{});
        EXPECT_EQ(driver.qrSends, c.qrSends);
        EXPECT_EQ(driver.resultSends, c.resultSends);
        EXPECT_EQ(pinpadsim::hex(driver.answers), pinpadsim::hex(c.answers));
        std::vector<std::pair<K, std::string>> seen;
        for (const Unit& unit : pad.units()) seen.emplace_back(unit.kind, unit.body);
        EXPECT_EQ(seen, c.units);
    }
}

// The display script checks the handshake at its step 3. Expected but missing, step 3 meets the
// result frame; sent but not expected, step 3 meets the handshake where it wanted a frame.
TEST(PinpadEmulatorQr, AHandshakeMissingOrUnaskedFailsTheDisplay) {
    using pinpadsim::qr::Reply;
    const std::string qrBody = pinpadsim::qr::showQrBody("QRDATA0001");
    const std::string resultBody = pinpadsim::qr::showResultBody("KO|ANNULLATO");
    struct Case {
        const char* label;
        bool scriptHandshake;
        bool driverHandshake;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"missing", true, false,
         "step 3 (expect HANDSHAKE): got frame " + pinpadsim::hex(pinpadsim::frame(resultBody))},
        {"unasked", false, true, "step 3 (expect a frame): got HANDSHAKE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PinpadEmulator pad(pinpadsim::listenTcp());
        pad.play(pinpadsim::qr::displayScript(Reply::Ack, Reply::Ack, c.scriptHandshake));
        auto link = DriverSide::connectTo(pad.port());
        ASSERT_TRUE(link);
        link->send(pinpadsim::frame(qrBody));
        // The QR frame is acknowledged before the handshake or the result is sent, so the failure
        // can only come at step 3.
        EXPECT_EQ(link->receive(pinpadsim::kControlLength), pinpadsim::ack());
        if (c.driverHandshake) link->send(pinpadsim::handshake());
        link->send(pinpadsim::frame(resultBody));
        ASSERT_TRUE(pad.waitDone(kWaitMs));
        EXPECT_EQ(pad.failures(), std::vector<std::string>{c.failure});
    }
}

// A QR body is the shared head, the command Q and the text as it stands. A result body carries E
// and the text's length in three digits before the text: 009 for OK|PAGATO, 000 for empty, and 120
// at positions 11 to 13 for 120 characters.
TEST(PinpadQr, BodiesCarryTheCommandAndTheTextLength) {
    EXPECT_EQ(pinpadsim::qr::showQrBody("QRDATA"), "999999990BQQRDATA");
    EXPECT_EQ(pinpadsim::qr::showResultBody("OK|PAGATO"), "999999990BE009OK|PAGATO");
    EXPECT_EQ(pinpadsim::qr::showResultBody(""), "999999990BE000");
    EXPECT_EQ(pinpadsim::qr::showResultBody(std::string(120, 'x')).substr(11, 3), "120");
}

}  // namespace
