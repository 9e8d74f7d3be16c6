// kelsid's terminal driver receiving the BMP records of a VERIFONE_VX terminal from the PIN pad
// emulator, over loopback TCP and over a pseudo-terminal: a record announced by a payment answer
// or opening the terminal's transmission is stored in T_Pending_BMP and then acknowledged,
// wrong check digits or a database that refuses the record get NAK; answers that announce
// nothing cause no wait; records cut by the time-out or by the room of the buffer never
// overrun it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "db/PendingTables.h"
#include "kelsid/bmp/BmpRecord.h"
#include "kelsid/driver/Port232.h"
#include "kelsid/setup/TerminalOperations.h"
#include "sim/pinpad_emulator.h"
#include "support/elapsed.h"
#include "support/pending_bmp_rows.h"
#include "support/pinpad_driver_setup.h"

namespace {

using pinpadsim::Pieces;
using pinpadsim::PinpadEmulator;
using pinpadsim::Step;
using pinpadsim::Unit;
using testsupport::LinkKind;
using testsupport::linkName;
namespace ingenico = pinpadsim::ingenico;
namespace verifone = pinpadsim::verifone;

constexpr int kWaitMs = 5000;
constexpr int kQuietMs = 300;
constexpr double kNoWaitSeconds = 1.0;
// The driver counts its waits in whole seconds of the clock: a wait of one may end a moment
// after it began, before the bytes already on the link are read; one of two lasts a second.
constexpr int kShortWaitSeconds = 2;
constexpr std::size_t kAnswerRoom = 25000;

// A payment answer framed as the parser left it, with the BMP flag and the code given.
std::string paymentAnswer(char bmpFlag, char code = 'P') {
    ingenico::Payment payment;
    payment.bmpFlag = bmpFlag;
    std::string framed = pinpadsim::frame(ingenico::payment(payment));
    framed[10] = code;
    return framed;
}

std::string recordWith(const std::vector<std::string>& fields, bool wrongCheck = false) {
    verifone::Record record;
    record.fields = fields;
    record.wrongCheck = wrongCheck;
    return verifone::bmpRecord(record);
}

class Port232Bmp : public testsupport::DriverOnEmulator {
  protected:
    void SetUp() override { testsupport::resetHome(); }

    void attach(LinkKind kind) { DriverOnEmulator::attach(kind, TerminalType::VERIFONE_VX); }
    // Everything the driver sent, after a quiet moment.
    std::vector<Unit> unitsAfterQuiet() {
        pad->waitReceived(1000000, kQuietMs);
        return pad->units();
    }
};

class Port232BmpLinks : public Port232Bmp, public ::testing::WithParamInterface<LinkKind> {};

INSTANTIATE_TEST_SUITE_P(Links, Port232BmpLinks, ::testing::Values(LinkKind::Tcp, LinkKind::Pty),
                         linkName);

TEST_P(Port232BmpLinks, AnAnnouncedRecordIsStoredAndAckedOrRefusedWithNak) {
    const std::string quoted = recordWith({"12345678", "O'Brien", "it''s", "'); --"});
    const std::string longRecord = recordWith({"12345678", std::string(900, 'x')});
    const struct {
        const char* name;
        std::string record;
        Pieces pieces;
        bool ack;
    } cases[] = {
        {"right check digits", verifone::bmpRecord(), Pieces::whole(), true},
        {"single quotes", quoted, Pieces::of({7, 20}, 30), true},
        {"a long record in pieces", longRecord, Pieces::of({5, 300, 300}, 20), true},
        {"wrong check digits", recordWith({"12345678", "FIRMA"}, true), Pieces::whole(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::resetHome();
        attach(GetParam());
        pad->play(
            {Step::sendBytes(c.record, c.pieces), c.ack ? Step::expectAck() : Step::expectNak()});
        EXPECT_EQ(
            driver->ReceiveBMP_Message_From_POS(paymentAnswer('1').c_str(), TerminalOp::PAGAMENTO),
            1);
        expectScriptDone();
        const std::vector<testsupport::BmpRow> rows = testsupport::bmpRows();
        if (c.ack) {
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].text, c.record);
            EXPECT_EQ(rows[0].length, static_cast<long>(c.record.size()));
        } else {
            EXPECT_TRUE(rows.empty());
            EXPECT_TRUE(log.lines().has('W', "MAC check failed (RCV = "));
        }
        EXPECT_EQ(unitsAfterQuiet().size(), 1u);  // one ACK or NAK, nothing else
    }
}

TEST_P(Port232BmpLinks, ARecordOpeningThePaymentAnswerIsHandedOnStoredAndAcked) {
    attach(GetParam());
    const std::string record = verifone::bmpRecord();
    pad->play({Step::sendBytes(record, Pieces::byteByByte(1)), Step::expectAck()});
    std::vector<char> buffer(kAnswerRoom, '\0');
    int received = 0;
    EXPECT_EQ(driver->AttendiDati(TerminalOp::PAGAMENTO, 52, kWaitMs / 1000, buffer.data(),
                                  buffer.size(), &received),
              Port232::STATUS_SIGNATURE);
    expectScriptDone();
    // The three bytes of "SIG" belong to the stored record.
    EXPECT_EQ(testsupport::bmpTexts(), std::vector<std::string>{record});
    EXPECT_TRUE(log.lines().has('I', "Bytes increased " + std::to_string(record.size() - 3)));
}

TEST_F(Port232Bmp, ARecordTheDatabaseRefusesGetsNakSoThatTheTerminalKeepsIt) {
    attach(LinkKind::Tcp);
    ASSERT_EQ(::mkdir(PendingTables::dbPath().c_str(), 0755), 0);  // no database can live there
    pad->play({Step::sendBytes(verifone::bmpRecord()), Step::expectNak()});
    driver->ReceiveBMP_Message_From_POS(paymentAnswer('1').c_str(), TerminalOp::PAGAMENTO);
    expectScriptDone();
    EXPECT_TRUE(
        log.lines().has('E', "Unable to save message to DB (T_Pending_BMP) - Error Code: "));
    EXPECT_EQ(pad->units().size(), 1u);
}

TEST_F(Port232Bmp, AnAnswerThatAnnouncesNoRecordCausesNoWait) {
    const struct {
        const char* name;
        std::string answer;
    } cases[] = {
        {"flag 0", paymentAnswer('0')},
        {"flag 2", paymentAnswer('2')},
        {"flag 1 on a reversal code", paymentAnswer('1', 'S')},
        {"amount request", pinpadsim::frame(ingenico::amountRequest())},
        {"empty", ""},
    };
    attach(LinkKind::Tcp);
    // A record is there to be read: none of these answers takes it.
    pad->play(Step::sendBytes(verifone::bmpRecord()));
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(driver->ReceiveBMP_Message_From_POS(c.answer.c_str(), TerminalOp::PAGAMENTO), 1)
            << c.name;
        EXPECT_LT(testsupport::secondsSince(start), kNoWaitSeconds) << c.name;
    }
    EXPECT_TRUE(unitsAfterQuiet().empty());
    EXPECT_TRUE(testsupport::bmpRows().empty());
    EXPECT_TRUE(log.lines().has('I', "Value of BMP flag is: 0"));
    EXPECT_TRUE(log.lines().has('I', "Command type is: S"));
}

