// The hybrid payment manager and the PagoPA texts without hosts: a body the link does not
// encipher is never sent, an exception inside the conversation ends it as a KO record (after an
// approved card, on the PIN pad emulator, as a charged card not confirmed), and the KO records
// and additional data have their fixed forms.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pacc/SocketException.h"
#include "sim/pinpad_emulator.h"
#include "sim/ssa_host_sim.h"
#include "support/test_home.h"
#include "vantor/pos/PosManager.h"
#include "vantor/pos/pos_fixture.h"
#include "vantor/services/HybridPayment.h"
#include "vantor/worker/PagoPa.h"

namespace {

// A link that records what it is asked and answers as the test says: answerOf gives the body of
// the n-th exchange (from 1) and may throw.
class FakeLink : public Server::IServerComunicator {
  public:
    explicit FakeLink(
        std::vector<std::string>* sentFrames,
        std::function<std::string(int)> answerOf = [](int) { return std::string("R;KO;NO;"); })
        : frames(sentFrames), answer(std::move(answerOf)) {
        rupp = "0000000000000777";
        merchant = "MERCH001";
    }
    bool fullSendReceive(const std::string& request, std::string& answerBody) override {
        frames->push_back(request);
        if (raise) throw std::runtime_error("guasto");
        answerBody = answer(++exchanges);
        return true;
    }
    bool encryptMessage(const std::string&, std::string& cipher) override {
        cipher = enciphers ? "00112233445566778899aabbccddeeff" : "";
        return enciphers;
    }
    bool decryptMessage(const std::string&, std::string&) override { return false; }
    bool connect() override { return true; }
    bool sendReceive(const std::string&, std::string&) override { return false; }

    bool enciphers = true;
    bool raise = false;

  private:
    std::vector<std::string>* frames;
    std::function<std::string(int)> answer;
    int exchanges = 0;
};

const char kRequest[] = "ECR;0001;76;0000012345;TERM01;1250;300;2;TXID;R1;R2;5F";

TEST(HybridPaymentManager, FailuresBeforeTheCardEndAsKoRecords) {
    struct Case {
        const char* name;
        bool enciphers;
        bool raise;
        std::string output;
        std::size_t frames;
    };
    const std::vector<Case> cases = {
        {"body not enciphered", false, false, "KO$TCP ERROR$$$$$$$$$", 0},
        {"exception in the exchange", true, true, "KO$INTERNAL GENERIC ERROR$$$$$$$$$", 1},
        {"INIT refused", true, false, "NO", 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> frames;
        auto* link = new FakeLink(&frames);
        link->enciphers = c.enciphers;
        link->raise = c.raise;
        Hybrid::PaymentManager manager(nullptr, nullptr, link, nullptr);
        std::string output;
        EXPECT_FALSE(manager.manageRequest(kRequest, output)) << c.name;
        EXPECT_EQ(output, c.output) << c.name;
        EXPECT_EQ(frames.size(), c.frames) << c.name;
    }
}

// The card leg on the PIN pad emulator over loopback TCP, notified to the SSA host simulator.
class HybridCardLeg : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        log = postest::recordHostLog();
        pad = std::make_unique<pinpadsim::PinpadEmulator>(pinpadsim::listenTcp());
        postest::usePaymentIni({{"PORT_POS", std::to_string(pad->port())},
                                {"PORTASSASERVER", std::to_string(ssa.port())}});
    }
    // The terminal's side of the payment of 12,50 with the given outcome.
    void playCard(const std::string& outcome) {
        using pinpadsim::Step;
        pinpadsim::ingenico::Payment result;
        result.outcome = outcome;
        const bool approved = outcome == pinpadsim::kApproved;
        pad->play({Step::expectFrame("999999990P000002000"), Step::sendAck(),
                   Step::sendFrame(pinpadsim::ingenico::amountRequest()), Step::expectAck(),
                   Step::expectFrame(std::string(pinpadsim::kTerminalId) +
                                     "0I00001250000000000100" + std::string(24, '0')),
                   Step::sendAck(), Step::sendFrame(pinpadsim::ingenico::payment(result)),
                   approved ? Step::expectAck() : Step::expectNak()});
    }
    // One hybrid payment whose "PATCH" step is patch; output and whether the card is charged
    // and not confirmed.
    bool pay(std::function<std::string()> patch, std::string& output) {
        auto* driver = new Pos::Manager(Pos::TipoOperazione::PAGAMENTO, new Pos::Comunicator());
        driver->setPublishState(false);
        // "INIT" answered "OX" with a host reference; the "PATCH" step is the test's.
        auto* link = new FakeLink(&frames, [patch](int exchange) {
            return exchange == 1 ? std::string("R;OX;DATI$RIF-HOST$X;") : patch();
        });
        Hybrid::PaymentManager manager(nullptr, nullptr, link, driver);
        EXPECT_FALSE(manager.manageRequest(kRequest, output));
        EXPECT_TRUE(pad->waitDone(kScriptMs));
        EXPECT_EQ(pad->failures(), std::vector<std::string>{});
        return manager.cardChargedNotConfirmed();
    }

