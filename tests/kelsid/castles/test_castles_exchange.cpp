// Castles terminals against the PIN pad emulator over a pseudo-terminal and loopback TCP: the
// CB2 exchange (frames as sent, the answer as hexadecimal text, a wrong check byte, an answer
// cut short, silence, an answer too long for its buffer) and whole operations on the driver
// (approved, refused, not ready, totals), the serial line still the driver's after them, and
// an Ethernet terminal that was never reached.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/BoundedCopy.h"
#include "base/Hex.h"
#include "kelsid/castles/CastlesCb2.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/front/ResultStore.h"
#include "kelsid/front/TerminalHandOff.h"
#include "kelsid/setup/KelsidConstants.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/TerminalOperations.h"
#include "kelsid/worker/CastlesOperation.h"
#include "kelsid/worker/PinpadStorage.h"
#include "sim/pinpad_castles.h"
#include "sim/pinpad_emulator.h"
#include "support/elapsed.h"
#include "support/pinpad_driver_setup.h"

namespace {

namespace castles = pinpadsim::castles;
using pinpadsim::PinpadEmulator;
using pinpadsim::Step;
using pinpadsim::Unit;
using testsupport::LinkKind;

// How long expectScriptDone gives the emulator to finish its whole script, in milliseconds. At
// 8000 ms it outlasts the 4-second answer wait, so a case that waits out the driver still sees its
// script end.
constexpr int kWaitMs = 8000;
// The answer wait, in seconds. exchange passes it to the driver, and SetUp stores it in
// timeoutBytesAttesi for whole operations. The too-long test also uses it as the upper bound that
// proves the driver stopped early.
constexpr int kAnswerSeconds = 4;
// The wait of a case whose terminal stays silent or stops short of its frame head: the test
// waits it out, so it is kept short. A case whose terminal sends part of a frame keeps the
// answer wait: on a loaded machine its bytes may come after a short one has run out.
constexpr int kSilenceSeconds = 1;
// Requests are kept as hexadecimal text, the form exchange hands to the driver. The emulator
// expects their bytes, made by bytesOf, on the wire, so a change to one of these strings changes
// both sides of a script.
constexpr char kReadinessRequest[] = "010012DFFF6F083030303030303030";
constexpr char kPaymentRequest[] = "050019DFFF7A0107DFFF6901FF9F0206000000001250";
constexpr char kTotalsRequest[] = "050005DFFF7A0104";

// Goes through the emulator's own conversion, so the frames the test expects and the ones the
// emulator builds come from one routine.
std::string bytesOf(const char* hex) {
    return castles::bytesOf(hex);
}

// Turns raw answer bytes into the hexadecimal text the driver is expected to hand back. An answer
// the emulator sent can then be compared with the driver's text directly.
std::string hexOf(const std::string& bytes) {
    std::string text;
    Hex::encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text);
    return text;
}

// Each test runs once per link kind, over a pseudo-terminal and over loopback TCP, as listed at
// the instantiation below.
class CastlesExchange : public ::testing::TestWithParam<LinkKind> {
  protected:
    // Every test starts from a fresh home with the emulator attached in CB2 framing. The
    // driver-visible globals are reset to a transaction in progress, error "000", an empty receipt
    // and empty data, so no case inherits another's results.
    void SetUp() override {
        testsupport::resetHome();
        testsupport::attachPinpad(GetParam(), TerminalType::CASTLES_PROT, 0, pad, driver,
                                  pinpadsim::Framing::Cb2);
        storage.reset(new PinpadStorage());
        storage->clear();
        SSA_NOTIFICATIONS = 0;
        setSTATO(TRAN_IN_CORSO);
        setNumErr("000");
        setcScontr("", false);
        setcDatiAgg("", false);
        gAmountCastles = 1250;
        // The operation tests read the answer wait from this global rather than from a parameter.
        // RefusedSilentNotReadyAndTotals overrides it per case.
        timeoutBytesAttesi = kAnswerSeconds;
    }

