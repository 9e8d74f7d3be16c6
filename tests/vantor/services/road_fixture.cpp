// The cash-register road of vantor against the host simulator: the child process, its
// utility INI and the cash register's requests and queries.
#include "vantor/services/road_fixture.h"

#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "support/cash_register.h"
#include "support/child_process.h"
#include "support/cipher_fixture.h"
#include "support/test_home.h"
#include "vantor/worker/worker_fixture.h"

using hostsim::BACKUP;
using hostsim::PRIMARY;
using testsupport::VANTOR_PORT;

namespace roadtest {

namespace {

// This is the pause between two state polls in finalState.
constexpr int kPollMs = 20;

}  // namespace

const char kGiftMerchant[] = "000000000000777";
const char kGiftRupp[] = "0000000000000777";
const char kGiftKeyTdes[] = "G1ftCardW0rkKey!";
const char kGiftKeyDes[] = "FEDCBA9876543210";

// The answer is split on ';' with getline, so a final ';' adds no empty field: "a;b;" gives
// {"a","b"}.
std::vector<std::string> fieldsOf(const std::string& answer) {
    std::vector<std::string> fields;
    std::stringstream in(answer);
    std::string f;
    while (std::getline(in, f, ';')) fields.push_back(f);
    return fields;
}

// n counts from 1, so n = 0, or n past the last field, gives "".
std::string fieldOf(const std::string& answer, std::size_t n) {
    const auto fields = fieldsOf(answer);
    return n >= 1 && n <= fields.size() ? fields[n - 1] : "";
}

// A final sep adds an empty last part: "x|y|" gives {"x","y",""}, while "" gives no parts.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::stringstream in(text);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!text.empty() && text.back() == sep) parts.push_back("");
    return parts;
}

// Only the first '#' stands for the date-time, and the body must be 14 characters longer than the
// pattern. For example, pattern "A;#;" (4 characters) accepts the 18-character "A;12345678
// 123456;".
bool bodyWithDateTime(const std::string& body, const std::string& pattern) {
    constexpr std::size_t kDateTimeLength = 15;
    constexpr std::size_t kDateDigits = 8;
    const std::size_t at = pattern.find('#');
    if (at == std::string::npos || body.size() != pattern.size() - 1 + kDateTimeLength)
        return false;
    // The text before '#' must match exactly.
    if (body.compare(0, at, pattern, 0, at) != 0) return false;
    for (std::size_t i = 0; i < kDateTimeLength; ++i) {
        const char c = body[at + i];
        // The ninth character (index 8) must be a blank and the other fourteen must be digits.
        const bool ok = i == kDateDigits ? c == ' ' : c >= '0' && c <= '9';
        if (!ok) return false;
    }
    // What follows the 15 date-time characters must equal the pattern after '#', so a second '#'
    // is compared as a literal character.
    return body.compare(at + kDateTimeLength, std::string::npos, pattern, at + 1,
                        std::string::npos) == 0;
}

// Only "DES" selects single DES; any other algo gives triple DES. Any earlier simulator is
// replaced.
void VantorRoad::startSim(const char* algo, int endpoints) {
    const bool des = std::string(algo) == "DES";
    sim.reset(new hostsim::HostSim(des ? hostsim::KeySet::singleDes(workertest::kClearKeyDes)
                                       : hostsim::KeySet::tripleDes(workertest::kClearKeyTdes),
                                   workertest::kMerchant, endpoints));
}

// sim must exist already, since its primary and backup ports fill PORT1 and PORT2. Both INI files
// are written before the child is launched.
void VantorRoad::startVantor(const char* algo, const std::map<std::string, std::string>& extra) {
    testsupport::resetHome();
    const bool des = std::string(algo) == "DES";
    std::map<std::string, std::string> keys = {
        {"PORT1", std::to_string(sim->port(PRIMARY))},
        {"PORT2", std::to_string(sim->port(BACKUP))},
        {"ENCRYPTION_ALGO", algo},
        {"TCP_TMO", "500"},
        {"TCP_RCVTMO", "1"},
    };
    // Only DES adds ENC_KEY here.
    if (des) keys["ENC_KEY"] = workertest::wrapDesWorkingKey(workertest::kClearKeyDes);
    // extra is applied last, so same-named base keys are overridden.
    for (const auto& kv : extra) keys[kv.first] = kv.second;
    testsupport::writeFile(testsupport::homeFile("QX7_MU_ricariche.ini"),
                           workertest::utilityIni(keys));
    // When paymentIni is empty, no payment INI is written.
    if (!paymentIni.empty())
        testsupport::writeFile(testsupport::homeFile("EMV_didazizo.ini"), paymentIni);
    // A null result means the child could not take the port. FAIL then returns and leaves vantor
    // null, so TearDown does nothing.
    vantor = testsupport::startOnOwnPort(testsupport::vantorPath(), VANTOR_PORT);
    if (!vantor) FAIL() << "vantor could not take port " << VANTOR_PORT;
}

