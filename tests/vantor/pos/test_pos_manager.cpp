// vantor's PIN pad transaction driver in process against the PIN pad emulator (loopback TCP,
// once a pseudo-terminal) and the SSA host simulator: approved and refused card payments, the
// NAKed payment start, a silent terminal, no terminal at all, the SSA host down (stored in the
// table or the day file), an approved answer whose LRC is 0x00, PagoPA payments, and the runs
// that end early.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/CppSQLite3DB.h"
#include "db/PendingRows.h"
#include "db/PendingTables.h"
#include "sim/pinpad_emulator.h"
#include "sim/ssa_host_sim.h"
#include "support/test_home.h"
#include "vantor/pos/PosManager.h"
#include "vantor/pos/pos_fixture.h"
#include "vantor/setup/VantorState.h"

namespace {

using pinpadsim::PinpadEmulator;
using pinpadsim::Step;
namespace ingenico = pinpadsim::ingenico;
namespace Tipo = Pos::TipoOperazione;

// The amount every run passes to manageOperation; it shows up as 00001250 in the amount answer the
// emulator expects and as 000000001250 in final responses.
constexpr long AMOUNT = 1250;
// The unframed body the emulator expects first in every card payment script; the message tests
// build the same body for terminal id 99999999.
constexpr char PAYMENT_START[] = "999999990P000002000";
// Upper bound in milliseconds for the emulator's script and the SSA simulator's served count; it
// is longer than the 8000 ms the silent-terminal script waits for the resent start.
constexpr int SCRIPT_MS = 15000;
constexpr int CLOSED_PORT = 1;

// Copies the global error code into a zeroed buffer so it comes back as text; with no code set the
// result is the empty string that SetUp and the PagoPA cases compare against.
std::string numErr() {
    char code[NUMERR_SIZE] = {0};
    getNumErr(code);
    return code;
}

// The amount answer vantor owes the emulator's amount request.
std::string amountAnswerBody() {
    // Same shape as the flags-off amount answer in the message tests
    // (123456780I00001250000000000100 plus 24 zeros), with the emulator's terminal id in front
    // instead.
    return std::string(pinpadsim::kTerminalId) + "0I00001250000000000100" + std::string(24, '0');
}

// The terminal's side of a card payment up to its result; closing: what the result gets.
std::vector<Step> paymentScript(const std::string& result, const Step& closing) {
    // Order: the driver sends the start, the terminal ACKs and asks for the amount, the driver
    // ACKs and answers, the terminal ACKs and sends result as raw bytes, so a caller can pass a
    // frame with a chosen or broken LRC; closing then checks ACK or NAK.
    return {Step::expectFrame(PAYMENT_START),
            Step::sendAck(),
            Step::sendFrame(ingenico::amountRequest()),
            Step::expectAck(),
            Step::expectFrame(amountAnswerBody()),
            Step::sendAck(),
            Step::sendBytes(result),
            closing};
}

// An approved payment answer with a receipt, its last receipt byte chosen so that the frame's
// LRC is 0x00, and a 0x00 line end inside the receipt.
std::string approvedWithZeroLrc() {
    ingenico::Payment p;
    // The 0x00 and the '}' both end receipt lines; the final 'c' is a placeholder replaced below.
    p.receipt = std::string("DATA 05/03/26 ORA 14:07") + '\0' + "AUT. 123456}" + "Xc";
    std::string framed = pinpadsim::frame(ingenico::payment(p));
    unsigned char fold = 0;
    // XOR of every framed byte before the placeholder, STX included; the placeholder sits at
    // size-3, ahead of ETX and LRC.
    for (std::size_t i = 0; i + 3 < framed.size(); ++i)
        fold ^= static_cast<unsigned char>(framed[i]);
    // Receipt's last byte c: 0x7F ^ (bytes before it) ^ c ^ ETX == 0.
    const char c = static_cast<char>(0x7F ^ fold ^ 0x03);
    framed[framed.size() - 3] = c;
    // The LRC is recomputed with the emulator's own lrc rather than written as 0x00, so the ASSERT
    // on the last byte in the test checks the arithmetic above.
    framed.back() = static_cast<char>(pinpadsim::lrc(framed.data(), framed.size() - 1));
    return framed;
}

// The count PendingRows::read returns for the TRANSACTIONS table, read with a limit of 1000 and a
// callback that returns true for every row.
int pendingRows() {
    return static_cast<int>(
        PendingRows::read(PendingRows::TRANSACTIONS, 1000, [](PendingRows::Row&) { return true; }));
}

// True when any entry in the test home has "_TX_file.log" in its name; it reads the directory to
// its end, and a home that cannot be opened gives false.
bool dayFileExists() {
    DIR* dir = opendir(testsupport::home().c_str());
    bool found = false;
    while (dir != nullptr) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr) break;
        if (std::string(entry->d_name).find("_TX_file.log") != std::string::npos) found = true;
    }
    if (dir != nullptr) closedir(dir);
    return found;
}

