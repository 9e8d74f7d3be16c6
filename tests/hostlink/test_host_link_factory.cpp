// The VAS and MU link factories: which INI keys give the key, the addresses, the time-outs and
// the identifiers, checked through exchanges with the host simulator.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "config/IniRicariche.h"
#include "hostlink/ServerFactory.h"
#include "sim/host_sim.h"
#include "support/cipher_fixture.h"
#include "support/recording_logger.h"
#include "support/test_home.h"
#include "support/thrown_text.h"

namespace {

using hostsim::Reply;
using hostsim::requestFrame;
using testsupport::RecordingLogger;

// Both keys are 16-character clear keys. The INI files below carry them only in wrapped form,
// through wrapWorkingKey.
const std::string kGiftKey =
    "gift-key"
    "-16bytes";
const std::string kMuKey =
    "mu-key-0"
    "-16bytes";
// The INI file name that readIni writes into the test home and parses.
const std::string kIniName = "QX7_MU_ricariche.ini";

std::string line(const std::string& key, const std::string& value) {
    return key + "=" + value + "\n";
}
// Overload for port numbers from the simulator, written in decimal.
std::string line(const std::string& key, unsigned value) {
    return line(key, std::to_string(value));
}

using testsupport::thrownText;

class LinkFactory : public ::testing::Test {
  protected:
    // Resets the test home so that each test starts without an INI file left by an earlier one.
    void SetUp() override { testsupport::resetHome(); }

    void readIni(const std::string& content) {
        testsupport::writeFile(testsupport::homeFile(kIniName), content);
        // ASSERT_TRUE in this void helper stops only the helper on failure. The calling test goes
        // on, and its own expectations then fail.
        ASSERT_TRUE(Ini::Ricariche::leggiIni(testsupport::homeFile(kIniName)));
    }
    // One exchange through a link; true when the host read the clear request.
    bool exchange(Server::IServerComunicator& link, hostsim::HostSim& sim, int endpoint) {
        std::string answer;
        // Counts the frames already seen at this endpoint, so that only the frame from this
        // exchange is checked.
        std::size_t before = sim.received(endpoint).size();
        if (!link.fullSendReceive(requestFrame(link, link.getRupp() + ";00;"), answer))
            return false;
        auto got = sim.received(endpoint);
        // Succeeds only when exactly one new frame arrived, the simulator could decipher it with
        // its own key, and the clear body equals what was sent. A link using the wrong key or the
        // wrong identifiers therefore fails here, even if the transport worked.
        return got.size() == before + 1 && got.back().deciphered &&
               got.back().body == link.getRupp() + ";00;";
    }

