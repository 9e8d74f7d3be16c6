// A native cash-register program linked against libvantor runs operations through the vantor
// program and the host simulator: a PIN sale (state polling, operation id, confirmation, sale
// data) and a refused one read back with its error code and text; a gift-card balance, a meal
// voucher check, a bill request and a PagoPA notice, each read back with the queries; a PagoPA
// notice paid by card on the PIN pad emulator, whose receipt comes back whole; a hybrid payment
// whose card numbers reach the hosts and the till whole and no log of vantor or libvantor, read
// deciphered as anyone holding the program can.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "client/vantor/VantorOperations.h"
#include "sim/host_sim.h"
#include "sim/pinpad_emulator.h"
#include "sim/ssa_host_sim.h"
#include "support/card_log_scan.h"
#include "support/child_process.h"
#include "support/cipher_fixture.h"
#include "support/test_home.h"
#include "wire/FieldLimits.h"

using hostsim::HostSim;
using hostsim::KeySet;
using hostsim::PRIMARY;
using hostsim::Reply;
using testsupport::ChildProcess;
using testsupport::homeFile;
using testsupport::writeFile;

namespace {

constexpr unsigned kVantorPort = 30101;
constexpr int kPollLimitMs = 20000;
constexpr int kPollPauseMs = 100;

constexpr char kClearKey[] = "K3yOfTheMuHost!#";
constexpr char kMerchant[] = "000000000000001";
constexpr char kRupp[] = "0000000000000001";
constexpr char kCassa[] = "0001";
constexpr char kEan[] = "8001234567890";
constexpr unsigned long kReceipt = 4711;
constexpr long kAmount = 1000;

// Endpoints of the simulator: the MU host's two addresses, then the VAS host's.
constexpr int kEndpoints = 4;
constexpr int VAS_PRIMARY = 2;
constexpr int VAS_BACKUP = 3;
// How long vantor may take to send the request of an operation it runs to the host.
constexpr int kHostLimitMs = 20000;
constexpr int kOutcomeSize = 45000;

std::string utilityIni(const HostSim& sim) {
    return std::string(
               "DATI_CLIENTE=NEGOZIO DI PROVA\nDEBUG=N\nCOD_EAN_MAPPING=0\nROTATELOGS=N\n") +
           "IP1=127.0.0.1\nPORT1=" + std::to_string(sim.port(PRIMARY)) + "\n" +
           "IP2=127.0.0.1\nPORT2=" + std::to_string(sim.port(hostsim::BACKUP)) + "\n" +
           "IP3=127.0.0.1\nPORT3=" + std::to_string(sim.port(VAS_PRIMARY)) + "\n" +
           "IP4=127.0.0.1\nPORT4=" + std::to_string(sim.port(VAS_BACKUP)) + "\n" + "RUPP=" + kRupp +
           "\n" + "MERCHANT_SERVER=" + kMerchant + "\n" +
           "ENC_KEY=" + testsupport::wrapWorkingKey(kClearKey) + "\nENCRYPTION_ALGO=TDES\n" +
           "RUPP_GIFT=" + kRupp + "\nMERCHANT_SERVER_GIFT=" + kMerchant + "\n" +
           "ENC_KEY_GIFT=" + testsupport::wrapWorkingKey(kClearKey) +
           "\nENCRYPTION_ALGO_GIFT=TDES\nPROV=EURONET\nTCP_TMO=2000\nTCP_RCVTMO=5\n" +
           "IP_SERVER_NEW_PROTOCOL_EN=127.0.0.1\nPORTA_SERVER_NEW_PROTOCOL_EN=1\n";
}

// Polls the state until it is neither 102 nor 103 nor the state before the request (vantor
// answers the request before its worker starts); returns the last state read, or the result of
// a failed query.
std::string finalState(const std::string& before) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kPollLimitMs);
    std::string last;
    while (std::chrono::steady_clock::now() < deadline) {
        char state[4] = {};
        const int result = GetStatoRicarica(kCassa, state);
        if (result != 0) return "result " + std::to_string(result);
        last = state;
        if (last != "102" && last != "103" && last != before) return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollPauseMs));
    }
    return last;
}