// Each test starts from a fresh home, a recording host logger, STATO 0 and an empty error code;
// the SSA simulator lives as long as the fixture, while pad is made by onTcp or by the test
// itself.
class PosManagerRun : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        log = postest::recordHostLog();
        // STATO and the error code are globals, so they are reset here to let each test see only
        // what its own run wrote.
        setSTATO(0);
        setNumErr("");
    }

    // An emulator on loopback TCP and the INI pointing at it and at the SSA simulator.
    void onTcp(postest::Keys keys = {}) {
        // A new emulator on every call, so a loop that calls onTcp per case drops the previous one
        // and gets a fresh port and script.
        pad = std::make_unique<PinpadEmulator>(pinpadsim::listenTcp());
        keys.emplace("PORT_POS", std::to_string(pad->port()));
        keys.emplace("PORTASSASERVER", std::to_string(ssa.port()));
        postest::usePaymentIni(keys);
    }

    // Runs the driver of kind with a new channel; the final response, as the caller sees it.
    std::string run(Tipo::Tipo kind, const std::string& data = "", bool* result = nullptr) {
        // The response starts as "untouched" so a test can tell whether manageOperation wrote to
        // it at all; OtherKindsRunNothing depends on this.
        Pos::Manager manager(kind, new Pos::Comunicator());
        std::string response = "untouched";
        const bool ran = manager.manageOperation(AMOUNT, 1, data, response);
        if (result != nullptr) *result = ran;
        return response;
    }

    void expectScriptDone() {
        // ASSERT ends the test if the script has not finished in time; an empty failures list
        // means every step matched what the driver sent.
        ASSERT_TRUE(pad->waitDone(SCRIPT_MS));
        EXPECT_EQ(pad->failures(), std::vector<std::string>{});
    }

    // Started with the fixture, so its port is known before the INI is written.
    sim::SsaHostSim ssa;
    std::shared_ptr<testsupport::RecordingLogger> log;
    std::unique_ptr<PinpadEmulator> pad;
};

// STATO 105 marks the approved card payment; the notification's date 20260305 and time 140700 come
// from "DATA 05/03/26 ORA 14:07" in the receipt.
TEST_F(PosManagerRun, ApprovedPaymentAwaitsConfirmationAndNotifiesOnce) {
    onTcp();
    ingenico::Payment p;
    p.receipt = pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"DATA 05/03/26 ORA 14:07"});
    pad->play(paymentScript(pinpadsim::frame(ingenico::payment(p)), Step::expectAck()));
    const std::string response = run(Tipo::PAGAMENTO);
    expectScriptDone();
    EXPECT_EQ(getSTATO(), 105);
    EXPECT_EQ(response, "12345678;000000001250;OK;;;DATA 05/03/26 ORA 14:07\n");
    ASSERT_TRUE(ssa.waitServed(1, SCRIPT_MS));
    const auto notes = ssa.received();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].type, "PEL-!-ZQLV.LIBR2");
    EXPECT_NE(notes[0].clear.find(";12345678;PGC;000001;20260305;140700;01;;EUR;00001250;"),
              std::string::npos)
        << notes[0].clear;
}