    static constexpr int kScriptMs = 20000;
    std::vector<std::string> frames;
    sim::SsaHostSim ssa;
    std::shared_ptr<testsupport::RecordingLogger> log;
    std::unique_ptr<pinpadsim::PinpadEmulator> pad;
};

// Once the terminal has approved the card, a "PATCH" step that throws, whatever it throws (the
// link's socket exception for a backup name that does not resolve, another standard exception,
// something that is no standard exception at all), ends as the lost "PATCH": the card is charged
// and not confirmed, the KO record carries the receipt, ticket, amount, terminal and host
// reference, and one ERROR line says the same. Before the approval it stays a plain failure, and
// a readable refusal of the host keeps its own ending.
TEST_F(HybridCardLeg, AnExceptionInThePatchAfterAnApprovedCardEndsAsChargedNotConfirmed) {
    const std::string charged = "CARTA ADDEBITATA, PAGAMENTO NON CONFERMATO";
    const std::string evidence =
        charged + ": ticket 0000012345 importo 1250 terminale 12345678 riferimento host RIF-HOST";
    const std::string notConfirmed =
        "KO$TCP ERROR$" + charged + "$\nPAGAMENTO ESEGUITO\n$0000012345$1250$12345678$RIF-HOST$$$";
    struct Case {
        const char* name;
        const char* outcome;  // the terminal's
        std::function<std::string()> patch;
        bool charged;
        std::string output;
        int errorLines;  // with the evidence, over the table so far
    };
    const std::vector<Case> cases = {
        {"name lookup fails", pinpadsim::kApproved,
         []() -> std::string {
             throw PACC::Socket::Exception(
                 PACC::Socket::OtherError,
                 "Address::lookupHost() unable to lookup address for host vas-backup.invalid");
         },
         true, notConfirmed, 1},
        {"standard exception", pinpadsim::kApproved,
         []() -> std::string { throw std::logic_error("guasto"); }, true, notConfirmed, 2},
        {"no standard exception", pinpadsim::kApproved, []() -> std::string { throw 42; }, true,
         notConfirmed, 3},
        {"refused card", "05", []() -> std::string { throw std::runtime_error("guasto"); }, false,
         "KO$INTERNAL GENERIC ERROR$$$$$$$$$", 3},
        {"host refuses readably", pinpadsim::kApproved,
         []() -> std::string { return "R;KO;RIFIUTATO;"; }, false, "RIFIUTATO", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playCard(c.outcome);
        std::string output;
        EXPECT_EQ(pay(c.patch, output), c.charged);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(log->count('E', evidence), c.errorLines);
    }
}

TEST(PagoPaTexts, KoRecordsAndAdditionalData) {
    EXPECT_EQ(PagoPa::buildMsgEsitoKO("60", "MOTIVO"), "KO$MOTIVO$$$$$$$$");
    EXPECT_EQ(PagoPa::buildMsgEsitoKO("61", ""), "KO$$$$$$$$$");
    EXPECT_EQ(PagoPa::buildMsgEsitoKO("62", "MOTIVO"), "");
    EXPECT_EQ(Hybrid::PaymentManager::buildKoCsv("KO", "X"), "KO$X$$$$$$$$$");
    EXPECT_EQ(PagoPa::getDatiAggiuntiviPagamentoPOSPA("P", "T", "", "R2"), "P$T$$R2$");
}

}  // namespace