// The MU endpoints stay on triple DES keys; giftAlgo sets only the VAS endpoints' keys and the
// matching wrapped ENC_KEY_GIFT.
void VantorRoad::startGift(const std::map<std::string, std::string>& extra, const char* giftAlgo) {
    startSim("TDES", kGiftEndpoints);
    const bool des = std::string(giftAlgo) == "DES";
    for (int vas : {VAS_PRIMARY, VAS_BACKUP}) {
        sim->useKeys(vas,
                     des ? hostsim::KeySet::singleDes(kGiftKeyDes)
                         : hostsim::KeySet::tripleDes(kGiftKeyTdes),
                     kGiftMerchant);
    }
    std::map<std::string, std::string> keys = {
        {"PORT3", std::to_string(sim->port(VAS_PRIMARY))},
        {"PORT4", std::to_string(sim->port(VAS_BACKUP))},
        {"IP_SERVER_NEW_PROTOCOL_EN", "127.0.0.1"},
        {"PORTA_SERVER_NEW_PROTOCOL_EN", std::to_string(sim->port(NEW_PROTOCOL))},
        {"MERCHANT_SERVER_GIFT", kGiftMerchant},
        {"RUPP_GIFT", kGiftRupp},
        {"ENCRYPTION_ALGO_GIFT", giftAlgo},
        {"ENC_KEY_GIFT", des ? workertest::wrapDesWorkingKey(kGiftKeyDes)
                             : testsupport::wrapWorkingKey(kGiftKeyTdes)},
    };
    // extra is merged last, and the map becomes startVantor's extra, so it overrides both the gift
    // keys and the base keys.
    for (const auto& kv : extra) keys[kv.first] = kv.second;
    startVantor("TDES", keys);
}

void VantorRoad::TearDown() {
    if (!vantor) return;
    // ended is read before stop, so the report shows whether the child had exited by itself.
    const bool ended = !vantor->running();
    vantor->stop();
    if (HasFailure()) {
        ADD_FAILURE() << "vantor " << (ended ? "had ended" : "was running")
                      << "; its error stream:\n"
                      << vantor->err();
    }
}

std::string VantorRoad::ask(const std::string& body) {
    return testsupport::request(VANTOR_PORT, body);
}

// ASSERT_EQ returns only from submit, so run still polls after a refused start.
void VantorRoad::submit(const std::string& body) {
    const std::string answer = ask(body);
    ASSERT_EQ(fieldOf(answer, 5), "0") << body << " -> " << answer;
}

// Polls field 6 until it is neither "102" nor "103", polling at least once. On timeout the last
// state seen is returned.
int VantorRoad::finalState(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string stato;
    do {
        const std::string answer = ask("ECR;0001;25;;");
        stato = fieldOf(answer, 6);
        if (stato.empty()) ADD_FAILURE() << "state answer: [" << answer << "]";
        if (stato != "102" && stato != "103") return std::stoi(stato);
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    } while (std::chrono::steady_clock::now() < end);
    return std::stoi(stato);
}

std::string VantorRoad::errorCode() {
    return fieldOf(ask("ECR;0001;26;;"), 6);
}

std::string VantorRoad::errorText() {
    return fieldOf(ask("ECR;0001;27;;"), 6);
}

// The record is field 6, split on '|' with an empty last field kept, so the k-constants index it.
std::vector<std::string> VantorRoad::record() {
    const std::string answer = ask("ECR;0001;28;;");
    EXPECT_EQ(fieldOf(answer, 5), "0") << answer;
    return split(fieldOf(answer, 6), '|');
}

// Error code and text are read only for state 104; otherwise they stay empty.
Outcome VantorRoad::run(const std::string& request) {
    submit(request);
    Outcome o{finalState(), "", ""};
    if (o.state == 104) {
        o.code = errorCode();
        o.text = errorText();
    }
    return o;
}

// The wait is for n + 1 frames because n counts from 0; a default Received is returned when fewer
// arrived.
hostsim::Received VantorRoad::received(int endpoint, std::size_t n) {
    EXPECT_TRUE(sim->waitReceived(endpoint, n + 1));
    const std::vector<hostsim::Received> got = sim->received(endpoint);
    if (got.size() <= n) return hostsim::Received();
    EXPECT_TRUE(got[n].lengthOk && got[n].checkOk && got[n].deciphered) << got[n].frame;
    return got[n];
}

std::string VantorRoad::body(int endpoint, std::size_t n) {
    return received(endpoint, n).body;
}

}  // namespace roadtest