TEST_P(Port232BmpLinks, AWaitKeepsWhatCameWithinItsRoomAndTime) {
    attach(GetParam());
    const std::string head = "SIG;" + std::string(verifone::kRecordIdentifier);
    const struct {
        const char* name;
        std::string bytes;  // what the terminal sends
        std::size_t room;   // bytes of the output buffer
        std::size_t kept;   // bytes the wait returns
        bool timesOut;
    } cases[] = {
        {"total below what is in: kept to the time-out", head + ";025;" + std::string(40, 'a'), 200,
         65, true},
        {"total beyond the room: cut", head + ";999;" + std::string(200, 'b'), 64, 63, false},
        {"nothing", "", 200, 0, true},
    };
    constexpr char kCanary = '#';
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines().clear();
        // The terminal's bytes are all on the link before the wait starts: what the wait keeps
        // depends on the room and the total, never on how fast the emulator ran.
        if (!c.bytes.empty()) {
            pad->play(Step::sendBytes(c.bytes));
            ASSERT_TRUE(pad->waitDone(kWaitMs));
        }
        std::vector<char> out(c.room + 16, kCanary);
        const auto start = std::chrono::steady_clock::now();
        const int kept = driver->AttendiDati_BMP_GLOBAL(BmpRecord::FIRST_BYTES, kShortWaitSeconds,
                                                        out.data(), c.room, 0);
        EXPECT_EQ(kept, static_cast<int>(c.kept));
        EXPECT_EQ(std::string(out.data(), c.kept), c.bytes.substr(0, c.kept));
        EXPECT_EQ(out[c.kept], '\0');
        EXPECT_EQ(std::string(out.data() + c.room, 16), std::string(16, kCanary));
        EXPECT_EQ(log.lines().has('I', "Terminato Attesa dati per timeout"), c.timesOut);
        if (!c.timesOut) {
            EXPECT_LT(testsupport::secondsSince(start), kNoWaitSeconds);
            EXPECT_TRUE(log.lines().has('W', "Record BMP oltre la capienza del buffer"));
        }
        expectScriptDone();
        // What the cut record left on the link is not the next case's.
        attach(GetParam());
    }
}

// A total of four digits always fits the buffer; a record whose total says less than what keeps
// coming fills it to its last byte and is cut there.
TEST_F(Port232Bmp, ARecordLongerThanItsBufferIsCutAndRefused) {
    attach(LinkKind::Tcp);
    const std::string endless = "SIG;" + std::string(verifone::kRecordIdentifier) + ";025;" +
                                std::string(BmpRecord::RECORD_SIZE, 'z');
    pad->play({Step::sendBytes(endless), Step::expectNak(3 * kWaitMs)});
    driver->ReceiveBMP_Message_From_POS(paymentAnswer('1').c_str(), TerminalOp::PAGAMENTO);
    expectScriptDone();
    EXPECT_TRUE(testsupport::bmpRows().empty());
    EXPECT_TRUE(log.lines().has('W', "Record BMP oltre la capienza del buffer: tagliato a " +
                                         std::to_string(BmpRecord::RECORD_SIZE - 1) + " bytes"));
}

}  // namespace