// The sixteen outputs of GetDatiOper.
struct SaleData {
    char IdPIN[21] = {};
    char PIN[25] = {};
    char ScadenzaPIN[9] = {};
    char dato4[12] = {};
    char importo[11] = {};
    char dato6[6] = {};
    char terminale[20] = {};
    char DescrizioneServizio[41] = {};
    char riga1[4001] = {};
    char riga[5][41] = {};
    char IdTransazione[15] = {};
    char msg_errore[101] = {};
};

class VantorNativeRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        writeFile(homeFile("QX7_MU_ricariche.ini"), utilityIniText());
        writeFile(homeFile("EMV_didazizo.ini"), paymentIni());
        // Another run on the machine may take the fixed port first: the vantor the test talks
        // to must be its own.
        vantor = testsupport::startOnOwnPort(testsupport::vantorPath(), kVantorPort);
        ASSERT_TRUE(vantor) << "vantor could not take port " << kVantorPort;
    }
    void TearDown() override {
        if (vantor) vantor->stop();
        testsupport::resetHome();
    }
    // The utility INI vantor and libvantor start with.
    virtual std::string utilityIniText() const { return utilityIni(sim); }
    // The payment INI vantor starts with: the sample's.
    virtual std::string paymentIni() const {
        return testsupport::readFile(std::string(PELVORIA_SOURCE_DIR) + "/sample/EMV_didazizo.ini");
    }

    // The outcome text of the operation, read with GetMsgEsito.
    static std::string outcome() {
        char esito[kOutcomeSize] = {};
        EXPECT_EQ(GetMsgEsito(kCassa, esito), 0);
        return esito;
    }
    // True once the endpoint has received the request of the operation just accepted; false
    // when vantor sent it nowhere or elsewhere within a wait a loaded machine keeps.
    bool reachedHost(int endpoint) const { return sim.waitReceived(endpoint, 1, kHostLimitMs); }

    // Every endpoint answers under the one key set: vantor's gift keys are the MU keys.
    HostSim sim{KeySet::tripleDes(kClearKey), kMerchant, kEndpoints};
    std::unique_ptr<ChildProcess> vantor;
};

}  // namespace

TEST_F(VantorNativeRoad, PinSaleIsConfirmedAndItsDataRead) {
    sim.script(PRIMARY, Reply::good(std::string(kRupp) + ";4711;OK;Vendita autorizzata;"));
    sim.script(PRIMARY, Reply::good(std::string(kRupp) +
                                    ";4711;OK;Ricarica eseguita;IDPIN0001;PIN1234567890;20271231;"
                                    "D10;1000;D12;TERM0001;Ricarica 10 EUR;Scontrino|PIN;"
                                    "R2;R3;R4;R5;R6;TRX0000000000042;"));

    char ticket[11] = {};
    ASSERT_EQ(RichiestaPIN(kCassa, kReceipt, kEan, kAmount, ticket), 0);
    EXPECT_EQ(std::strlen(ticket), 10u);
    ASSERT_EQ(finalState("0"), "105");

    char id[21] = {};
    ASSERT_EQ(GetIdOperazione(kCassa, ticket, id), 0);
    EXPECT_STREQ(id, "0000004711");
    char other[21] = "keep";
    EXPECT_EQ(GetIdOperazione(kCassa, "9999999999", other), 1012);
    EXPECT_STREQ(other, "");

    ASSERT_EQ(ConfermaRicarica(kCassa, kReceipt, id, kEan, kAmount), 0);
    ASSERT_EQ(finalState("105"), "107");

    SaleData d;
    ASSERT_EQ(
        GetDatiOper(kCassa, kReceipt, id, d.IdPIN, d.PIN, d.ScadenzaPIN, d.dato4, d.importo,
                    d.dato6, d.terminale, d.DescrizioneServizio, d.riga1, d.riga[0], d.riga[1],
                    d.riga[2], d.riga[3], d.riga[4], d.IdTransazione, d.msg_errore),
        0);
    EXPECT_STREQ(d.IdPIN, "IDPIN0001");
    EXPECT_STREQ(d.PIN, "PIN1234567890");
    EXPECT_STREQ(d.ScadenzaPIN, "20271231");
    EXPECT_STREQ(d.dato4, "D10");
    EXPECT_STREQ(d.importo, "1000");
    EXPECT_STREQ(d.dato6, "D12");
    EXPECT_STREQ(d.terminale, "TERM0001");
    EXPECT_STREQ(d.DescrizioneServizio, "Ricarica 10 EUR");
    EXPECT_STREQ(d.riga1, "Scontrino#PIN");
    EXPECT_STREQ(d.riga[0], "R2");
    EXPECT_STREQ(d.riga[4], "R6");
    EXPECT_STREQ(d.IdTransazione, "TRX00000000000");  // the library keeps 14 characters
    EXPECT_STREQ(d.msg_errore, "");

    // The host saw the sale and then the confirmation of its operation id.
    ASSERT_TRUE(sim.waitReceived(PRIMARY, 2));
    const auto seen = sim.received(PRIMARY);
    ASSERT_TRUE(seen[0].deciphered);
    ASSERT_TRUE(seen[1].deciphered);
    EXPECT_EQ(seen[0].body.rfind(std::string(kRupp) + ";;00;;000000004711;", 0), 0u)
        << seen[0].body;
    EXPECT_NE(seen[0].body.find(";|8001234567890;00001000"), std::string::npos) << seen[0].body;
    EXPECT_EQ(seen[1].body.rfind(std::string(kRupp) + ";0000004711;02;;000000004711;", 0), 0u)
        << seen[1].body;
}

