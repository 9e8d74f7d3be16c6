// The kelsid program run as a child process on the test working directory with its PIN pad on
// the emulator and its notifications to the SSA host simulator, driven over port 30000 as a
// cash register drives it: an approved payment and its confirmation, a refused payment answered
// as the print setting says, a terminal that never answers and one that refuses every frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "kelsid/ReceiptText.h"
#include "sim/pinpad_emulator.h"
#include "sim/ssa_host_sim.h"
#include "support/cash_register.h"
#include "support/child_process.h"
#include "support/test_home.h"

using testsupport::ChildProcess;
using testsupport::homeFile;
using testsupport::KELSID_PORT;
using testsupport::withChecksum;

namespace {

using pinpadsim::PinpadEmulator;
using pinpadsim::Step;
using pinpadsim::Unit;
namespace ingenico = pinpadsim::ingenico;

constexpr double kStartSeconds = 15.0;
constexpr double kPortFreeSeconds = 90.0;
constexpr double kFinalSeconds = 30.0;
constexpr int kScriptMs = 20000;
constexpr int kSilentMs = 10000;
constexpr char TICKET[] = "1234567890";
constexpr char CARD[] = "4000123412341234";
constexpr char COMPANY[] = "07";
constexpr char BOLD[] = "1";  // GRASSETTO and NORMALE of the sample configuration
constexpr char NORMAL[] = "0";
constexpr int kFirstPollMs = 300;  // the terminal's pause: the cash register's first poll sees 103

// The sample configuration with key set to value (the key's line must be there).
void setKey(std::string& ini, const std::string& key, const std::string& value) {
    const std::size_t at = ini.find("\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    const std::size_t end = ini.find('\n', at + 1);
    ini.replace(at + 1, end - at - 1, key + "=" + value);
}

std::string convertedReceipt(const std::string& bytes) {
    char text[8000] = {0};
    ReceiptText::EstraiScontrino(bytes.data(), bytes.size(), 1, BOLD, NORMAL, text, sizeof text);
    return text;
}

class KelsidPayments : public ::testing::Test {
  protected:
    void SetUp() override { fresh(); }
    // An empty working directory, a new emulator and a new simulator.
    void fresh() {
        testsupport::resetHome();
        pad.reset(new PinpadEmulator(pinpadsim::listenTcp()));
        ssa.reset(new sim::SsaHostSim());
    }
    void TearDown() override {
        if (kelsid) kelsid->stop();
    }

    // kelsid on the sample configuration pointed at the emulator and the simulator.
    void start(const std::string& printRefused) {
        std::string ini = testsupport::readFile(std::string(PELVORIA_SOURCE_DIR) +
                                                "/sample/EMV_didazizo.ini");
        setKey(ini, "TIPO_SCAMBIO_IMPORTO", "ETHERNET");
        setKey(ini, "IP_POS", "127.0.0.1");
        setKey(ini, "PORT_POS", std::to_string(pad->port()));
        setKey(ini, "PORTASSASERVER", std::to_string(ssa->port()));
        setKey(ini, "SSA_NOTIFICATIONS", "1");
        setKey(ini, "ABIL_CHIUS_SCON", "1");
        setKey(ini, "STAMPA_TR_KO_CASSA", printRefused);
        testsupport::writeFile(homeFile("EMV_didazizo.ini"), ini);
        testsupport::writeFile(homeFile("_termid.txt"), pinpadsim::kTerminalId);
        ASSERT_TRUE(testsupport::waitPortFree(KELSID_PORT, kPortFreeSeconds));
        kelsid.reset(new ChildProcess(testsupport::kelsidPath(), {}));
        ASSERT_TRUE(kelsid->waitForPort(KELSID_PORT, kStartSeconds)) << kelsid->err();
    }

    static std::string ask(const std::string& body) {
        return testsupport::request(KELSID_PORT, body);
    }
    static std::string t() { return TICKET; }
    static std::string gst(int state) {
        return withChecksum("ECR;0001;GST;" + t() + ";0;" + std::to_string(state) + ";");
    }
    // The states GST gives, in order, until one that is not 103.
    static std::vector<std::string> pollStates() {
        std::vector<std::string> seen;
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(kFinalSeconds);
        while (std::chrono::steady_clock::now() < until) {
            const std::string answer = ask("ECR;0001;GST;" + t() + ";");
            if (seen.empty() || seen.back() != answer) seen.push_back(answer);
            if (answer != gst(103)) break;
            usleep(50000);
        }
        return seen;
    }
    void startPayment() {
        EXPECT_EQ(ask("ECR;0001;PGM;" + t() + ";R1;EUR;1250;"),
                  withChecksum("ECR;0001;PGM;" + t() + ";0;"));
    }
    void expectScriptDone() {
        ASSERT_TRUE(pad->waitDone(kScriptMs));
        EXPECT_EQ(pad->failures(), std::vector<std::string>{});
    }
    std::vector<Unit> frames() const {
        std::vector<Unit> out;
        for (const Unit& u : pad->units())
            if (u.kind == Unit::Kind::Frame) out.push_back(u);
        return out;
    }

    std::unique_ptr<PinpadEmulator> pad;
    std::unique_ptr<sim::SsaHostSim> ssa;
    std::unique_ptr<ChildProcess> kelsid;
};

TEST_F(KelsidPayments, AnApprovedPaymentIsNotifiedAndConfirmed) {
    ingenico::Payment approved;
    approved.receipt =
        pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"PAGAMENTO", "IMPORTO EUR 12,50"});
    pad->play({Step::expectFrame(), Step::pause(kFirstPollMs), Step::sendAck(),
               Step::sendFrame(ingenico::amountRequest()), Step::expectAck(), Step::expectFrame(),
               Step::sendAck(),
               Step::sendFrame(ingenico::payment(approved)), Step::expectAck()});
    ssa->push(sim::SsaStep::answer("OK", "RANGHI_CODE", COMPANY));
    start("1");
    startPayment();
    EXPECT_EQ(pollStates(), (std::vector<std::string>{gst(103), gst(105)}));
    const std::string receipt = convertedReceipt(approved.receipt);
    EXPECT_EQ(ask("ECR;0001;GSC;" + t() + ";"),
              withChecksum("ECR;0001;GSC;" + t() + ";0;" + receipt + ";"));
    EXPECT_EQ(ask("ECR;0001;GSD;" + t() + ";"),
              withChecksum("ECR;0001;GSD;" + t() + ";0;" + receipt + ";" + COMPANY + "|" + CARD +
                           ";"));
    expectScriptDone();
    ASSERT_EQ(ssa->received().size(), 1u);
    EXPECT_NE(ssa->received()[0].clear.find(CARD), std::string::npos);
    EXPECT_TRUE(ssa->received()[0].checkOk);

