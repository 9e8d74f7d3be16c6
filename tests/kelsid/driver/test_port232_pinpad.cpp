// kelsid's terminal driver against the PIN pad emulator, over loopback TCP and over a
// pseudo-terminal: the device SERIALE names, answers that end where their length fields say
// however they are cut, the signature record, the last-outcome retry and its conditions, the
// acknowledged send, ACK and NAK, and answers that declare more than the buffer holds.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kelsid/driver/Port232.h"
#include "kelsid/setup/TerminalOperations.h"
#include "sim/pinpad_emulator.h"
#include "support/elapsed.h"
#include "support/pinpad_driver_setup.h"

namespace {

using pinpadsim::Pieces;
using pinpadsim::PinpadEmulator;
using pinpadsim::Step;
using pinpadsim::Unit;
using testsupport::LinkKind;
using testsupport::linkName;
using testsupport::PinpadLink;

// Waits in milliseconds are for the emulator and waits in seconds are for the driver.
// kWellBeforeTimeOut is half of the 10-second answer time-out, so a receive that finishes under it
// ended by its own length rules rather than by the timer.
constexpr int kWaitMs = 5000;
constexpr int kQuietMs = 300;
constexpr int kAnswerSeconds = 10;
constexpr double kWellBeforeTimeOut = 5.0;
constexpr std::size_t kAnswerRoom = 25000;
// Body of the request the driver sends for the last outcome. Framed, it is the 25-byte unit the
// silent-payment test counts: 22 characters plus STX, ETX and LRC.
constexpr char kLastOutcomeBody[] = "000000000G000000000000";
// Put in the count before a call, to tell whether the driver wrote the count at all.
constexpr int kUntouched = 777;

// Takes exactly count bytes, embedded zeros included, because an answer's LRC may be 0x00.
std::string bytesOf(const std::vector<char>& buffer, int count) {
    return std::string(buffer.data(), static_cast<std::size_t>(count));
}

// Counts only the units the emulator saw as frames, so ACK and NAK units are not counted as
// writes.
int frameUnits(const PinpadEmulator& pad) {
    int frames = 0;
    for (const Unit& unit : pad.units())
        if (unit.kind == Unit::Kind::Frame) ++frames;
    return frames;
}

// A body whose frame has an LRC of 0x00.
std::string bodyWithZeroLrc() {
    std::string body = " 12345670R100000000000";
    // Folding the frame's current LRC into byte 1 cancels it, as it does for an XOR checksum. The
    // acknowledged-send test asserts the resulting zero before using it.
    body[1] = static_cast<char>(body[1] ^ pinpadsim::frame(body).back());
    return body;
}

// One driver and the emulated terminal it is linked to.
class Port232Pinpad : public testsupport::DriverOnEmulator {
  protected:
    void SetUp() override {
        // Each test starts from a fresh home, an Ingenico terminal and the default link settings,
        // applied in that order.
        testsupport::resetHome();
        testsupport::useTerminalType(TerminalType::INGENICO);
        PinpadLink().apply();
    }
};

// Runs each TEST_P once over loopback TCP and once over a pseudo-terminal.
class Port232PinpadLinks : public Port232Pinpad, public ::testing::WithParamInterface<LinkKind> {};

INSTANTIATE_TEST_SUITE_P(Links, Port232PinpadLinks, ::testing::Values(LinkKind::Tcp, LinkKind::Pty),
                         linkName);

TEST_F(Port232Pinpad, SerialeNamesTheDeviceAndItsSpeed) {
    const struct {
        const char* seriale;
        const char* device;
        speed_t speed;
    } cases[] = {
        {"COM1", "ttyS0", B9600},
        {"COM10", "ttyS9", B9600},
        {"USB2", "ttyUSB1", B115200},
        {"ACM1", "ttyACM0", B115200},
    };
    const std::string frame = pinpadsim::frame(" 12345670T");
    // Each SERIALE value must open the matching device at its speed. COM and ACM numbers drop by
    // one (COM1 gives ttyS0, COM10 gives ttyS9, ACM1 gives ttyACM0), and USB2 gives ttyUSB1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seriale);
        // The emulator must hold the pseudo-terminal under the device name before the driver opens
        // it.
        PinpadEmulator terminal(pinpadsim::openPty(c.device));
        PinpadLink link;
        link.seriale = c.seriale;
        link.apply();
        Port232 port;
        // The port is opened by the number in SerialPortValue, passed as text; the device itself
        // comes from SERIALE.
        const std::string number = std::to_string(SerialPortValue);
        const int fd = port.Open_new(SERIAL_PORT, number.c_str(), nullptr);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(port.getSerialHandle(), fd);
        EXPECT_EQ(port.hasOpenFailed(), 0);
        // The line speed is read back from the very descriptor the driver returned.
        termios settings{};
        ASSERT_EQ(tcgetattr(fd, &settings), 0);
        EXPECT_EQ(cfgetospeed(&settings), c.speed);
        // PutDati reports 1 once the frame is written, and the terminal must see it byte for byte.
        EXPECT_EQ(port.PutDati(frame.data(), static_cast<int>(frame.size())), 1);
        ASSERT_TRUE(terminal.waitUnits(1, kWaitMs));
        EXPECT_EQ(terminal.units()[0].bytes, frame);
    }
    // A name with no device behind it: the open returns a negative value, hasOpenFailed turns to 1
    // and a later write reports 0.
    PinpadLink link;
    link.seriale = "COM7";  // no such device
    link.apply();
    Port232 port;
    EXPECT_LT(port.Open_new(SERIAL_PORT, "6", nullptr), 0);
    EXPECT_EQ(port.hasOpenFailed(), 1);
    EXPECT_EQ(port.PutDati("x", 1), 0);
}