TEST_F(VantorNativeRoad, RefusedSaleGivesItsErrorCodeAndText) {
    sim.script(PRIMARY, Reply::good(std::string(kRupp) + ";0;KO;Credito insufficiente;"));
    char ticket[11] = {};
    ASSERT_EQ(RichiestaPIN(kCassa, kReceipt, kEan, kAmount, ticket), 0);
    ASSERT_EQ(finalState("0"), "104");
    char code[8] = {};
    EXPECT_EQ(GetNumErr(kCassa, code), 0);
    EXPECT_STREQ(code, "100");
    char text[100] = {};
    EXPECT_EQ(GetMsgErr(kCassa, text), 0);
    EXPECT_STREQ(text, "Credito insufficiente");
    // The refused sale left no operation id behind its ticket.
    char id[21] = {};
    EXPECT_EQ(GetIdOperazione(kCassa, ticket, id), 0);
    EXPECT_STREQ(id, "0000000000");
}

// A host's error text longer than GetMsgErr's output (the second generation of gift cards kept
// 100 characters of it): vantor keeps what the till reads, so the till gets the text with result
// 0, not 1010 and nothing.
TEST_F(VantorNativeRoad, LongHostErrorTextReachesTheTill) {
    const std::string hostText = "CARTA NON ATTIVA " + std::string(150, 'X');
    sim.script(VAS_PRIMARY, Reply::good("R;KO;" + hostText + ";X;Y"));
    ASSERT_EQ(GiftCardBalanceV2(1, kEan, "6001234567890123", "R1", "R2"), 0);
    ASSERT_EQ(finalState("0"), "104");
    char text[FieldLimits::kErrorTextChars + 1] = {};
    EXPECT_EQ(GetMsgErr(kCassa, text), 0);
    EXPECT_EQ(std::string(text), hostText.substr(0, FieldLimits::kErrorTextChars));
}