    // One exchange of the request frame (hexadecimal text); the answer text and what the
    // error text gathered.
    int exchange(const char* frameHex, std::string& answer, std::string& errors,
                 std::size_t room = CastlesCb2::ANSWER_HEX_SIZE, int waitSeconds = kAnswerSeconds) {
        // The buffer is zero-filled and sized to room, so the answer string ends at the driver's
        // last written character. An exchange that writes nothing reads back as "".
        std::vector<char> text(room, '\0');
        int length = 0;
        char codes[16] = {0};
        // The frame length is the text's length, not its byte count. codes receives the
        // three-digit error text, which stays "" when nothing was recorded.
        const int result = driver->SendReceive_Castles(
            TerminalOp::PAGAMENTO, frameHex, static_cast<int>(std::strlen(frameHex)), text.data(),
            text.size(), &length, waitSeconds, driver->getSerialHandle(), codes, sizeof codes);
        answer = text.data();
        errors = codes;
        // length is checked only on success, where it must equal the text's length. On failure its
        // value is not relied on.
        if (result == 1) {
            EXPECT_EQ(static_cast<std::size_t>(length), answer.size());
        }
        return result;
    }

    EndRule::Outcome operation(int op) {
        return CastlesOperation::ManageCastlesTransaction(*driver, *storage, op);
    }

    // Keeps only the frame units of everything the emulator recorded. The list grows across one
    // test, so a loop that counts frames per case must subtract the count taken before.
    std::vector<Unit> frames() const {
        std::vector<Unit> out;
        for (const Unit& u : pad->units())
            if (u.kind == Unit::Kind::Frame) out.push_back(u);
        return out;
    }

    // Fails the test if the emulator did not play its whole script within kWaitMs or logged any
    // failure, such as a frame that differed from the one expected.
    void expectScriptDone() {
        ASSERT_TRUE(pad->waitDone(kWaitMs));
        EXPECT_EQ(pad->failures(), std::vector<std::string>{});
    }

    // Reads one of the driver's stored texts through its getter into a zeroed buffer of the
    // receipt's size.
    static std::string stored(char* (*get)(char*, int)) {
        char text[SCONTRINO_SIZE] = {0};
        get(text, sizeof text);
        return text;
    }

    // The capture is a member, so it covers lines written from SetUp onward and the tests can look
    // for a given level and text.
    testsupport::PinpadLogCapture log;
    std::unique_ptr<PinpadEmulator> pad;
    std::unique_ptr<Port232> driver;
    std::unique_ptr<PinpadStorage> storage;
};

INSTANTIATE_TEST_SUITE_P(Links, CastlesExchange, ::testing::Values(LinkKind::Pty, LinkKind::Tcp),
                         testsupport::linkName);

TEST_P(CastlesExchange, RequestGoesOutWithItsCheckByteAndTheAnswerComesBackAsText) {
    const std::string answer = castles::payment();
    pad->play({Step::expectFrame(bytesOf(kPaymentRequest)), Step::sendBytes(answer)});
    std::string text;
    std::string errors;
    EXPECT_EQ(exchange(kPaymentRequest, text, errors), 1);
    expectScriptDone();
    EXPECT_EQ(text, hexOf(answer));
    EXPECT_EQ(errors, "");
    ASSERT_EQ(frames().size(), 1u);
    // The single frame on the wire is the request's bytes followed by one check byte. That byte
    // belongs to kPaymentRequest and has to be recomputed if the request changes.
    EXPECT_EQ(frames()[0].bytes, bytesOf(kPaymentRequest) + "\x32");
    EXPECT_TRUE(log.lines().has('I', "LRC Matched"));
}

TEST_P(CastlesExchange, AnswersThatAreNotWholeOrWrong) {
    std::string wrongCheck = castles::readiness(true);
    // Raising the last byte by one leaves the answer whole but makes its check byte disagree.
    wrongCheck.back() = static_cast<char>(wrongCheck.back() + 1);
    // Worked example: the head announces 9 item bytes, but only 4 follow. The 13 bytes expected
    // are 3 head, 9 item and 1 check. The 7 that came give 14 characters of text, and the 6
    // missing ones give the 12 zeros of the expected answer.
    const std::string head("\x05\x00\x09", 3);  // 9 item bytes announced
    const struct {
        const char* name;
        std::string sent;
        int result;
        std::string answer;
        const char* errors;
        const char* line;
        // The wait handed to the driver for this case. Silent cases use the short one, since the
        // test must wait it out.
        int waitSeconds;
    } cases[] = {
        {"wrong check byte: still given", wrongCheck, 1, hexOf(wrongCheck), "011",
         "SendReceive_Castles: LRC didn't Match", kAnswerSeconds},
        {"cut short: the rest stays 0", head + "\xdf\xff\x79\x01", 1,
         "050009dfff7901" + std::string(12, '0'), "011", "SendReceive_Castles: LRC didn't Match",
         kAnswerSeconds},
        {"silent", "", 0, "", "009", "SendReceive_Castles: Error reading message", kSilenceSeconds},
        {"head cut short", std::string("\x05\x00", 2), 0, "", "009",
         "SendReceive_Castles: Error reading message", kSilenceSeconds},
    };
    // In this table a wrong check byte or a short body still gives result 1 and the text with
    // "011". No body at all gives 0, no text and "009".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so each case's log check sees only lines from its own exchange.
        log.lines().clear();
        pad->play({Step::expectFrame(bytesOf(kTotalsRequest)), Step::sendBytes(c.sent)});
        std::string text;
        std::string errors;
        EXPECT_EQ(
            exchange(kTotalsRequest, text, errors, CastlesCb2::ANSWER_HEX_SIZE, c.waitSeconds),
            c.result);
        expectScriptDone();
        EXPECT_EQ(text, c.answer);
        EXPECT_EQ(errors, c.errors);
        EXPECT_TRUE(log.lines().has('E', c.line)) << log.lines().dump();
    }
}