    // Records every log line with its level letter; has() looks one up and dump() prints them all
    // when an expectation fails.
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
};

// Both general and _GIFT values are present. The VAS link must take the _GIFT key, identifiers and
// algorithm, and reach endpoint 0 through PORT3/IP3. Endpoint 2, named by PORT_KESTRAVAS behind an
// unresolvable host, is never contacted. ENCRYPTION_ALGO is DES here and still does not cause a
// refusal, because the _GIFT algorithm wins.
TEST_F(LinkFactory, VasTakesTheGiftKeysFirst) {
    hostsim::HostSim sim(hostsim::KeySet::tripleDes(kGiftKey), "MGIFT", 3);
    readIni(line("ENC_KEY", testsupport::wrapWorkingKey(kMuKey)) +
            line("ENC_KEY_GIFT", testsupport::wrapWorkingKey(kGiftKey)) +
            line("PORT3", sim.port(0)) + line("IP3", "127.0.0.1") +
            line("PORT_KESTRAVAS", sim.port(2)) + line("IP_KESTRAVAS", "no-such-host.invalid") +
            line("RUPP", "R-MU") + line("RUPP_GIFT", "R-GIFT") + line("MERCHANT_SERVER", "MMU") +
            line("MERCHANT_SERVER_GIFT", "MGIFT") + line("ENCRYPTION_ALGO", "DES") +
            line("ENCRYPTION_ALGO_GIFT", "TDES"));
    my_unique_ptr<Server::IServerComunicator> vas(Utility::getVas(logger));
    EXPECT_EQ(vas->getRupp(), "R-GIFT");
    EXPECT_EQ(vas->getMerchant(), "MGIFT");
    EXPECT_TRUE(exchange(*vas, sim, 0)) << logger->dump();
    // No connection was ever accepted on endpoint 2, so the KESTRAVAS address was not tried once
    // endpoint 0 answered.
    EXPECT_EQ(sim.accepted(2), 0);
    EXPECT_TRUE(logger->has('D', "Created VAS from libServer v1.0.0.0"));
}

// An empty ENC_KEY_GIFT and no other _GIFT keys: the link must use ENC_KEY, RUPP, MERCHANT_SERVER
// and ENCRYPTION_ALGO. Endpoint 0 refuses connections, so the exchange has to reach the KESTRAVAS
// backup on endpoint 2.
TEST_F(LinkFactory, VasFallsBackToTheGeneralKeys) {
    hostsim::HostSim sim(hostsim::KeySet::tripleDes(kMuKey), "MMU", 3);
    sim.refuse(0);
    readIni(line("ENC_KEY", testsupport::wrapWorkingKey(kMuKey)) + line("ENC_KEY_GIFT", "") +
            line("PORT_KESTRAVAS", sim.port(0)) + line("IP_KESTRAVAS", "127.0.0.1") +
            line("PORT_KESTRAVAS_BACKUP", sim.port(2)) + line("IP_KESTRAVAS_BACKUP", "127.0.0.1") +
            line("RUPP", "R-MU") + line("MERCHANT_SERVER", "MMU") +
            line("ENCRYPTION_ALGO", "TDES"));
    my_unique_ptr<Server::IServerComunicator> vas(Utility::getVas(logger));
    EXPECT_EQ(vas->getRupp(), "R-MU");
    EXPECT_EQ(vas->getMerchant(), "MMU");
    EXPECT_TRUE(exchange(*vas, sim, 2)) << logger->dump();
    // TCP_TMO absent: 5000 ms.
    EXPECT_TRUE(logger->has('W', "Errore connect VAS:Timeout:5000 Socket ErrCode:"));
}

// PORT3 (endpoint 0) refuses, and the link moves to PORT4/IP4 on endpoint 1 before any KESTRAVAS
// backup. The negative TCP_TMO is logged as 5000, the same as an absent one.
TEST_F(LinkFactory, BackupKeysOfTheGiftLink) {
    hostsim::HostSim sim(hostsim::KeySet::tripleDes(kGiftKey), "M", 3);
    sim.refuse(0);
    readIni(line("ENC_KEY_GIFT", testsupport::wrapWorkingKey(kGiftKey)) +
            line("PORT3", sim.port(0)) + line("IP3", "127.0.0.1") + line("PORT4", sim.port(1)) +
            line("IP4", "127.0.0.1") + line("PORT_KESTRAVAS_BACKUP", sim.port(2)) +
            line("IP_KESTRAVAS_BACKUP", "127.0.0.1") + line("MERCHANT_SERVER", "M") +
            line("RUPP", "R") + line("ENCRYPTION_ALGO_GIFT", "TDES") + line("TCP_TMO", "-1"));
    my_unique_ptr<Server::IServerComunicator> vas(Utility::getVas(logger));
    EXPECT_TRUE(exchange(*vas, sim, 1)) << logger->dump();
    EXPECT_EQ(sim.accepted(2), 0);
    EXPECT_TRUE(logger->has('W', "Errore connect VAS:Timeout:5000 Socket ErrCode:"));
}

// Unlike a negative value, 0 is kept as the connect time-out. The exchange result is ignored; only
// the warning logged for the refused first endpoint matters here.
TEST_F(LinkFactory, ConnectTimeOutZeroStaysZero) {
    hostsim::HostSim sim(hostsim::KeySet::tripleDes(kGiftKey), "M");
    sim.refuse(0);
    readIni(line("ENC_KEY_GIFT", testsupport::wrapWorkingKey(kGiftKey)) +
            line("PORT3", sim.port(0)) + line("IP3", "127.0.0.1") + line("PORT4", sim.port(1)) +
            line("IP4", "127.0.0.1") + line("MERCHANT_SERVER", "M") + line("RUPP", "R") +
            line("ENCRYPTION_ALGO", "TDES") + line("TCP_TMO", "0"));
    my_unique_ptr<Server::IServerComunicator> vas(Utility::getVas(logger));
    std::string answer;
    vas->fullSendReceive(requestFrame(*vas, "R;00;"), answer);
    EXPECT_TRUE(logger->has('W', "Errore connect VAS:Timeout:0 Socket ErrCode:")) << logger->dump();
}

TEST_F(LinkFactory, ReceiveWaitFromTheIni) {
    hostsim::HostSim sim(hostsim::KeySet::tripleDes(kGiftKey), "M");
    // The host accepts the connection but never answers, so only the receive time-out can end the
    // exchange.
    sim.setDefault(0, Reply::silence());
    std::string common = line("ENC_KEY_GIFT", testsupport::wrapWorkingKey(kGiftKey)) +
                         line("PORT3", sim.port(0)) + line("IP3", "127.0.0.1") +
                         line("MERCHANT_SERVER", "M") + line("RUPP", "R") +
                         line("ENCRYPTION_ALGO", "TDES");
    // TCP_RCVTMO 1: the silent host is given up after about one second.
    readIni(common + line("TCP_RCVTMO", "1"));
    {
        my_unique_ptr<Server::IServerComunicator> vas(Utility::getVas(logger));
        std::string answer;
        auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(vas->fullSendReceive(requestFrame(*vas, "R;00;"), answer));
        auto took = std::chrono::steady_clock::now() - started;
        // The window from 900 ms to 5 s allows for scheduling delay while still telling a
        // one-second wait apart from the default.
        EXPECT_GE(took, std::chrono::milliseconds(900));
        EXPECT_LT(took, std::chrono::seconds(5));
        EXPECT_TRUE(logger->has('W', "Socket Timeout on Receive. Cycle Num: 0"));
    }
    // TCP_RCVTMO -5: the default 30 s, so the link still waits when the host goes away.
    logger->clear();
    // Kept on the heap so it can be destroyed while the link is still waiting on it.
    auto pending = std::make_unique<hostsim::HostSim>(hostsim::KeySet::tripleDes(kGiftKey), "M");
    pending->setDefault(0, Reply::silence());
    // The second PORT3 line must override the one in common, because the test closes only this
    // simulator to end the wait.
    readIni(common + line("TCP_RCVTMO", "-5") + line("PORT3", pending->port(0)));
    my_unique_ptr<Server::IServerComunicator> vas(Utility::getVas(logger));
    std::string frame = requestFrame(*vas, "R;00;");
    // The exchange runs on another thread so the main thread can observe that it is still blocked.
    auto result = std::async(std::launch::async, [&] {
        std::string answer;
        return vas->fullSendReceive(frame, answer);
    });
    // Still pending after 1.5 s, which is longer than the one-second wait above, so -5 did not
    // give a short time-out.
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout);
    pending.reset();  // closes the connection: the link's wait ends with the peer gone
    EXPECT_FALSE(result.get());
    // The closed peer is reported with socket error code 4 rather than as a receive time-out.
    EXPECT_TRUE(logger->has('W', "Errore sendReceive: Socket ErrCode:4")) << logger->dump();
}

