// The cash-register road of vantor against the host simulator: the child process, its
// utility INI and the cash register's requests and queries.
#include "vantor/road_fixture.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/cash_register.h"
#include "support/cipher_fixture.h"
#include "support/test_home.h"
#include "vantor/worker_fixture.h"

using hostsim::BACKUP;
using hostsim::PRIMARY;
using testsupport::VANTOR_PORT;

namespace roadtest {

namespace {

// A port still held by another program is awaited for up to kPortFreeSeconds before each launch,
// and each launched child then has kStartSeconds to open the port.
constexpr double kStartSeconds = 15.0;
constexpr double kPortFreeSeconds = 90.0;
// Each retry covers the case where another program took the fixed port first; kPollMs is the pause
// between two state polls in finalState.
constexpr int kStartAttempts = 5;
constexpr int kPollMs = 20;

// True when process pid holds the socket listening on port (other programs on the machine
// may start a server on the same fixed port at any time).
bool listensOn(pid_t pid, unsigned port) {
    // Reads the kernel's IPv4 TCP socket table; the first getline skips its header row.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    char portHex[8];
    // Local addresses in the table end in a colon and four upper-case hex digits, so port 30101
    // becomes ":7595" (30101 = 0x7595).
    std::snprintf(portHex, sizeof portHex, ":%04X", port);
    // Inode names are kept in the "socket:[inode]" form that the process's fd symlinks point to,
    // so they can be compared directly.
    std::vector<std::string> inodes;
    while (std::getline(table, line)) {
        std::istringstream in(line);
        // Rows are read as whitespace-separated columns, and the inode is the tenth column.
        std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
        in >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >>
            inode;
        // Only rows in state "0A", which the table uses for listening sockets, are kept. The size
        // check makes sure five characters exist before comparing the port suffix.
        if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, portHex) == 0)
            inodes.push_back("socket:[" + inode + "]");
    }
    // The error_code overloads do not throw: if the fd directory cannot be read (for example,
    // because the process has already exited), the loop sees no entries, and a link that cannot be
    // read gives an empty target that matches no inode.
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        for (const auto& inode : inodes) {
            // A match shows that this pid owns the listening socket, and not merely that something
            // is listening on the port.
            if (target == inode) return true;
        }
    }
    // The result is also false when no listening row for the port was found at all.
    return false;
}

}  // namespace

const char kGiftMerchant[] = "000000000000777";
const char kGiftRupp[] = "0000000000000777";
const char kGiftKeyTdes[] = "G1ftCardW0rkKey!";
const char kGiftKeyDes[] = "FEDCBA9876543210";

// The answer is split with getline on ';', so a final ';' adds no empty field: "a;b;" gives
// {"a","b"}, and an empty answer gives no fields.
std::vector<std::string> fieldsOf(const std::string& answer) {
    std::vector<std::string> fields;
    std::stringstream in(answer);
    std::string f;
    while (std::getline(in, f, ';')) fields.push_back(f);
    return fields;
}

// n counts from 1. For "a;b;c", n = 2 gives "b", while n = 0 or n = 4 gives "".
std::string fieldOf(const std::string& answer, std::size_t n) {
    const auto fields = fieldsOf(answer);
    return n >= 1 && n <= fields.size() ? fields[n - 1] : "";
}

// Unlike fieldsOf, this keeps the empty part after a final sep: "x|y|" gives {"x","y",""}, and ""
// gives no parts.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::stringstream in(text);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!text.empty() && text.back() == sep) parts.push_back("");
    return parts;
}

// Only the exact string "DES" selects single DES; any other value gives triple DES. Any earlier
// simulator is replaced.
void VantorRoad::startSim(const char* algo, int endpoints) {
    const bool des = std::string(algo) == "DES";
    sim.reset(new hostsim::HostSim(des ? hostsim::KeySet::singleDes(workertest::kClearKeyDes)
                                       : hostsim::KeySet::tripleDes(workertest::kClearKeyTdes),
                                   workertest::kMerchant, endpoints));
}

