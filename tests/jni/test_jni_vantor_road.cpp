// A Java cash register reaches vantor through libvantor-jni: the Java program runs in its own
// virtual machine, its natives load the real libvantor from the working directory, which talks
// to the vantor program and the host simulator: a gift-card balance, then a PIN sale.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "sim/host_sim.h"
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

// vantor's configuration: the MU and VAS hosts on the simulator, one key set for both.
std::string utilityIni(const HostSim& sim) {
    std::string ini = "DATI_CLIENTE=NEGOZIO DI PROVA\nDEBUG=N\nCOD_EAN_MAPPING=0\nROTATELOGS=N\n";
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
    sim.script(VAS_PRIMARY, Reply::good("TERM01;OK;TESTO;RIGA DUE;SALDO 25,00"));
    sim.script(PRIMARY, Reply::good(std::string(kRupp) + ";4711;OK;Vendita autorizzata;"));
    sim.script(PRIMARY, Reply::good(std::string(kRupp) +
                                    ";4711;OK;Ricarica eseguita;IDPIN0001;PIN1234567890;20271231;"
                                    "D10;1000;D12;TERM0001;Ricarica 10 EUR;Scontrino|PIN;"
                                    "R2;R3;R4;R5;R6;TRX0000000000042;"));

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
}

}  // namespace