// Each head announces more item bytes than the given buffer can hold as text. The exchange must
// fail with "009" on the head alone instead of reading on.
TEST_P(CastlesExchange, AnAnswerTooLongForItsBufferFailsWithoutAwaitingTheRest) {
    const struct {
        const char* name;
        std::string head;
        std::size_t room;
    } cases[] = {
        {"longer than any operation's buffer", std::string("\x05\xff\xff", 3),
         CastlesCb2::ANSWER_HEX_SIZE},
        {"longer than the readiness buffer", std::string("\x01\x04\x00", 3),
         CastlesCb2::READINESS_HEX_SIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pad->play({Step::expectFrame(bytesOf(kReadinessRequest)), Step::sendBytes(c.head)});
        const auto start = std::chrono::steady_clock::now();
        std::string text;
        std::string errors;
        EXPECT_EQ(exchange(kReadinessRequest, text, errors, c.room), 0);
        // Finishing inside the answer wait proves the driver gave up once it had the head. It did
        // not wait for bytes that never come.
        EXPECT_LT(testsupport::secondsSince(start), kAnswerSeconds);
        expectScriptDone();
        EXPECT_EQ(errors, "009");
        EXPECT_EQ(text, "");
    }
    // The longest answer that fits is taken whole.
    const std::string items = castles::item("DFFF77", std::string(1010, 'R'));
    const std::string fits = castles::frame(castles::kReadinessType, items);
    // The frame's text, at two characters per byte, must stay strictly below the readiness buffer.
    // This keeps the case valid if the helper's framing changes its size.
    ASSERT_LT(2 * fits.size(), CastlesCb2::READINESS_HEX_SIZE);
    pad->play({Step::expectFrame(bytesOf(kReadinessRequest)), Step::sendBytes(fits)});
    std::string text;
    std::string errors;
    EXPECT_EQ(exchange(kReadinessRequest, text, errors, CastlesCb2::READINESS_HEX_SIZE), 1);
    expectScriptDone();
    EXPECT_EQ(text, hexOf(fits));
}

TEST_P(CastlesExchange, ApprovedPaymentStoresReceiptAndCardAndKeepsTheLine) {
    castles::Payment pagobancomat;
    // A lowercase application id, where the parse tests use uppercase, still leads to
    // CIRCUIT_PAGOBANCOMAT data below.
    pagobancomat.applicationId = "a0000001410001";
    pagobancomat.cardNumber = "12345123456789";
    pagobancomat.receipt = {"PAGAMENTO", "\x80  12,50"};
    const struct {
        const char* name;
        castles::Payment answer;
        const char* data;
        const char* receipt;
    } cases[] = {
        {"other card", castles::Payment(), "1|4000123412341234", "PAGAMENTO\nEUR 12,50\n"},
        {"PagoBancomat", pagobancomat, "0|12345/12345678", "PAGAMENTO\nEUR12,50\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pad->play({Step::expectFrame(bytesOf(kReadinessRequest)),
                   Step::sendBytes(castles::readiness(true)),
                   Step::expectFrame(bytesOf(kPaymentRequest)),
                   Step::sendBytes(castles::payment(c.answer))});
        const EndRule::Outcome outcome = operation(TerminalOp::PAGAMENTO);
        expectScriptDone();
        EXPECT_TRUE(outcome.set);
        EXPECT_EQ(outcome.state, ATT_CONF);
        EXPECT_STREQ(outcome.code, "000");
        EXPECT_EQ(stored(getcDatiAgg), c.data);
        EXPECT_EQ(stored(getcScontr), c.receipt);
        // Only a pseudo-terminal has a descriptor to test. F_GETFD returns -1 on a closed
        // descriptor, so this shows the operation left the serial line open.
        if (GetParam() == LinkKind::Pty) {
            EXPECT_NE(fcntl(driver->getSerialHandle(), F_GETFD), -1);
        }
    }
}