TEST_F(PosManagerRun, RefusedPaymentEndsKoWithoutNotification) {
    struct Case {
        const char* stampa;
        Step closing;
    };
    // STAMPA_TR_KO_CASSA 0 makes the driver NAK the refused result and 1 makes it ACK it; both
    // still end with STATO 104 and code 100.
    for (const Case& c : {Case{"0", Step::expectNak()}, Case{"1", Step::expectAck()}}) {
        SCOPED_TRACE(c.stampa);
        onTcp({{"STAMPA_TR_KO_CASSA", c.stampa}});
        ingenico::Payment refused;
        refused.outcome = "05";
        pad->play(paymentScript(pinpadsim::frame(ingenico::payment(refused)), c.closing));
        const std::string response = run(Tipo::PAGAMENTO);
        expectScriptDone();
        EXPECT_EQ(getSTATO(), 104);
        EXPECT_EQ(numErr(), "100");
        EXPECT_EQ(response, "12345678;000000001250;KO;;;PAGAMENTO NON ESEGUITO;");
    }
    // Checked after both cases: a refused payment never opens a connection to the SSA host.
    EXPECT_EQ(ssa.connections(), 0);
}

TEST_F(PosManagerRun, NakedPaymentStartIsSentAgainThenTheAmountRequestIsAwaited) {
    onTcp();
    // After the NAK the same start is sent again, and the terminal goes straight to the amount
    // request without ACKing the second one.
    pad->play({Step::expectFrame(PAYMENT_START), Step::sendNak(), Step::expectFrame(PAYMENT_START),
               Step::sendFrame(ingenico::amountRequest()), Step::expectAck(),
               Step::expectFrame(amountAnswerBody()), Step::sendAck(),
               Step::sendFrame(ingenico::payment()), Step::expectAck()});
    run(Tipo::PAGAMENTO);
    expectScriptDone();
    EXPECT_EQ(getSTATO(), 105);
}

TEST_F(PosManagerRun, SilentTerminalGetsTheStartAgainAfterThreeSecondsThenTimesOut) {
    onTcp();
    // The second expectFrame waits up to 8000 ms, long enough to cover the driver's resend delay.
    pad->play({Step::expectFrame(PAYMENT_START), Step::expectFrame(PAYMENT_START, 8000)});
    run(Tipo::PAGAMENTO);
    expectScriptDone();
    EXPECT_EQ(getSTATO(), 104);
    EXPECT_EQ(numErr(), "009");
    // Exactly two units means the driver sent the start twice and then gave up; the gap between
    // them must fall between 2.5 and 5 seconds.
    const auto units = pad->units();
    ASSERT_EQ(units.size(), 2u);
    const auto gap = std::chrono::duration<double>(units[1].at - units[0].at).count();
    EXPECT_GE(gap, 2.5);
    EXPECT_LT(gap, 5.0);
}

TEST_F(PosManagerRun, NothingListeningEndsAtOnceWithAClearError) {
    // No emulator is made here; PORT_POS points at the closed port.
    postest::usePaymentIni({{"PORT_POS", std::to_string(CLOSED_PORT)},
                            {"PORTASSASERVER", std::to_string(ssa.port())}});
    for (Tipo::Tipo kind : {Tipo::PAGAMENTO, Tipo::PAGAMENTO_POSPA}) {
        run(kind);
        // A failed open ends a card payment with 104 and a PagoPA payment with 110, both with code
        // 009.
        EXPECT_EQ(getSTATO(), kind == Tipo::PAGAMENTO ? 104 : 110);
        EXPECT_EQ(numErr(), "009");
    }
    EXPECT_TRUE(log->has('E', "*** ATTENZIONE *** Errore Apertura PORT con POS 127.0.0.1:1"));
}