TEST_F(VantorNativeRoad, GiftCardBalanceIsReadBack) {
    sim.script(VAS_PRIMARY, Reply::good("TERM01;OK;TESTO;RIGA DUE;SALDO 25,00"));
    char ticket[11] = {};
    ASSERT_EQ(GiftCardBalance("8001234567890", "6001234567890123", ticket), 0);
    EXPECT_EQ(std::strlen(ticket), 10u);
    ASSERT_EQ(finalState("0"), "107");
    EXPECT_EQ(outcome(), "SALDO 25,00");
    SaleData d;
    ASSERT_EQ(
        GetDatiOperBP(kCassa, 0, "", d.IdPIN, d.PIN, d.ScadenzaPIN, d.dato4, d.importo, d.dato6,
                      d.terminale, d.DescrizioneServizio, d.riga1, d.riga[0], d.riga[1], d.riga[2],
                      d.riga[3], d.riga[4], d.IdTransazione, d.msg_errore),
        0);
    EXPECT_STREQ(d.terminale, "TERM01");
    EXPECT_STREQ(d.riga1, "SALDO 25,00");
    ASSERT_TRUE(sim.waitReceived(VAS_PRIMARY, 1));
    const auto seen = sim.received(VAS_PRIMARY);
    ASSERT_TRUE(seen[0].deciphered);
    EXPECT_EQ(seen[0].body.rfind(std::string(kRupp) + ";BAL;6001234567890123;978;00000000;;", 0),
              0u)
        << seen[0].body;
    // The balance is the running operation: its ticket is vantor's.
    char id[21] = "keep";
    EXPECT_EQ(GetIdOperazione(kCassa, ticket, id), 0);
}

TEST_F(VantorNativeRoad, MealVoucherCheckIsReadBack) {
    sim.script(VAS_PRIMARY, Reply::good("TERM01;OK;00;TESTO;RIGA SETTE;F8;F9;F10;F11;F12;TICKET"));
    char ticket[11] = {};
    ASSERT_EQ(CheckAvailablityBP(42, "RUPP00001", "BUONO1,BUONO2", ticket), 0);
    ASSERT_EQ(finalState("0"), "105");
    EXPECT_EQ(outcome(), "TICKET-00-TESTO-F8-F9-F12");
    ASSERT_TRUE(sim.waitReceived(VAS_PRIMARY, 1));
    const auto seen = sim.received(VAS_PRIMARY);
    ASSERT_TRUE(seen[0].deciphered);
    EXPECT_EQ(seen[0].body.rfind("RUPP00001;CHK;42;BUONO1,BUONO2|BP;", 0), 0u) << seen[0].body;
}

// Bill payments go to the VAS host's backup address.
TEST_F(VantorNativeRoad, BillRequestIsReadBack) {
    sim.script(VAS_BACKUP, Reply::good("TERM01;OK;000;BOLLETTA PRONTA;F7;RIGA DUE;F9;F10;"));
    char ticket[11] = {};
    ASSERT_EQ(RichiestaBillPayment("BILL42", ticket), 0);
    ASSERT_TRUE(reachedHost(VAS_BACKUP)) << "the VAS host's backup address saw no bill request";
    ASSERT_EQ(finalState("0"), "105");
    char transCode[150] = {};
    char billData[1024] = {};
    ASSERT_EQ(GetTransidOperation(transCode, billData), 0);
    EXPECT_STREQ(transCode, "RIGA DUE");
    EXPECT_STREQ(billData, "OK-000-BOLLETTA PRONTA-F9-F10-RIGA DUE");
    const auto seen = sim.received(VAS_BACKUP);
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(seen[0].deciphered);
    EXPECT_EQ(seen[0].body.rfind(std::string(kRupp) + ";RBI;0;BILL42|EURONET;", 0), 0u)
        << seen[0].body;
}

TEST_F(VantorNativeRoad, PagoPaNoticeIsReadBack) {
    sim.script(VAS_PRIMARY, Reply::good("TERM01;X;OK$AVVISO VALIDO$1234;"));
    char ticket[11] = {};
    ASSERT_EQ(PagamentoPa("QR", "XC1", "AVV1", "ENTE1", "TARGA1", 1234, "", "", ticket), 0);
    ASSERT_TRUE(reachedHost(VAS_PRIMARY)) << "the VAS host saw no PagoPA request";
    ASSERT_EQ(finalState("0"), "105");
    EXPECT_EQ(outcome(), "OK$AVVISO VALIDO$1234");
    const auto seen = sim.received(VAS_PRIMARY);
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(seen[0].deciphered);
    EXPECT_EQ(seen[0].body.rfind(std::string(kRupp) + ";INIT;1;", 0), 0u) << seen[0].body;
    EXPECT_NE(seen[0].body.find(";QR;XC1;AVV1;ENTE1;1234;TARGA1;"), std::string::npos)
        << seen[0].body;
}

