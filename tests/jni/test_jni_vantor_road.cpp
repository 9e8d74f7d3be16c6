// A Java cash register reaches vantor through libvantor-jni: the Java program runs in its own
// virtual machine, its natives load the real libvantor from the working directory, which talks
// to the vantor program and the host simulator: a gift-card balance, then a PIN sale. The card
// numbers of their texts (the till's gift card, the host's texts) reach the till and the host
// whole, and no log of vantor, libvantor or the bridge shows one: vantor's enciphered lines are
// read deciphered, as anyone holding the program can.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "sim/host_sim.h"
#include "support/card_log_scan.h"
#include "support/child_process.h"
#include "support/cipher_fixture.h"
#include "support/test_home.h"

using hostsim::HostSim;
using hostsim::KeySet;
using hostsim::PRIMARY;
using hostsim::Reply;

namespace {

constexpr unsigned kVantorPort = 30101;
constexpr double kJavaSeconds = 90.0;
constexpr char kClearKey[] = "K3yOfTheMuHost!#";
constexpr char kMerchant[] = "000000000000001";
constexpr char kRupp[] = "0000000000000001";
// Endpoints of the simulator: the MU host's two addresses, then the VAS host's.
constexpr int kEndpoints = 4;
constexpr int VAS_PRIMARY = 2;
// The gift card the Java till sends, which the host's text repeats in groups.
constexpr char kGiftCard[] = "6011000990139424";
constexpr char kGiftCardGrouped[] = "6011 0009 9013 9424";

// vantor's configuration: the MU and VAS hosts on the simulator, one key set for both.
std::string utilityIni(const HostSim& sim) {
    // DEBUG on: libvantor writes every line it has.
    std::string ini = "DATI_CLIENTE=NEGOZIO DI PROVA\nDEBUG=Y\nCOD_EAN_MAPPING=0\nROTATELOGS=N\n";
    for (int endpoint = 0; endpoint < kEndpoints; ++endpoint) {
        const std::string n = std::to_string(endpoint + 1);
        ini += "IP" + n + "=127.0.0.1\nPORT" + n + "=" + std::to_string(sim.port(endpoint)) + "\n";
    }
    const std::string key = testsupport::wrapWorkingKey(kClearKey);
    for (const char* suffix : {"", "_GIFT"}) {
        ini += std::string("RUPP") + suffix + "=" + kRupp + "\nMERCHANT_SERVER" + suffix + "=" +
               kMerchant + "\nENC_KEY" + suffix + "=" + key + "\nENCRYPTION_ALGO" + suffix +
               "=TDES\n";
    }
    return ini + "PROV=EURONET\nTCP_TMO=2000\nTCP_RCVTMO=5\n";
}

class JniVantorRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        testsupport::writeFile(testsupport::homeFile("QX7_MU_ricariche.ini"), utilityIni(sim));
        std::filesystem::copy_file(testsupport::buildDir() + "/libvantor.so",
                                   testsupport::homeFile("libvantor.so"),
                                   std::filesystem::copy_options::overwrite_existing);
        vantor = testsupport::startOnOwnPort(testsupport::vantorPath(), kVantorPort);
        ASSERT_TRUE(vantor) << "vantor could not take port " << kVantorPort;
    }
    void TearDown() override {
        if (vantor) vantor->stop();
        testsupport::resetHome();
    }

    HostSim sim{KeySet::tripleDes(kClearKey), kMerchant, kEndpoints};
    std::unique_ptr<testsupport::ChildProcess> vantor;
};

TEST_F(JniVantorRoad, AJavaCashRegisterReadsABalanceAndSellsAPinThroughTheBridge) {
    sim.script(VAS_PRIMARY, Reply::good(std::string("TERM01;OK;CARTA ") + kGiftCardGrouped +
                                        ";RIGA DUE;SALDO 25,00"));
    sim.script(PRIMARY, Reply::good(std::string(kRupp) + ";4711;OK;Vendita autorizzata;"));
    sim.script(PRIMARY, Reply::good(std::string(kRupp) +
                                    ";4711;OK;Ricarica eseguita;IDPIN0001;PIN1234567890;20271231;"
                                    "D10;1000;D12;TERM0001;Ricarica 10 EUR;Scontrino|PIN;"
                                    "CARTA " +
                                    testsupport::kRunCard + ";R3;R4;R5;R6;TRX0000000000042;"));

    testsupport::ChildProcess java(PELVORIA_JAVA,
                                   {"-cp", PELVORIA_JNI_VANTOR_CLASSES, "bridgecheck.VantorRoad",
                                    testsupport::buildDir() + "/libvantor-jni.so"});
    ASSERT_TRUE(java.waitExit(kJavaSeconds)) << java.out() << java.err();
    EXPECT_EQ(java.exitStatus(), 0) << java.err();
    const std::string out = java.out();
    for (const char* line :
         {"balance 0\n", "balance ticket 10\n", "balance state 107\n", "outcome result 0\n",
          "outcome SALDO 25,00\n", "sale 0\n", "sale state 105\n", "id result 0\n",
          "id 0000004711\n", "id into 12 result 0\n", "id into 12 0000004711\n",
          "id into 14 result 0\n", "id into 14 0000004711\n", "confirmation 0\n",
          "confirmation state 107\n", "data result 0\n", "IdPIN IDPIN0001\n", "PIN PIN1234567890\n",
          "riga1 Scontrino#PIN\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
    EXPECT_NE(out.find(std::string("riga2 CARTA ") + testsupport::kRunCard + "\n"),
              std::string::npos)
        << out;
    ASSERT_TRUE(sim.waitReceived(VAS_PRIMARY, 1));
    EXPECT_NE(sim.received(VAS_PRIMARY)[0].body.find(kGiftCard), std::string::npos);

    const auto scans = testsupport::expectNoCardInAnyLog(
        {kGiftCard, testsupport::kRunCard}, {"_hostRIC_debug_log.txt", "_libRIC_debug_log.txt"},
        {"_MU_lib.txt", "_MU_libJNI.txt"});
    // The numbers were where the scan read, masked.
    const std::string bridgeLog = testsupport::homeLogText(scans, "_MU_libJNI.txt");
    for (const char* masked : {"601100******9424", "453957******1486"})
        EXPECT_NE(bridgeLog.find(masked), std::string::npos) << masked;
    EXPECT_TRUE(testsupport::dayLogHas("_libRIC_debug_log.txt", "601100******9424"));
}

}  // namespace