TEST_F(PosManagerRun, SsaHostDownKeepsTheNotificationInTheTableOrTheDayFile) {
    for (bool table : {true, false}) {
        SCOPED_TRACE(table ? "table" : "day file");
        // Each case starts from an empty home so neither the table nor a day file is left over
        // from the case before.
        testsupport::resetHome();
        if (table) {
            ASSERT_TRUE(PendingTables::create(nullptr));
        }
        // The simulator refuses connections, yet the payment still ends approved with 105; only
        // where the notification is kept changes.
        ssa.refuse();
        onTcp();
        pad->play(paymentScript(pinpadsim::frame(ingenico::payment()), Step::expectAck()));
        run(Tipo::PAGAMENTO);
        expectScriptDone();
        EXPECT_EQ(getSTATO(), 105);
        if (table) {
            EXPECT_EQ(pendingRows(), 1);
        } else {
            EXPECT_TRUE(dayFileExists());
        }
    }
}

// The answer's LRC byte is 0x00 and its receipt holds a 0x00 line end; neither may cut the frame
// short.
TEST_F(PosManagerRun, ApprovedAnswerWithLrcZeroAndZeroLineEndsIsApproved) {
    onTcp();
    const std::string answer = approvedWithZeroLrc();
    ASSERT_EQ(answer.back(), '\0');
    pad->play(paymentScript(answer, Step::expectAck()));
    const std::string response = run(Tipo::PAGAMENTO);
    expectScriptDone();
    EXPECT_EQ(getSTATO(), 105);
    EXPECT_NE(response.find("ORA 14:07\nAUT. 123456\n"), std::string::npos) << response;
    ASSERT_TRUE(ssa.waitServed(1, SCRIPT_MS));
    // Date, time and the authorisation code 123456 are taken from the receipt text into the
    // notification.
    EXPECT_NE(ssa.received()[0].clear.find(";20260305;140700;"), std::string::npos);
    EXPECT_NE(ssa.received()[0].clear.find(";123456;"), std::string::npos);
}