TEST_P(Port232PinpadLinks, AnswersEndWhereTheirLengthFieldsSayHoweverTheyAreCut) {
    pinpadsim::ingenico::Payment payment;
    pinpadsim::gemalto::CardOutcome gemalto;
    gemalto.receipt = std::string(120, 'R');
    pinpadsim::ingenico::Voucher voucher;
    voucher.list = "0123456789";
    voucher.receipt = "BUONO";
    // expected is what the caller first waits for. length is where the answer really ends, which
    // only its length fields reveal.
    const struct {
        const char* label;
        int type;
        int op;
        int expected;
        std::string answer;
        std::size_t length;
    } cases[] = {
        {"Ingenico payment, receipt 0000", TerminalType::INGENICO, TerminalOp::PAGAMENTO, 52,
         pinpadsim::frame(pinpadsim::ingenico::payment(payment)), 54},
        {"Gemalto payment, receipt 0120", TerminalType::GEMALTO, TerminalOp::PAGAMENTO, 35,
         pinpadsim::frame(pinpadsim::gemalto::cardOutcome(gemalto)), 159},
        {"meal voucher, 0010 and 0005", TerminalType::PELVORIA, TerminalOp::PAGAMENTO_BPE, 53,
         pinpadsim::frame(pinpadsim::ingenico::voucher(voucher)), 92},
    };
    // Uneven pieces cut each answer across several reads, so a length field can arrive split
    // between two receives.
    const Pieces odd = Pieces::of({1, 7, 30, 2, 15, 1}, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(c.answer.size(), c.length);
        // A fresh link and emulator per case, so bytes left over from one case cannot reach the
        // next.
        attach(GetParam(), c.type);
        // What follows the answer stays for the next receive.
        pad->play(Step::sendBytes(c.answer + "NEXT", odd));
        std::vector<char> buffer(kAnswerRoom, '\0');
        int received = 0;
        const auto start = std::chrono::steady_clock::now();
        // The receive must stop at the answer's end, although expected is shorter and more bytes
        // follow.
        EXPECT_EQ(driver->AttendiDati(c.op, c.expected, kAnswerSeconds, buffer.data(),
                                      buffer.size(), &received),
                  1);
        EXPECT_LT(testsupport::secondsSince(start), kWellBeforeTimeOut);
        ASSERT_EQ(received, static_cast<int>(c.length));
        EXPECT_EQ(bytesOf(buffer, received), c.answer);
        // The zero just past the answer shows that "NEXT" was not taken into the buffer.
        EXPECT_EQ(buffer[c.length], '\0');
        // The whole answer, as received in pieces, must pass the driver's own check for the
        // operation.
        EXPECT_EQ(driver->verificaMsg(buffer.data(), received, c.op), 1);
        EXPECT_TRUE(log.lines().has('I', "Terminato di ricevere i bytes attesi"));
        expectScriptDone();
    }
}