namespace {

constexpr int kScriptMs = 20000;
constexpr char kPaid[] = "OK$PAGATO$";

// A receipt of exactly length characters: lines of a PagoPA payment receipt, repeated.
std::string pagoPaReceipt(std::size_t length) {
    static const char* const kLines[] = {
        "RICEVUTA DI PAGAMENTO PAGOPA\n", "ENTE CREDITORE: COMUNE DI ROMA\n",
        "CODICE AVVISO 3012 3456 7890 1234 56\n", "IMPORTO EUR 12,50 COMMISSIONE EUR 1,50\n",
        "ID TRANSAZIONE 4B7C9D0E1F2A3B4C\n"};
    std::string text;
    for (std::size_t i = 0; text.size() < length; ++i) text += kLines[i % 5];
    text.resize(length);
    return text;
}

// vantor with its PIN pad on the emulator over loopback TCP and its notifications to the SSA
// host simulator; DEBUG on, so that libvantor writes every line it has.
class VantorNativeCardRoad : public VantorNativeRoad {
  protected:
    std::string utilityIniText() const override {
        return std::regex_replace(VantorNativeRoad::utilityIniText(), std::regex("DEBUG=N"),
                                  "DEBUG=Y");
    }
    std::string paymentIni() const override {
        const std::string ini =
            std::regex_replace(VantorNativeRoad::paymentIni(), std::regex("PORT_POS=[0-9]+"),
                               "PORT_POS=" + std::to_string(pad.port()));
        return std::regex_replace(ini, std::regex("PORTASSASERVER=[0-9]+"),
                                  "PORTASSASERVER=" + std::to_string(ssa.port()));
    }
    // A notice of 12,50 paid by card: the terminal answers paid with receipt; returns the
    // final state.
    std::string payNotice(const std::string& receipt) {
        pinpadsim::ingenico::PagoPa answer;
        answer.receipt = receipt;
        pad.play({pinpadsim::Step::expectFrame(), pinpadsim::Step::sendAck(),
                  pinpadsim::Step::sendFrame(pinpadsim::ingenico::pagoPa(answer)),
                  pinpadsim::Step::expectAck()});
        char ticket[11] = {};
        EXPECT_EQ(PagamentoPOSPA(1250, "PAYID", "IDTX", "R1", "R2", ticket), 0);
        EXPECT_TRUE(pad.waitDone(kScriptMs));
        EXPECT_EQ(pad.failures(), std::vector<std::string>{});
        // The driver has sent its request, so the state is 103 until the record holds the
        // outcome: an earlier operation's state is not read here.
        return finalState("");
    }

    pinpadsim::PinpadEmulator pad{pinpadsim::listenTcp()};
    sim::SsaHostSim ssa;
};

}  // namespace

// The terminal's receipt becomes part of the outcome text; its answer in hexadecimal is longer
// than one 4096-byte receive, which used to cut it.
TEST_F(VantorNativeCardRoad, PagoPaReceiptOfTheCardPaymentIsReadWhole) {
    const std::string receipt = pagoPaReceipt(2415);
    ASSERT_EQ(payNotice(receipt), "107");
    EXPECT_EQ(outcome(), kPaid + receipt);
}