TEST_F(PosManagerRun, PagoPaPaymentTable) {
    struct Case {
        const char* name;
        std::string outcome;
        int state;
        const char* code;  // "" : unchanged
    };
    // OK gives 109 and leaves the error code as it was, KO gives 110 with 100, and any other
    // outcome gives 110 with 009.
    const std::vector<Case> cases = {
        {"approved", "OK", 109, ""},
        {"refused", "KO", 110, "100"},
        {"other outcome", "XY", 110, "009"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onTcp();
        // Reset per case, because SetUp runs only once for the whole loop.
        setNumErr("");
        // Terminal id, 0A, outcome, a 36-byte description, 75 filler bytes and a receipt length of
        // 0000, the layout pagoPaBody builds in the message tests.
        std::string body = std::string(pinpadsim::kTerminalId) + "0A" + c.outcome + "PAGATO" +
                           std::string(30, ' ') + std::string(75, '0') + "0000";
        // The start carries the amount 00001250, the data length 0003 and the data a$b passed to
        // run.
        pad->play({Step::expectFrame("999999990PA000012500003a$b"), Step::sendAck(),
                   Step::sendFrame(body), Step::expectAck()});
        const std::string response = run(Tipo::PAGAMENTO_POSPA, "a$b");
        expectScriptDone();
        EXPECT_EQ(getSTATO(), c.state);
        EXPECT_EQ(numErr(), c.code);
        EXPECT_EQ(response.substr(0, 2), c.outcome == "OK" ? "OK" : "KO");
    }
    EXPECT_EQ(ssa.connections(), 0);
}

TEST_F(PosManagerRun, BadStructureIsNackedAndEndsKo) {
    onTcp();
    std::string bad = pinpadsim::frame(ingenico::amountRequest());
    // Flipping the low bit of the LRC of the 13-byte amount request makes the structure check
    // fail, so the driver NAKs it.
    bad.back() ^= 0x01;  // a wrong LRC in a 13-byte frame
    pad->play({Step::expectFrame(PAYMENT_START), Step::sendAck(), Step::sendBytes(bad),
               Step::expectNak()});
    const std::string response = run(Tipo::PAGAMENTO);
    expectScriptDone();
    EXPECT_EQ(getSTATO(), 104);
    EXPECT_EQ(numErr(), "100");
    // Empty rather than "untouched": the run did write a response even though it failed.
    EXPECT_EQ(response, "");
}

TEST_F(PosManagerRun, OtherKindsRunNothing) {
    onTcp();
    setSTATO(7);
    bool ran = true;
    // manageOperation returns false for STORNO and leaves the response, STATO and the emulator
    // alone.
    EXPECT_EQ(run(Tipo::STORNO, "", &ran), "untouched");
    EXPECT_FALSE(ran);
    EXPECT_EQ(getSTATO(), 7);
    EXPECT_EQ(pad->connections(), 0);
}

// A channel whose link fails with a configuration error.
class BrokenChannel : public Pos::IComunicator {
  public:
    int Open_new(const std::string&, const std::string&, int*) override { return fail(); }
    int Open(const std::string&, int*) override { return fail(); }
    bool ConnettiPOS(const std::string&, int) override { return fail() != 0; }
    int getSerialPortNumber() override { return 0; }
    Serial* getSerial() override { return nullptr; }
    bool AttendiDati(int, int&, int, char*, std::size_t, int&) override { return fail() != 0; }
    bool PutDati(const char*, int) override { return fail() != 0; }
    bool Close() override { return fail() != 0; }

  private:
    static int fail() { throw std::runtime_error("CONFIG (EMV) NON INIZIALIZZATA"); }
};

TEST_F(PosManagerRun, ConfigurationErrorEndsTheRunWithTimeOutCode) {
    onTcp();
    for (Tipo::Tipo kind : {Tipo::PAGAMENTO, Tipo::PAGAMENTO_POSPA}) {
        Pos::Manager manager(kind, new BrokenChannel());
        std::string response;
        // manageOperation still returns true, and the states and code 009 match those of a failed
        // open.
        EXPECT_TRUE(manager.manageOperation(AMOUNT, 0, "", response));
        EXPECT_EQ(getSTATO(), kind == Tipo::PAGAMENTO ? 104 : 110);
        EXPECT_EQ(numErr(), "009");
    }
}

TEST_F(PosManagerRun, UnpublishedRunKeepsItsOutcomeToItself) {
    onTcp();
    pad->play(paymentScript(pinpadsim::frame(ingenico::payment()), Step::expectAck()));
    setSTATO(42);
    Pos::Manager manager(Tipo::PAGAMENTO, new Pos::Comunicator());
    // With publishing off the run leaves the global STATO at 42, and its outcome is read from
    // stateCode instead.
    manager.setPublishState(false);
    std::string response;
    manager.manageOperation(AMOUNT, 1, "", response);
    expectScriptDone();
    EXPECT_EQ(getSTATO(), 42);
    EXPECT_EQ(manager.stateCode(), 105);
}

TEST_F(PosManagerRun, PaymentOnAUsbSerialLine) {
    // A pseudo-terminal named ttyUSB0; with TIPO_SCAMBIO_IMPORTO RS232 and SERIALE USB1 the driver
    // reaches it and runs a full payment.
    pad = std::make_unique<PinpadEmulator>(pinpadsim::openPty("ttyUSB0"));
    postest::usePaymentIni({{"TIPO_SCAMBIO_IMPORTO", "RS232"},
                            {"SERIALE", "USB1"},
                            {"PORTASSASERVER", std::to_string(ssa.port())}});
    pad->play(paymentScript(pinpadsim::frame(ingenico::payment()), Step::expectAck()));
    run(Tipo::PAGAMENTO);
    expectScriptDone();
    EXPECT_EQ(getSTATO(), 105);
    ASSERT_TRUE(ssa.waitServed(1, SCRIPT_MS));
}

TEST_F(PosManagerRun, SerialValueWithoutANumberOpensNothing) {
    // SERIALE without a number leads to COM 0, which fails to open; no emulator exists in this
    // test.
    postest::usePaymentIni({{"TIPO_SCAMBIO_IMPORTO", "RS232"}, {"SERIALE", "USB"}});
    run(Tipo::PAGAMENTO);
    EXPECT_EQ(getSTATO(), 104);
    EXPECT_EQ(numErr(), "009");
    EXPECT_TRUE(log->has('E', "*** ATTENZIONE *** Errore Apertura COM 0"));
}

}  // namespace
