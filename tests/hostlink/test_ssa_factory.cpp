// Building the SSA link from the payment INI: address, port, version digits and the logger the
// program chooses.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "base/UtilityText.h"
#include "config/IniDidazizo.h"
#include "hostlink/SsaFactory.h"
#include "hostlink/ssa_log_lines.h"
#include "sim/ssa_host_sim.h"
#include "support/recording_logger.h"
#include "support/test_home.h"

namespace {

using testsupport::homeFile;
using testsupport::RecordingLogger;

std::string iniText(unsigned port) {
    return "SERIALE=COM1\nPOS=INGENICO\nIPSSASERVER=127.0.0.1\nPORTASSASERVER=" +
           std::to_string(port) +
           "\nSSA_NOTIFICATIONS=1\nTIPO_SCAMBIO_IMPORTO=RS232\nIP_POS=127.0.0.1\n"
           "PORT_POS_BPE=9999\n";
}

TEST(SsaFactory, UnreadConfigurationPropagates) {
    Ini::Didazizo::initialize();
    try {
        std::unique_ptr<Server::Ssa> ssa(Utility::getSsa(nullptr));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CONFIG (EMV) NON INIZIALIZZATA");
    }
}

// The link reaches the configured host and writes to the logger it was given.
TEST(SsaFactory, LinkFromThePaymentIni) {
    testsupport::resetHome();
    sim::SsaHostSim host;
    testsupport::writeFile(homeFile("EMV_didazizo.ini"), iniText(host.port()));
    ASSERT_TRUE(Ini::Didazizo::leggiIni(homeFile("EMV_didazizo.ini")));
    auto log = std::make_shared<RecordingLogger>();
    std::unique_ptr<Server::Ssa> ssa(Utility::getSsa(log));
    EXPECT_TRUE(ssatest::hasLine(*log, 'D', "Created SSA from libServer v1.0.0.0"));
    // The notification goes to the configured address with the program's identifier.
    host.push(sim::SsaStep::answer("OK", "RANGHI_CODE", "09"));
    char result[2048] = {0};
    EXPECT_EQ(ssa->sendTransactions("PEL-!-ZQLV.LIBR;X000000000002024;***;BODY;", true, result), 1);
    EXPECT_STREQ(result, "09");
    ASSERT_TRUE(host.waitServed(1, 5000));
    EXPECT_EQ(host.received().at(0).rupp, "X00000000000" + Utility::getLibVersionOnlyDigits());
    std::unique_ptr<Server::Ssa> onHostLog(Utility::getSsa());
    EXPECT_NE(onHostLog.get(), nullptr);
}

}  // namespace
