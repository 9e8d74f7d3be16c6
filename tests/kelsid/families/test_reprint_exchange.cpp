// kelsid's reprint exchange against the PIN pad emulator over loopback TCP and a pseudo-terminal:
// the request acknowledged at once or at the third attempt, the reprinted receipt acknowledged
// and stored, and the exchanges that fail: no acknowledgement, no answer, a bad frame answered
// with NAK, an answer of another code acknowledged and then refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kelsid/front/RequestFrames.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/TerminalOperations.h"
#include "sim/pinpad_emulator.h"
#include "support/pinpad_driver_setup.h"
#include "support/test_home.h"

namespace {

using pinpadsim::Family;
using pinpadsim::PinpadEmulator;
using pinpadsim::Step;
using testsupport::LinkKind;
namespace ingenico = pinpadsim::ingenico;

// How long expectScriptDone waits for the emulator to finish its whole script; it is four times
// kAnswerSeconds, so a driver that gives up after its answer timeout still ends well inside this
// wait.
constexpr int kWaitMs = 8000;
// Stored into Tmo_Pagamento in SetUp before any exchange. The "no answer" case, where the pad
// acknowledges and then stays silent, has to end within this time for its script to complete.
constexpr int kAnswerSeconds = 2;
// Room for the reprint request frame. ingenicoRequest writes nothing and returns 0 when the frame
// does not fit the buffer it is given.
constexpr std::size_t kRequestRoom = 64;

// Reads the receipt the result store keeps, into a buffer of SCONTRINO_SIZE, and builds a string
// from what getcScontr returns.
std::string storedReceipt() {
    char text[SCONTRINO_SIZE];
    return getcScontr(text, sizeof text);
}

// Parameterised by link kind, so every test runs once over loopback TCP and once over the
// pseudo-terminal.
class ReprintExchange : public ::testing::TestWithParam<LinkKind> {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        // Creates the emulator and the driver together for the link under test; both are owned by
        // the fixture until TearDown.
        testsupport::attachPinpad(GetParam(), TerminalType::VERIFONE_VX, 0, pad, driver);
        // Both text buffers, the answer timeout and the stored receipt are reset, so each test
        // sees only what its own exchange writes.
        copyText(grassetto, sizeof grassetto, "");
        copyText(normale, sizeof normale, "");
        Tmo_Pagamento = kAnswerSeconds;
        setcScontr("", false);
        unsigned char frame[kRequestRoom];
        const std::size_t len = RequestFrames::ingenicoRequest(
            TerminalOp::REPRINT_RECEIPT, "12345678", 0, {}, frame, sizeof frame);
        // The frame is STX, body, ETX, check byte. The body is therefore the frame without its
        // first byte and its last two: a 24-byte frame gives a 21-character body, which is
        // compared with what the emulator received.
        request.assign(reinterpret_cast<const char*>(frame), len);
        requestBody = request.substr(1, request.size() - 3);
    }
    void TearDown() override {
        // The driver is released before the emulator whose end of the link it uses.
        driver.reset();
        pad.reset();
    }

    int reprint() {
        // Hands the prebuilt frame to the driver as the cash register's message. The tests expect
        // 1 when the reprint was stored and 0 for each failed exchange.
        return driver->ReceiveReceipt_Message_From_POS(
            request.c_str(), static_cast<int>(request.size()), TerminalOp::REPRINT_RECEIPT);
    }
    void expectScriptDone() {
        // ASSERT here leaves only this helper, not the calling test. The failures are the
        // mismatches the emulator itself recorded while playing its script.
        ASSERT_TRUE(pad->waitDone(kWaitMs));
        EXPECT_EQ(pad->failures(), std::vector<std::string>{});
    }

    testsupport::PinpadLogCapture log;
    std::unique_ptr<PinpadEmulator> pad;
    std::unique_ptr<Port232> driver;
    std::string request;
    std::string requestBody;
};

INSTANTIATE_TEST_SUITE_P(Links, ReprintExchange, ::testing::Values(LinkKind::Tcp, LinkKind::Pty),
                         testsupport::linkName);

TEST_P(ReprintExchange, ReprintedReceiptIsAcknowledgedAndStored) {
    const std::string receipt = pinpadsim::receiptOf(Family::Ingenico, {"COPIA", "PAGAMENTO"});
    struct Case {
        const char* name;
        std::vector<Step> acks;
    } cases[] = {
        {"acknowledged at once", {Step::expectFrame(), Step::sendAck()}},
        {"acknowledged at the third attempt",
         {Step::expectFrame(), Step::sendNak(), Step::expectFrame(), Step::sendNak(),
          Step::expectFrame(), Step::sendAck()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty stored receipt, so the second case cannot pass on what
        // the first one stored.
        setcScontr("", false);
        // Two scripts are queued: first the acknowledgement of the request, possibly after NAKs,
        // then the reprinted receipt sent in pieces, which the driver must acknowledge.
        pad->play(c.acks);
        pad->play({Step::sendFrame(ingenico::reprint(receipt), pinpadsim::Pieces::of({9, 9}, 5)),
                   Step::expectAck()});
        EXPECT_EQ(reprint(), 1);
        expectScriptDone();
        // Each receipt line comes back ended by a newline.
        EXPECT_EQ(storedReceipt(), "COPIA\nPAGAMENTO\n");
        EXPECT_EQ(numBytesAttesi, 0);
        // In the third-attempt case the emulator received the request three times; the first unit
        // must still carry exactly the built body.
        EXPECT_EQ(pad->units().front().body, requestBody);
    }
    // Checked once after both cases, since the log is not cleared in this test.
    EXPECT_TRUE(log.lines().has('I',
                                "[fz_pinpadthread] [ReceiveReceipt_Message_From_POS] Calling "
                                "inviaRiceviRS232_Gemalto_Telium"));
}

TEST_P(ReprintExchange, FailedExchanges) {
    std::string otherCode = ingenico::reprint("AB");
    // The copy differs from a reprint answer only at index 9.
    otherCode[9] = 'X';  // the message code
    struct Case {
        const char* name;
        std::vector<Step> steps;
        char level;
        const char* line;
    } cases[] = {
        {"no acknowledgement",
         {Step::expectFrame(), Step::sendBytes("abc"), Step::expectFrame(), Step::sendBytes("abc"),
          Step::expectFrame(), Step::sendBytes("abc")},
         'W',
         "Non è stato possibile inviare su RS232/ETH il messaggio: "},
        {"no answer", {Step::expectFrame(), Step::sendAck()}, 0, ""},
        {"bad frame",
         {Step::expectFrame(), Step::sendAck(), Step::sendBytes("XXXXXXXXXXXXXXX"),
          Step::expectNak()},
         'I',
         "Inviato NACK al POS"},
        {"another code",
         {Step::expectFrame(), Step::sendAck(), Step::sendFrame(otherCode), Step::expectAck()},
         'I',
         "RISTAMPA_SCONTRINO senza codice R"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so the expected line must come from this case's exchange and not from
        // an earlier one.
        log.lines().clear();
        // A receipt stored beforehand, so that each failing exchange can be shown to leave it as
        // it was.
        setcScontr("PRIMA", false);
        pad->play(c.steps);
        EXPECT_EQ(reprint(), 0);
        expectScriptDone();
        EXPECT_EQ(storedReceipt(), "PRIMA");
        EXPECT_TRUE(log.lines().has(c.level, c.line)) << log.lines().dump();
    }
}

}  // namespace