    // The confirmation sends the receipt-closing frame; the terminal's ACK makes it 107.
    pad->play({Step::expectFrame(), Step::pause(kFirstPollMs), Step::sendAck()});
    EXPECT_EQ(ask("ECR;0001;CON;" + t() + ";"), withChecksum("ECR;0001;CON;" + t() + ";0;"));
    EXPECT_EQ(pollStates(), (std::vector<std::string>{gst(103), gst(107)}));
    expectScriptDone();
    EXPECT_EQ(frames().size(), 3u);
    EXPECT_TRUE(kelsid->running());
}

TEST_F(KelsidPayments, ARefusedPaymentIsAnsweredAsThePrintSettingSaysAndEndsIn104) {
    const struct {
        const char* print;
        Step answer;
    } rows[] = {{"0", Step::expectNak()}, {"1", Step::expectAck()}};
    for (const auto& r : rows) {
        if (kelsid) {
            kelsid->stop();
            fresh();
        }
        ingenico::Payment refused;
        refused.outcome = pinpadsim::kRefused;
        pad->play({Step::expectFrame(), Step::pause(kFirstPollMs), Step::sendAck(),
                   Step::sendFrame(ingenico::amountRequest()), Step::expectAck(),
                   Step::expectFrame(), Step::sendAck(),
                   Step::sendFrame(ingenico::payment(refused)), r.answer});
        start(r.print);
        startPayment();
        EXPECT_EQ(pollStates(), (std::vector<std::string>{gst(103), gst(104)})) << r.print;
        EXPECT_EQ(ask("ECR;0001;GNE;" + t() + ";"),
                  withChecksum("ECR;0001;GNE;" + t() + ";0;011;"))
            << r.print;
        expectScriptDone();
        EXPECT_TRUE(ssa->received().empty()) << r.print;
    }
}

TEST_F(KelsidPayments, ATerminalThatNeverAnswersGetsThreeSendsThen104With009) {
    for (int i = 0; i < 3; ++i) pad->play(Step::expectFrame(kSilentMs));
    start("1");
    const auto begun = std::chrono::steady_clock::now();
    startPayment();
    EXPECT_EQ(pollStates(), (std::vector<std::string>{gst(103), gst(104)}));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count(), 8.5);
    EXPECT_EQ(ask("ECR;0001;GNE;" + t() + ";"), withChecksum("ECR;0001;GNE;" + t() + ";0;009;"));
    expectScriptDone();
    const std::vector<Unit> sent = frames();
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].bytes, sent[0].bytes);
        const double gap = std::chrono::duration<double>(sent[i].at - sent[i - 1].at).count();
        EXPECT_GE(gap, 2.9) << i;
        EXPECT_LE(gap, 4.5) << i;
    }
}

TEST_F(KelsidPayments, ATerminalThatRefusesEveryFrameEndsThePaymentIn110With011) {
    pad->play({Step::expectFrame(), Step::pause(kFirstPollMs), Step::sendNak()});
    for (int i = 0; i < 2; ++i) pad->play({Step::expectFrame(), Step::sendNak()});
    start("1");
    startPayment();
    EXPECT_EQ(pollStates(), (std::vector<std::string>{gst(103), gst(110)}));
    EXPECT_EQ(ask("ECR;0001;GNE;" + t() + ";"), withChecksum("ECR;0001;GNE;" + t() + ";0;011;"));
    expectScriptDone();
    EXPECT_EQ(frames().size(), 3u);
    EXPECT_EQ(ask("ECR;0001;GSC;" + t() + ";"), withChecksum("ECR;0001;GSC;" + t() + ";0;;"));
}

}  // namespace