// The operation data's riga1 holds the outcome text in a caller's output of 4001 bytes: an
// outcome that fits is read whole, one character more gives 1010 and never a cut text.
TEST_F(VantorNativeCardRoad, OutcomeOneCharacterLongerThanTheCallersOutputIs1010) {
    struct Case {
        std::size_t outcomeLength;
        int result;
    };
    const Case cases[] = {{4000, 0}, {4001, 1010}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcomeLength);
        const std::string receipt = pagoPaReceipt(c.outcomeLength - std::strlen(kPaid));
        ASSERT_EQ(payNotice(receipt), "107");
        // The whole text is still there for the outcome query.
        EXPECT_EQ(outcome(), kPaid + receipt);
        SaleData d;
        EXPECT_EQ(
            GetDatiOper(kCassa, 0, "", d.IdPIN, d.PIN, d.ScadenzaPIN, d.dato4, d.importo, d.dato6,
                        d.terminale, d.DescrizioneServizio, d.riga1, d.riga[0], d.riga[1],
                        d.riga[2], d.riga[3], d.riga[4], d.IdTransazione, d.msg_errore),
            c.result);
        const std::string riga1(d.riga1, strnlen(d.riga1, sizeof d.riga1));
        if (c.result == 0) {
            EXPECT_TRUE(riga1 == kPaid + receipt) << riga1.size();
        } else {
            EXPECT_EQ(riga1.size(), 0u);
        }
    }
}

namespace {

// The loyalty card of the till's text, which the host's outcome repeats in groups.
constexpr char kTillCard[] = "6011000990139424";
constexpr char kTillCardGrouped[] = "6011 0009 9013 9424";

}  // namespace

TEST_F(VantorNativeCardRoad, AHybridPaymentShowsNoCardNumberInAnyLog) {
    using pinpadsim::Step;
    pinpadsim::ingenico::Payment approved;
    // The terminal's card number, pinpadsim::kCardNumber, and those its receipt prints.
    approved.receipt =
        pinpadsim::receiptOf(pinpadsim::Family::Ingenico, testsupport::cardReceiptLines());
    pad.play({Step::expectFrame(), Step::sendAck(),
              Step::sendFrame(pinpadsim::ingenico::amountRequest()), Step::expectAck(),
              Step::expectFrame(), Step::sendAck(),
              Step::sendFrame(pinpadsim::ingenico::payment(approved)), Step::expectAck()});
    const std::string outcomeText = std::string("OK$PAGATO FEDELTA ") + kTillCardGrouped + "$";
    sim.script(VAS_PRIMARY, Reply::good("R;OX;DATI$RIF-HOST$X;"));
    sim.script(VAS_PRIMARY, Reply::good("R;OK;" + outcomeText + ";"));

    char ticket[11] = {};
    const std::string tillText = std::string("FEDELTA ") + kTillCard;
    ASSERT_EQ(PaymentHybridBPE("TERM01", 1250, 0, 2, "TXID", tillText.c_str(), "R2", ticket), 0);
    EXPECT_TRUE(pad.waitDone(kScriptMs));
    EXPECT_EQ(pad.failures(), std::vector<std::string>{});
    ASSERT_EQ(finalState(""), "107");
    // The till, the hosts: every number whole.
    EXPECT_EQ(outcome(), outcomeText);
    ASSERT_TRUE(sim.waitReceived(VAS_PRIMARY, 2));
    const auto seen = sim.received(VAS_PRIMARY);
    EXPECT_NE(seen[0].body.find(kTillCard), std::string::npos) << seen[0].body;
    EXPECT_NE(seen[1].body.find(testsupport::kRunCard), std::string::npos) << seen[1].body;
    ASSERT_TRUE(ssa.waitServed(1, kScriptMs));
    ASSERT_EQ(ssa.received().size(), 1u);
    for (const char* card : {pinpadsim::kCardNumber, testsupport::kRunCard})
        EXPECT_NE(ssa.received()[0].clear.find(card), std::string::npos) << card;
    testsupport::expectNoCardInAnyLog(
        {pinpadsim::kCardNumber, testsupport::kRunCard, testsupport::kGroupedCard,
         testsupport::kWrappedCard, kTillCard},
        {"_hostRIC_debug_log.txt", "_libRIC_debug_log.txt"}, {"_MU_lib.txt"});
    // The notification record's lines are there, the card masked.
    EXPECT_TRUE(testsupport::dayLogHas("_hostRIC_debug_log.txt", "400012******1234"));
}