// The home is reset and both INI files are written before the child is launched. sim must already
// exist, because its ports fill PORT1 and PORT2.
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
    // Only DES adds an ENC_KEY entry here; for triple DES the base keys carry none.
    if (des) keys["ENC_KEY"] = workertest::wrapDesWorkingKey(workertest::kClearKeyDes);
    // extra is applied last, so its entries replace base keys with the same name.
    for (const auto& kv : extra) keys[kv.first] = kv.second;
    testsupport::writeFile(testsupport::homeFile("QX7_MU_ricariche.ini"),
                           workertest::utilityIni(keys));
    // An empty paymentIni means no payment INI is written.
    if (!paymentIni.empty())
        testsupport::writeFile(testsupport::homeFile("EMV_didazizo.ini"), paymentIni);
    // Each attempt waits for the port, launches the child, and keeps it only if it both opened the
    // port and owns the listening socket; otherwise the child is stopped and discarded before the
    // next try.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        ASSERT_TRUE(testsupport::waitPortFree(VANTOR_PORT, kPortFreeSeconds));
        vantor.reset(new testsupport::ChildProcess(testsupport::vantorPath(), {}));
        if (vantor->waitForPort(VANTOR_PORT, kStartSeconds) &&
            listensOn(vantor->pid(), VANTOR_PORT))
            return;
        vantor->stop();
        vantor.reset();
    }
    // This is reached after kStartAttempts failures. vantor is then null, so TearDown has nothing
    // to stop.
    FAIL() << "vantor could not take port " << VANTOR_PORT;
}

// The MU endpoints always use triple DES keys here; giftAlgo only chooses the key set of the two
// VAS endpoints and the wrapped ENC_KEY_GIFT.
void VantorRoad::startGift(const std::map<std::string, std::string>& extra, const char* giftAlgo) {
    startSim("TDES", kGiftEndpoints);
    const bool des = std::string(giftAlgo) == "DES";
    for (int vas : {VAS_PRIMARY, VAS_BACKUP}) {
        sim->useKeys(vas,
                     des ? hostsim::KeySet::singleDes(kGiftKeyDes)
                         : hostsim::KeySet::tripleDes(kGiftKeyTdes),
                     kGiftMerchant);
    }
    // extra is merged last and the whole map is passed to startVantor as its extra, so these gift
    // keys override startVantor's base keys and extra overrides both.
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
    for (const auto& kv : extra) keys[kv.first] = kv.second;
    startVantor("TDES", keys);
}

// ended is read before stop, so the report can tell whether the child had exited by itself.
void VantorRoad::TearDown() {
    if (!vantor) return;
    const bool ended = !vantor->running();
    vantor->stop();
    // The child's error stream is attached only when the test has already failed.
    if (HasFailure()) {
        ADD_FAILURE() << "vantor " << (ended ? "had ended" : "was running")
                      << "; its error stream:\n"
                      << vantor->err();
    }
}

std::string VantorRoad::ask(const std::string& body) {
    return testsupport::request(VANTOR_PORT, body);
}

// ASSERT_EQ returns only from submit, so a caller such as run still goes on to poll after a
// refused start.
void VantorRoad::submit(const std::string& body) {
    const std::string answer = ask(body);
    ASSERT_EQ(fieldOf(answer, 5), "0") << body << " -> " << answer;
}

// Polls field 6 of the state answer until it is neither "102" nor "103". The do-while makes at
// least one poll even when seconds is zero, and on timeout the last state seen is returned, which
// may still be 102 or 103.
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

// Field 5 must be "0"; field 6 is split on '|' with any empty last field kept, so indexes such as
// kMsgEsito stay in place.
std::vector<std::string> VantorRoad::record() {
    const std::string answer = ask("ECR;0001;28;;");
    EXPECT_EQ(fieldOf(answer, 5), "0") << answer;
    return split(fieldOf(answer, 6), '|');
}

// The error code and text are queried only when the final state is 104; otherwise both stay empty.
Outcome VantorRoad::run(const std::string& request) {
    submit(request);
    Outcome o{finalState(), "", ""};
    if (o.state == 104) {
        o.code = errorCode();
        o.text = errorText();
    }
    return o;
}

// The wait is for n + 1 frames because n counts from 0. When fewer arrived, a default Received is
// returned after the failure is recorded.
hostsim::Received VantorRoad::received(int endpoint, std::size_t n) {
    EXPECT_TRUE(sim->waitReceived(endpoint, n + 1));
    const std::vector<hostsim::Received> got = sim->received(endpoint);
    if (got.size() <= n) return hostsim::Received();
    EXPECT_TRUE(got[n].lengthOk && got[n].checkOk && got[n].deciphered) << got[n].frame;
    return got[n];
}

// When the frame is missing, this returns the body of the default Received from received.
std::string VantorRoad::body(int endpoint, std::size_t n) {
    return received(endpoint, n).body;
}

}  // namespace roadtest
