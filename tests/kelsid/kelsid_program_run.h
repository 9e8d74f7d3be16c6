// Fixture of the tests that run the kelsid program as a child process on the test working
// directory, its PIN pad on the emulator and its notifications to the SSA host simulator, and
// drive it over port 30000 as a cash register does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kelsid/setup/ReceiptText.h"
#include "sim/pinpad_emulator.h"
#include "sim/ssa_host_sim.h"
#include "support/cash_register.h"
#include "support/child_process.h"
#include "support/test_home.h"

namespace kelsidrun {

using pinpadsim::PinpadEmulator;
using pinpadsim::Step;
using pinpadsim::Unit;
using testsupport::withChecksum;

constexpr double kStartSeconds = 15.0;
constexpr double kPortFreeSeconds = 90.0;
constexpr double kFinalSeconds = 30.0;
constexpr int kScriptMs = 20000;
constexpr char TICKET[] = "1234567890";
constexpr char BOLD[] = "1";  // GRASSETTO and NORMALE of the sample configuration
constexpr char NORMAL[] = "0";
constexpr int kFirstPollMs = 300;  // the terminal's pause: the cash register's first poll sees 103
constexpr useconds_t kPollPauseUs = 50000;

// Where the line of key starts in the configuration text, or npos.
inline std::size_t keyLine(const std::string& ini, const std::string& key) {
    if (ini.compare(0, key.size() + 1, key + "=") == 0) return 0;
    const std::size_t at = ini.find("\n" + key + "=");
    return at == std::string::npos ? at : at + 1;
}

// The configuration text with key set to value: its line replaced, or one added at the end.
inline void setKey(std::string& ini, const std::string& key, const std::string& value) {
    const std::size_t at = keyLine(ini, key);
    if (at == std::string::npos) {
        ini += key + "=" + value + "\n";
        return;
    }
    const std::size_t end = ini.find('\n', at);
    ini.replace(at, end == std::string::npos ? std::string::npos : end - at, key + "=" + value);
}

// Receipt bytes of the Ingenico family as the cash register reads them.
inline std::string convertedReceipt(const std::string& bytes) {
    char text[8000] = {0};
    ReceiptText::EstraiScontrino(bytes.data(), bytes.size(), 1, BOLD, NORMAL, text, sizeof text);
    return text;
}

class KelsidProgramRun : public ::testing::Test {
  protected:
    void SetUp() override { fresh(); }
    void TearDown() override { stopKelsid(); }

    // An empty working directory, a new emulator on TCP and a new simulator.
    void fresh() {
        testsupport::resetHome();
        pad.reset(new PinpadEmulator(pinpadsim::listenTcp()));
        ssa.reset(new sim::SsaHostSim());
    }
    // The next row of a table starts afresh: kelsid stopped, an empty working directory, a new
    // emulator and simulator (the first row has them from SetUp).
    void nextRow() {
        if (!kelsid) return;
        stopKelsid();
        fresh();
    }
    void stopKelsid() {
        if (kelsid) kelsid->stop();
        kelsid.reset();
    }

    // kelsid on the sample configuration pointed at the emulator over TCP (every port of the
    // terminal) and at the simulator, notifications on; keys: further settings.
    void start(const std::map<std::string, std::string>& keys = {}) {
        std::string ini =
            testsupport::readFile(std::string(PELVORIA_SOURCE_DIR) + "/sample/EMV_didazizo.ini");
        const std::string padPort = std::to_string(pad->port());
        std::map<std::string, std::string> all = {{"TIPO_SCAMBIO_IMPORTO", "ETHERNET"},
                                                  {"IP_POS", "127.0.0.1"},
                                                  {"PORT_POS", padPort},
                                                  {"PORT_POS_BPE", padPort},
                                                  {"PORTASSASERVER", std::to_string(ssa->port())},
                                                  {"SSA_NOTIFICATIONS", "1"},
                                                  {"ABIL_CHIUS_SCON", "1"},
                                                  {"STAMPA_TR_KO_CASSA", "1"}};
        for (const auto& k : keys) all[k.first] = k.second;
        for (const auto& k : all) setKey(ini, k.first, k.second);
        testsupport::writeFile(testsupport::homeFile("EMV_didazizo.ini"), ini);
        testsupport::writeFile(testsupport::homeFile("_termid.txt"), pinpadsim::kTerminalId);
        ASSERT_TRUE(testsupport::waitPortFree(testsupport::KELSID_PORT, kPortFreeSeconds));
        kelsid.reset(new testsupport::ChildProcess(testsupport::kelsidPath(), {}));
        ASSERT_TRUE(kelsid->waitForPort(testsupport::KELSID_PORT, kStartSeconds)) << kelsid->err();
    }

