// vantor's PIN pad channel against the PIN pad emulator over loopback TCP and over a
// pseudo-terminal: where a wait ends by the length rule, its time-out codes, the caller's buffer
// as its limit, the acknowledged send and the last-outcome retry of a VERIFONE_VX terminal.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/pinpad_emulator.h"
#include "support/test_home.h"
#include "vantor/pos/PosComunicator.h"
#include "vantor/pos/PosOperation.h"
#include "vantor/pos/pos_fixture.h"

namespace {

using pinpadsim::PinpadEmulator;
using pinpadsim::Step;
namespace Tipo = Pos::TipoOperazione;

// The link each PosChannel test runs over: loopback TCP, or a pseudo-terminal standing for the
// serial port.
enum class LinkKind { Tcp, Pty };

constexpr std::size_t BUFFER_SIZE = 25000;

// A payment answer ('P') whose length field reads lengthField, followed by receiptBytes bytes.
std::string paymentAnswer(const std::string& lengthField, std::size_t receiptBytes) {
    // Body layout: terminal id, "0P00", 19 zeros, "4", 15 zeros, the 4-character length field,
    // then the receipt bytes; frame wraps it.
    std::string body = std::string(pinpadsim::kTerminalId) + "0P00" + std::string(19, '0') + "4" +
                       std::string(15, '0') + lengthField + std::string(receiptBytes, 'r');
    return pinpadsim::frame(body);
}

// A PagoPA answer ('A') with its length field at 124.
std::string pagoPaAnswer(const std::string& lengthField, std::size_t receiptBytes) {
    // Terminal id, "0AOK" and 111 spaces put the length field at offset 124 of the body.
    std::string body = std::string(pinpadsim::kTerminalId) + "0AOK" + std::string(111, ' ') +
                       lengthField + std::string(receiptBytes, 'r');
    return pinpadsim::frame(body);
}

class PosChannel : public ::testing::TestWithParam<LinkKind> {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        log = postest::recordHostLog();
    }

    // A new emulator on the parameter's link and a channel linked to it; keys add to the INI.
    void attach(postest::Keys keys = {}) {
        // The channel is destroyed before the emulator, so it never outlives the peer it is linked
        // to.
        channel.reset();
        pad.reset();
        if (GetParam() == LinkKind::Tcp) {
            pad = std::make_unique<PinpadEmulator>(pinpadsim::listenTcp());
            keys["TIPO_SCAMBIO_IMPORTO"] = "ETHERNET";
            // The emulator listens on a free port, so the INI must name that port before the
            // channel connects.
            keys["PORT_POS"] = std::to_string(pad->port());
            postest::usePaymentIni(keys);
            channel = std::make_unique<Pos::Comunicator>();
            ASSERT_TRUE(channel->ConnettiPOS("127.0.0.1", static_cast<int>(pad->port())));
            // Waits up to 5000 ms for the emulator to see the connection, so the emulator is
            // linked before the test plays any bytes.
            ASSERT_TRUE(pad->waitConnections(1, 5000));
        } else {
            // SERIALE=COM1 is serial port number 0 (see SerialPortValueOfSeriale), the port opened
            // as the ttyS0 pseudo-terminal.
            pad = std::make_unique<PinpadEmulator>(pinpadsim::openPty("ttyS0"));
            keys["TIPO_SCAMBIO_IMPORTO"] = "RS232";
            keys["SERIALE"] = "COM1";
            postest::usePaymentIni(keys);
            channel = std::make_unique<Pos::Comunicator>();
            ASSERT_GE(channel->Open_new("COM1", "0", nullptr), 0);
        }
    }

    // One wait of the channel's own kind on a buffer of BUFFER_SIZE bytes.
    struct Waited {
        int received = 0;
        int expected = 0;
        int result = 0;
        std::string bytes;
    };
    Waited waitFor(int kind, int expected, int seconds, std::size_t capacity = BUFFER_SIZE) {
        // The byte at index capacity is never handed to the channel; if it changes, the wait wrote
        // beyond the size it was given.
        std::vector<char> buffer(capacity + 1, '\x55');  // one canary byte past capacity
        Waited w;
        w.expected = expected;
        // Preset to 1 so that a wait which sets no code is seen as the success value that the
        // tests expect.
        w.result = 1;
        if (GetParam() == LinkKind::Tcp) {
            channel->AttendiDatiEthernet(kind, w.expected, seconds, buffer.data(), capacity,
                                         w.received, w.result);
        } else {
            channel->AttendiDatiInternal(kind, w.expected, seconds, buffer.data(), capacity,
                                         w.received, w.result);
        }
        EXPECT_EQ(buffer[capacity], '\x55') << "written past the buffer";
        // Only the bytes the wait reports as received are kept; the rest of the buffer is ignored.
        w.bytes.assign(buffer.data(), static_cast<std::size_t>(w.received));
        return w;
    }