// The MU factory must take the general key, RUPP, MERCHANT_SERVER and ENCRYPTION_ALGO, ignoring
// every _GIFT value, including a DES _GIFT algorithm. PORT1 on endpoint 0 refuses, so the exchange
// must arrive at the KESTRAMU backup on endpoint 2.
TEST_F(LinkFactory, MuTakesTheMuKeys) {
    hostsim::HostSim sim(hostsim::KeySet::tripleDes(kMuKey), "MMU", 3);
    sim.refuse(0);
    readIni(line("ENC_KEY", testsupport::wrapWorkingKey(kMuKey)) +
            line("ENC_KEY_GIFT", testsupport::wrapWorkingKey(kGiftKey)) +
            line("PORT1", sim.port(0)) + line("IP1", "127.0.0.1") +
            line("PORT_KESTRAMU_BACKUP", sim.port(2)) + line("IP_KESTRAMU_BACKUP", "127.0.0.1") +
            line("PORT3", sim.port(1)) + line("IP3", "127.0.0.1") + line("RUPP", "R-MU") +
            line("RUPP_GIFT", "R-GIFT") + line("MERCHANT_SERVER", "MMU") +
            line("MERCHANT_SERVER_GIFT", "MGIFT") + line("ENCRYPTION_ALGO", "TDES") +
            line("ENCRYPTION_ALGO_GIFT", "DES"));
    my_unique_ptr<Server::IServerComunicator> mu(Utility::getMu(logger));
    EXPECT_EQ(mu->getRupp(), "R-MU");
    EXPECT_EQ(mu->getMerchant(), "MMU");
    EXPECT_TRUE(exchange(*mu, sim, 2)) << logger->dump();
    EXPECT_TRUE(logger->has('D', "Created MU from libServer v1.0.0.0"));
    EXPECT_TRUE(logger->has('W', "Errore connect Mu:Timeout:5000"));
}