TEST_P(Port232PinpadLinks, SignatureRecordIsHandedOnOnlyByAVerifonePayment) {
    const std::string bytes = pinpadsim::verifone::bmpRecord();
    for (const int type : {TerminalType::VERIFONE_VX, TerminalType::INGENICO}) {
        SCOPED_TRACE(type);
        // The log is cleared per case, so the INGENICO case cannot see the signature lines of the
        // VERIFONE_VX case.
        log.lines().clear();
        attach(GetParam(), type);
        pad->play(Step::sendBytes(bytes, Pieces::byteByByte(2)));
        // The record taken whole is acknowledged; on another terminal it is an answer's start.
        if (type == TerminalType::VERIFONE_VX) pad->play(Step::expectAck());
        std::vector<char> buffer(kAnswerRoom, '\0');
        int received = kUntouched;
        const int result = driver->AttendiDati(TerminalOp::PAGAMENTO, 13, kAnswerSeconds,
                                               buffer.data(), buffer.size(), &received);
        // On VERIFONE_VX the signature result leaves the count alone. On INGENICO the first 13
        // bytes are taken as an ordinary answer.
        if (type == TerminalType::VERIFONE_VX) {
            EXPECT_EQ(result, Port232::STATUS_SIGNATURE);
            EXPECT_EQ(received, kUntouched);
            EXPECT_TRUE(log.lines().has('I', "SIG Message is available for receive"));
            EXPECT_TRUE(log.lines().has('I', "[ReceiveBMP_Message]"));
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(received, 13);
            EXPECT_EQ(bytesOf(buffer, received), bytes.substr(0, 13));
            EXPECT_FALSE(log.lines().has('I', "SIG Message"));
        }
        expectScriptDone();
    }
}

TEST_P(Port232PinpadLinks, SilentPaymentAnswerAsksForTheLastOutcome) {
    // The third argument enables the last-outcome retry. With it, a payment answer that does not
    // come within the one-second wait makes the driver ask for the last outcome.
    attach(GetParam(), TerminalType::VERIFONE_VX, 1);
    const std::string payment = pinpadsim::frame(pinpadsim::ingenico::payment());
    // The request is sent only after the one-second wait runs out, hence the longer window. The
    // emulator then acknowledges it and sends the payment answer in pieces.
    pad->play({Step::expectFrame(kLastOutcomeBody, 4 * kWaitMs), Step::sendAck(),
               Step::sendFrame(pinpadsim::ingenico::payment(), Pieces::of({10, 10}, 5))});
    std::vector<char> buffer(kAnswerRoom, '\0');
    int received = 0;
    // AttendiDati reports 0 for the timed-out wait, even though the retry filled the buffer with
    // the whole payment answer.
    EXPECT_EQ(
        driver->AttendiDati(TerminalOp::PAGAMENTO, 52, 1, buffer.data(), buffer.size(), &received),
        0);
    expectScriptDone();
    ASSERT_EQ(received, static_cast<int>(payment.size()));
    EXPECT_EQ(bytesOf(buffer, received), payment);
    const std::vector<Unit> units = pad->units();
    // The emulator received nothing but the request: no ACK of the answer follows it.
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].bytes.size(), 25u);
    EXPECT_TRUE(log.lines().has('I', "AttendiDati: Retrying to get Esito of last transaction"));
}

TEST_F(Port232Pinpad, LostConnectionDuringAPaymentAnswerAsksForTheLastOutcome) {
    // TCP only: the emulator drops the connection, the driver breaks its loop, reconnects (hence
    // two connections) and sends the last-outcome request on the new link.
    attach(LinkKind::Tcp, TerminalType::VERIFONE_VX, 1);
    pad->play({Step::close(), Step::expectFrame(kLastOutcomeBody, 4 * kWaitMs), Step::sendAck(),
               Step::sendFrame(pinpadsim::ingenico::payment())});
    std::vector<char> buffer(kAnswerRoom, '\0');
    int received = 0;
    EXPECT_EQ(driver->AttendiDati(TerminalOp::PAGAMENTO, 52, kAnswerSeconds, buffer.data(),
                                  buffer.size(), &received),
              0);
    expectScriptDone();
    EXPECT_EQ(received, 54);
    EXPECT_EQ(pad->connections(), 2);
    EXPECT_TRUE(log.lines().has('W', "Socket Error so breaking while LOOP"));
}