    std::shared_ptr<testsupport::RecordingLogger> log;
    std::unique_ptr<PinpadEmulator> pad;
    std::unique_ptr<Pos::Comunicator> channel;
};

TEST_P(PosChannel, WaitsEndWhereTheLengthRuleSays) {
    struct Case {
        const char* name;
        int kind;
        int expected;
        std::string answer;
        std::size_t ends;
    };
    // For a payment, "0000" ends the wait at 54 bytes and "0120" at 54 + 120 = 174; letters in the
    // length field count as no receipt, so the trailing "ZZ" is left unread; the PagoPA case ends
    // at 165, after 35 receipt bytes; an ACK or NAK ends the wait at 3 bytes.
    const std::vector<Case> cases = {
        {"payment without receipt", Tipo::PAGAMENTO, 52, paymentAnswer("0000", 0), 54},
        {"payment with 120 receipt bytes", Tipo::PAGAMENTO, 52, paymentAnswer("0120", 120), 174},
        {"payment with letters for a length", Tipo::PAGAMENTO, 52, paymentAnswer("00A1", 0) + "ZZ",
         54},
        {"PagoPA with 35 receipt bytes", Tipo::PAGAMENTO_POSPA, 128, pagoPaAnswer("0035", 35), 165},
        {"acknowledgement on a payment", Tipo::PAGAMENTO, 3, pinpadsim::ack() + "ZZZ", 3},
        {"acknowledgement on a PagoPA payment", Tipo::PAGAMENTO_POSPA, 3, pinpadsim::nak() + "ZZZ",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh emulator and channel, so bytes left over from one case never
        // reach the next.
        attach();
        pad->play(Step::sendBytes(c.answer));
        const Waited w = waitFor(c.kind, c.expected, 5);
        EXPECT_EQ(static_cast<std::size_t>(w.received), c.ends);
        EXPECT_EQ(w.bytes, c.answer.substr(0, c.ends));
        EXPECT_EQ(w.result, 1);
    }
}

TEST_P(PosChannel, SilenceEndsTheWaitWithTheLinksTimeOutCode) {
    attach();
    // No bytes are sent; the 1-second wait ends with a code that depends on the link.
    const Waited w = waitFor(Tipo::PAGAMENTO, 52, 1);
    EXPECT_EQ(w.received, 0);
    EXPECT_EQ(w.result,
              GetParam() == LinkKind::Tcp ? Pos::TIME_OUT_LAST_ESITO : Pos::TIME_OUT_ALARM);
}

TEST_P(PosChannel, UnknownTerminalTypeWaitsItsTimeOutAndStopsAtTheBuffer) {
    // With an unknown terminal type the length rule does not apply: the wait runs until its
    // time-out or until the buffer is full.
    attach({{"POS", "NESSUNO"}});
    pad->play(Step::sendBytes(std::string(100, 'x')));
    const Waited w = waitFor(Tipo::PAGAMENTO, 3, 1, 50);
    // With a capacity of 50 the wait stops at 49 bytes, one short of the capacity, even though 100
    // bytes were sent.
    EXPECT_EQ(w.received, 49);
    EXPECT_EQ(w.bytes, std::string(49, 'x'));
}

TEST_P(PosChannel, AcknowledgedSendRepeatsTheFrameAfterANak) {
    attach();
    const std::string frame = pinpadsim::frame("000000000G000000000000");
    // NAK makes the channel resend; "ZZZ" is neither ACK nor NAK, so it is logged as wrong data
    // and the frame is sent a third time, which the ACK ends.
    pad->play({Step::expectFrame(), Step::sendNak(), Step::expectFrame(), Step::sendBytes("ZZZ"),
               Step::expectFrame(), Step::sendAck()});
    char ack[16] = {0};
    EXPECT_TRUE(channel->inviaRiceviRS232_Gemalto_Telium(
        Tipo::GET_LAST_ESITO, frame.data(), static_cast<int>(frame.size()), ack, sizeof ack, 3));
    ASSERT_TRUE(pad->waitDone(5000));
    // Any frame the emulator did not expect would show up here as a failure.
    EXPECT_EQ(pad->failures(), std::vector<std::string>{});
    EXPECT_TRUE(log->has('W', "Ricevuto NAK"));
    EXPECT_TRUE(log->has('W', "Ricevuto dati non corretti"));
}

TEST_P(PosChannel, LostPaymentAnswerOfAVerifoneTerminalIsAskedForAgain) {
    attach({{"POS", "VERIFONE_VX"}, {"ENABLE_RETRY_ESITO", "1"}});
    const std::string answer = paymentAnswer("0003", 3);
    // The emulator stays silent through the payment wait and only answers the "G" frame that asks
    // again for the last outcome, which it expects within 8000 ms.
    pad->play({Step::expectFrame("000000000G000000000000", 8000), Step::sendAck(),
               Step::sendBytes(answer)});
    std::vector<char> buffer(BUFFER_SIZE, '\0');
    int expected = 52;
    int received = 0;
    EXPECT_TRUE(
        channel->AttendiDati(Tipo::PAGAMENTO, expected, 1, buffer.data(), buffer.size(), received));
    EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(received)), answer);
    ASSERT_TRUE(pad->waitDone(5000));
    EXPECT_EQ(pad->failures(), std::vector<std::string>{});
    if (GetParam() == LinkKind::Tcp) {
        // Over TCP the retry opens a second connection to the emulator.
        EXPECT_EQ(pad->connections(), 2);
    }
}