// Each case starts with the receipt set to "kept". Failing operations must leave it as it was,
// while totals replace it with the receipt the terminal sent.
TEST_P(CastlesExchange, RefusedSilentNotReadyAndTotals) {
    castles::Payment refused;
    refused.functionResult = "05";
    castles::Totals zeroFirst;
    zeroFirst.totals = "000000000000";
    zeroFirst.otherTotals = "000000012345";
    const struct {
        const char* name;
        int op;
        std::vector<Step> script;
        int state;
        const char* code;
        std::size_t frames;
        const char* receipt;
        // The default member initializer lets the cases name a wait only when it differs from the
        // answer wait.
        int waitSeconds = kAnswerSeconds;  // the operation's answer wait
    } cases[] = {
        {"refused",
         TerminalOp::PAGAMENTO,
         {Step::expectFrame(bytesOf(kReadinessRequest)), Step::sendBytes(castles::readiness(true)),
          Step::expectFrame(bytesOf(kPaymentRequest)), Step::sendBytes(castles::payment(refused))},
         TRN_KO,
         "011",
         2,
         "kept"},
        {"silent after the request",
         TerminalOp::PAGAMENTO,
         {Step::expectFrame(bytesOf(kReadinessRequest)), Step::sendBytes(castles::readiness(true)),
          Step::expectFrame(bytesOf(kPaymentRequest))},
         TRN_KO,
         "009",
         2,
         "kept",
         kSilenceSeconds},
        {"not ready: no operation frame",
         TerminalOp::PAGAMENTO,
         {Step::expectFrame(bytesOf(kReadinessRequest)),
          Step::sendBytes(castles::readiness(false))},
         TRN_KO,
         "009",
         1,
         "kept"},
        {"totals",
         TerminalOp::TOTALI,
         {Step::expectFrame(bytesOf(kReadinessRequest)), Step::sendBytes(castles::readiness(true)),
          Step::expectFrame(bytesOf(kTotalsRequest)), Step::sendBytes(castles::totals(zeroFirst))},
         OP_OK,
         "000",
         2,
         "TOTALI\nTML 12345678\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the receipt here, rather than once, lets each case prove on its own whether it
        // wrote one.
        setcScontr("kept", false);
        // Frames accumulate across the loop, so only the difference from this count belongs to the
        // case.
        const std::size_t before = frames().size();
        pad->play(c.script);
        timeoutBytesAttesi = c.waitSeconds;
        const EndRule::Outcome outcome = operation(c.op);
        expectScriptDone();
        EXPECT_EQ(outcome.state, c.state);
        EXPECT_STREQ(outcome.code, c.code);
        EXPECT_EQ(frames().size() - before, c.frames);
        EXPECT_EQ(stored(getcScontr), c.receipt);
    }
}

}  // namespace

namespace {

TEST(CastlesWithoutLink, AnEthernetTerminalThatWasNeverReachedFailsWith009) {
    testsupport::resetHome();
    testsupport::useTerminalType(TerminalType::CASTLES_PROT);
    testsupport::PinpadLink link;
    // The link is set to Ethernet and applied before the driver exists. The driver then looks for
    // a network terminal.
    link.link = KelsidIni::SCAMBIO_ETHERNET;
    link.apply();
    testsupport::PinpadLogCapture log;
    // A default-built driver was never connected, so the first send fails. The operation reports
    // TRN_KO with "009" and logs the send error.
    Port232 driver;  // no connection was ever made
    PinpadStorage storage;
    storage.clear();
    const EndRule::Outcome outcome =
        CastlesOperation::ManageCastlesTransaction(driver, storage, TerminalOp::PAGAMENTO);
    EXPECT_EQ(outcome.state, TRN_KO);
    EXPECT_STREQ(outcome.code, "009");
    EXPECT_TRUE(log.lines().has('E', "SendReceive_Castles: Error sending message"));
}

}  // namespace