TEST_F(LinkFactory, Refusals) {
    const std::string key = line("ENC_KEY", testsupport::wrapWorkingKey(kMuKey));
    // With ENCRYPTION_ALGO_GIFT present, the VAS link reads it ahead of ENCRYPTION_ALGO, even
    // though no _GIFT key is set. DES is then refused.
    readIni(key + line("ENCRYPTION_ALGO_GIFT", "DES") + line("ENCRYPTION_ALGO", "TDES"));
    // Deleting the result avoids a leak in case nothing is thrown. thrownText returns the
    // exception text, or "(nothing thrown)".
    EXPECT_EQ(thrownText([&] { delete Utility::getVas(logger); }),
              "ALGORITMO DI CIFRATURA NON SUPPORTATO");
    EXPECT_TRUE(logger->has('W', "Algoritmo di cifratura non TDES:DES"));
    // No algorithm key at all: the getter's sentinel is refused as well.
    readIni(key);
    EXPECT_EQ(thrownText([&] { delete Utility::getVas(logger); }),
              "ALGORITMO DI CIFRATURA NON SUPPORTATO");
    EXPECT_EQ(thrownText([&] { delete Utility::getMu(logger); }),
              "ALGORITMO DI CIFRATURA NON SUPPORTATO");
    // A key enciphered under another master pair unwraps to another key without error.
    readIni(line("ENC_KEY", std::string(32, '7')) + line("ENCRYPTION_ALGO", "TDES"));
    EXPECT_EQ(thrownText([&] { delete Utility::getVas(logger); }), "(nothing thrown)");

    // With the configuration marked as not initialised, both factories refuse before reading any
    // value. These calls also use the logger parameter's default.
    Ini::Ricariche::isInitialized = false;
    EXPECT_EQ(thrownText([&] { delete Utility::getVas(); }), "CONFIG (MU) NON INIZIALIZZATA");
    EXPECT_EQ(thrownText([&] { delete Utility::getMu(); }), "CONFIG (MU) NON INIZIALIZZATA");
}

}  // namespace