    static std::string ask(const std::string& body) {
        return testsupport::request(testsupport::KELSID_PORT, body);
    }
    // The ticket of the running operation, as the queries carry it ("" for totals and closings).
    std::string t() const { return ticket; }
    std::string gst(int state) const {
        return withChecksum("ECR;0001;GST;" + t() + ";0;" + std::to_string(state) + ";");
    }
    std::string gne(const std::string& code) const {
        return withChecksum("ECR;0001;GNE;" + t() + ";0;" + code + ";");
    }
    std::string gsc(const std::string& receipt) const {
        return withChecksum("ECR;0001;GSC;" + t() + ";0;" + receipt + ";");
    }
    // The states GST gives, in order, until one that is not 103.
    std::vector<std::string> pollStates() const {
        std::vector<std::string> seen;
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(kFinalSeconds);
        while (std::chrono::steady_clock::now() < until) {
            const std::string answer = ask("ECR;0001;GST;" + t() + ";");
            if (seen.empty() || seen.back() != answer) seen.push_back(answer);
            if (answer != gst(103)) break;
            usleep(kPollPauseUs);
        }
        return seen;
    }
    std::vector<std::string> polledTo(int state) const { return {gst(103), gst(state)}; }

    // Until done holds (false once kFinalSeconds have passed): what kelsid's sender does
    // after the final state.
    static bool waitFor(const std::function<bool()>& done) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(kFinalSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            usleep(kPollPauseUs);
        }
        return true;
    }

    void startPayment() const {
        EXPECT_EQ(ask("ECR;0001;PGM;" + t() + ";R1;EUR;1250;"),
                  withChecksum("ECR;0001;PGM;" + t() + ";0;"));
    }
    void expectScriptDone() {
        ASSERT_TRUE(pad->waitDone(kScriptMs));
        EXPECT_EQ(pad->failures(), std::vector<std::string>{});
    }
    // The terminal's side of a payment of the Ingenico family: the request acknowledged after
    // the cash register's first poll, the amount request, the amount answer acknowledged, then
    // the payment answer and what kelsid makes of it (its ACK unless told).
    static std::vector<Step> paymentScript(const std::string& answer,
                                           const Step& closing = Step::expectAck()) {
        return {Step::expectFrame(),
                Step::pause(kFirstPollMs),
                Step::sendAck(),
                Step::sendFrame(pinpadsim::ingenico::amountRequest()),
                Step::expectAck(),
                Step::expectFrame(),
                Step::sendAck(),
                Step::sendFrame(answer),
                closing};
    }
    // The terminal's side of totals or a closing: the request acknowledged, then each acquirer's
    // answer, each acknowledged by kelsid.
    static std::vector<Step> acquirerScript(const std::vector<std::string>& answers) {
        std::vector<Step> script = {Step::expectFrame(), Step::pause(kFirstPollMs),
                                    Step::sendAck()};
        for (const std::string& a : answers) {
            script.push_back(Step::sendFrame(a));
            script.push_back(Step::expectAck());
        }
        return script;
    }
    // True when a notification the SSA host took holds part.
    bool ssaGot(const std::string& part) const {
        for (const sim::SsaReceived& r : ssa->received())
            if (r.clear.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<Unit> frames() const {
        std::vector<Unit> out;
        for (const Unit& u : pad->units())
            if (u.kind == Unit::Kind::Frame) out.push_back(u);
        return out;
    }

    std::string ticket = TICKET;
    std::unique_ptr<PinpadEmulator> pad;
    std::unique_ptr<sim::SsaHostSim> ssa;
    std::unique_ptr<testsupport::ChildProcess> kelsid;
};

}  // namespace kelsidrun