TEST_P(PosChannel, NoRetryForAcknowledgementsOtherTerminalsOrWithoutTheKey) {
    struct Case {
        const char* name;
        postest::Keys keys;
        int expected;
    };
    // The retry is skipped for a 3-byte acknowledgement wait, for an INGENICO terminal and for
    // ENABLE_RETRY_ESITO=0; each case receives nothing and sends nothing.
    const std::vector<Case> cases = {
        {"acknowledgement wait", {{"POS", "VERIFONE_VX"}, {"ENABLE_RETRY_ESITO", "1"}}, 3},
        {"INGENICO terminal", {{"POS", "INGENICO"}, {"ENABLE_RETRY_ESITO", "1"}}, 52},
        {"retry off", {{"POS", "VERIFONE_VX"}, {"ENABLE_RETRY_ESITO", "0"}}, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attach(c.keys);
        std::vector<char> buffer(64, '\0');
        int expected = c.expected;
        int received = 0;
        EXPECT_TRUE(channel->AttendiDati(Tipo::PAGAMENTO, expected, 1, buffer.data(), buffer.size(),
                                         received));
        EXPECT_EQ(received, 0);
        EXPECT_FALSE(log->has('I', "Retrying to get Esito of last transaction"));
        EXPECT_EQ(pad->received(), "");
    }
}

// Gives the instantiated tests readable suffixes instead of parameter indices.
std::string linkName(const ::testing::TestParamInfo<LinkKind>& param) {
    return param.param == LinkKind::Tcp ? "Tcp" : "PseudoTerminal";
}

INSTANTIATE_TEST_SUITE_P(Links, PosChannel, ::testing::Values(LinkKind::Tcp, LinkKind::Pty),
                         linkName);

TEST(PosChannelEthernet, TerminalHangingUpEndsTheWaitAtOnce) {
    testsupport::resetHome();
    PinpadEmulator pad(pinpadsim::listenTcp());
    postest::usePaymentIni({{"PORT_POS", std::to_string(pad.port())}});
    Pos::Comunicator channel;
    ASSERT_TRUE(channel.ConnettiPOS("127.0.0.1", static_cast<int>(pad.port())));
    ASSERT_TRUE(pad.waitConnections(1, 5000));
    // The emulator closes its side, so the 10-second wait must end at once with the receive error
    // and no bytes.
    pad.play(Step::close());
    std::vector<char> buffer(64, '\0');
    int expected = 52;
    int received = 0;
    int result = 0;
    channel.AttendiDatiEthernet(Tipo::PAGAMENTO, expected, 10, buffer.data(), buffer.size(),
                                received, result);
    EXPECT_EQ(result, Pos::SOCKET_ERROR_RCV);
    EXPECT_EQ(received, 0);
}

TEST(PosChannelSetup, SerialPortValueOfSeriale) {
    testsupport::resetHome();
    struct Case {
        const char* seriale;
        int port;
    };
    for (const Case& c : std::vector<Case>{
             {"COM1", 0}, {"COM3", 2}, {"USB1", 0}, {"ACM2", 1}, {"USB", -1}, {"ttyX", -1}}) {
        postest::usePaymentIni({{"SERIALE", c.seriale}});
        EXPECT_EQ(Pos::Comunicator().getSerialPortNumber(), c.port) << c.seriale;
    }
}

TEST(PosChannelSetup, NeitherLinkWritesNothing) {
    testsupport::resetHome();
    // MODEM is neither Ethernet nor RS232, so PutDati writes nothing and returns false, while
    // Close still succeeds.
    postest::usePaymentIni({{"TIPO_SCAMBIO_IMPORTO", "MODEM"}});
    Pos::Comunicator channel;
    EXPECT_FALSE(channel.PutDati("abc", 3));
    EXPECT_TRUE(channel.Close());
}

}  // namespace