// Each case breaks one condition of the retry: the retry flag, the VERIFONE_VX type, the payment
// operation, or a wait longer than the 3 bytes of an ACK wait.
TEST_P(Port232PinpadLinks, NoLastOutcomeRequestUnlessEveryConditionHolds) {
    const struct {
        const char* label;
        int type;
        int retry;
        int op;
        int expected;
    } cases[] = {
        {"retry not enabled", TerminalType::VERIFONE_VX, 0, TerminalOp::PAGAMENTO, 52},
        {"INGENICO terminal", TerminalType::INGENICO, 1, TerminalOp::PAGAMENTO, 52},
        {"reversal", TerminalType::VERIFONE_VX, 1, TerminalOp::STORNO, 36},
        {"waiting for the ACK", TerminalType::VERIFONE_VX, 1, TerminalOp::PAGAMENTO, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        attach(GetParam(), c.type, c.retry);
        std::vector<char> buffer(kAnswerRoom, '\0');
        int received = kUntouched;
        // With a one-second wait and nothing sent, the receive ends by time-out yet reports 1 and
        // writes a count of 0. Nothing reaches the emulator.
        EXPECT_EQ(driver->AttendiDati(c.op, c.expected, 1, buffer.data(), buffer.size(), &received),
                  1);
        EXPECT_EQ(received, 0);
        EXPECT_FALSE(pad->waitReceived(1, kQuietMs));
    }
    // Checked once after all cases, over the log of the whole test.
    EXPECT_FALSE(log.lines().has('I', "Retrying to get Esito"));
}

TEST_P(Port232PinpadLinks, AcknowledgedSendTriesThreeTimes) {
    const std::string body = bodyWithZeroLrc();
    const std::string frame = pinpadsim::frame(body);
    ASSERT_EQ(frame.back(), '\0');  // counted and sent like any other byte
    // Each case scripts one reply per attempt. The driver sends the same frame up to three times
    // and stops at the first ACK, reporting 1 only then.
    const struct {
        const char* label;
        std::vector<Step> replies;
        int result;
        int writes;
        const char* logged;
    } cases[] = {
        {"three NAKs", {Step::sendNak(), Step::sendNak(), Step::sendNak()}, 0, 3, "Ricevuto NAK"},
        {"ACK at the second attempt",
         {Step::sendNak(), Step::sendAck(Pieces::byteByByte(5))},
         1,
         2,
         "Ricevuto ACK"},
        {"three wrong answers",
         {Step::sendBytes("abc"), Step::sendBytes("abc"), Step::sendBytes("abc")},
         0,
         3,
         "Ricevuto dati non corretti abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        log.lines().clear();
        attach(GetParam(), TerminalType::INGENICO);
        // Each reply is played only after the emulator has the frame again, so every reply answers
        // exactly one attempt.
        for (const Step& reply : c.replies) pad->play({Step::expectFrame(body), reply});
        char answer[8] = "";
        EXPECT_EQ(driver->inviaRiceviRS232_Gemalto_Telium(TerminalOp::REPRINT_RECEIPT, frame.data(),
                                                          static_cast<int>(frame.size()), answer,
                                                          sizeof answer, Port232::ACK_WAIT_SECONDS),
                  c.result);
        expectScriptDone();
        EXPECT_EQ(frameUnits(*pad), c.writes);
        // Every attempt resends the frame unchanged, its zero LRC included.
        for (const Unit& unit : pad->units()) EXPECT_EQ(unit.bytes, frame);
        EXPECT_TRUE(log.lines().has(0, c.logged));
        // One "Tentativo numero:" line is logged per write, so the log count matches the attempts.
        EXPECT_EQ(log.lines().count('I', "Tentativo numero:"), c.writes);
    }
}

TEST_P(Port232PinpadLinks, AckAndNakReachTheTerminal) {
    attach(GetParam(), TerminalType::GEMALTO);
    // Both single-byte sends report 1 and reach the terminal in order, as an ACK unit and then a
    // NAK unit.
    EXPECT_EQ(driver->inviaACK_Gemalto_Telium(), 1);
    EXPECT_EQ(driver->inviaNACK_Gemalto_Telium(), 1);
    ASSERT_TRUE(pad->waitUnits(2, kWaitMs));
    const std::vector<Unit> units = pad->units();
    EXPECT_EQ(units[0].kind, Unit::Kind::Ack);
    EXPECT_EQ(units[1].kind, Unit::Kind::Nak);
    // The info line names the channel according to the link in use.
    EXPECT_TRUE(log.lines().has('I', GetParam() == LinkKind::Tcp
                                         ? "Inviato ACK al POS using Ethernet channel"
                                         : "Inviato ACK al POS using RS232 channel"));
    // The link gone, they still report 1.
    driver->Close();
    EXPECT_EQ(driver->inviaACK_Gemalto_Telium(), 1);
    EXPECT_EQ(driver->inviaNACK_Gemalto_Telium(), 1);
}

TEST_P(Port232PinpadLinks, AnswersLongerThanTheBufferStopAtItsEnd) {
    // A payment answer that declares a 9999-byte receipt, and an unknown terminal type that
    // follows no length rule: each stops when the caller's buffer is full.
    std::string overlong = pinpadsim::frame(pinpadsim::ingenico::payment());
    // Offset 48 of the framed payment answer is its receipt length field. This answer claims 9999
    // receipt bytes while only 200 follow.
    overlong.replace(48, 4, "9999");
    overlong += std::string(200, 'R');
    const struct {
        const char* label;
        int type;
        std::string bytes;
        std::size_t capacity;
    } cases[] = {
        {"declared 9999", TerminalType::INGENICO, overlong, 128},
        {"terminal type 0", TerminalType::NONE, std::string(300, 'x'), 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        log.lines().clear();
        attach(GetParam(), c.type);
        // More bytes are sent than either buffer can hold.
        pad->play(Step::sendBytes(c.bytes, Pieces::of({40, 40, 40}, 3)));
        // Filled with 'z' so that a zero in the last place can only come from the driver.
        std::vector<char> buffer(c.capacity, 'z');  // exactly the capacity given
        buffer[0] = '\0';
        int received = 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(driver->AttendiDati(TerminalOp::PAGAMENTO, 52, kAnswerSeconds, buffer.data(),
                                      buffer.size(), &received),
                  1);
        EXPECT_LT(testsupport::secondsSince(start), kWellBeforeTimeOut);
        // The driver keeps the buffer's last byte for the terminating zero: a capacity of 128
        // gives 127 bytes, and 64 gives 63.
        ASSERT_EQ(received, static_cast<int>(c.capacity - 1));
        EXPECT_EQ(bytesOf(buffer, received), c.bytes.substr(0, c.capacity - 1));
        EXPECT_EQ(buffer.back(), '\0');
        EXPECT_TRUE(log.lines().has('W', "oltre la capienza del buffer"));
        // The cut answer fails its check: the worker answers it with NAK.
        EXPECT_EQ(driver->verificaMsg(buffer.data(), received, TerminalOp::PAGAMENTO), 0);
        expectScriptDone();
    }
}

TEST_F(Port232Pinpad, UnknownLinkTypeWritesNothingAndClosesTheSerialPort) {
    attach(LinkKind::Pty, TerminalType::INGENICO);
    // A link type outside the known ones makes PutDati write nothing and report 0. Close still
    // reports 1 and drops the serial handle.
    TIPO_SCAMBIO_IMPORTO = 7;
    EXPECT_EQ(driver->PutDati("abc", 3), 0);
    EXPECT_FALSE(pad->waitReceived(1, kQuietMs));
    EXPECT_EQ(driver->Close(), 1);
    EXPECT_LT(driver->getSerialHandle(), 0);
    // Back on RS232 the write still reports 0, because Close left the port shut.
    TIPO_SCAMBIO_IMPORTO = KelsidIni::SCAMBIO_RS232;
    EXPECT_EQ(driver->PutDati("abc", 3), 0);  // the port is closed
    EXPECT_FALSE(pad->waitReceived(1, kQuietMs));
}

TEST_F(Port232Pinpad, CastlesAnswerOverTcpEndsOnlyByTheTimeOut) {
    // Castles answers over TCP follow no length rule. With expected 3 and a 2-second wait, the
    // receive runs to its time-out even after all three bytes are in, and then reports 1.
    attach(LinkKind::Tcp, TerminalType::CASTLES_PROT);
    pad->play(Step::sendBytes("abc"));
    std::vector<char> buffer(kAnswerRoom, '\0');
    int received = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(
        driver->AttendiDati(TerminalOp::PAGAMENTO, 3, 2, buffer.data(), buffer.size(), &received),
        1);
    EXPECT_GE(testsupport::secondsSince(start), 1.5);
    EXPECT_EQ(received, 3);
    EXPECT_TRUE(log.lines().has('I', "Terminato Attesa dati per timeout"));
}

}  // namespace
