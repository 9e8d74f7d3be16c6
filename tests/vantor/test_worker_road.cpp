// The whole road of a top-up or PIN sale: vantor runs as a child process on the test working
// directory against the MU host simulator, and the test drives it as a cash register over
// port 30101 (submit, poll, read the outcome, confirm or cancel).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/host_sim.h"
#include "support/cash_register.h"
#include "support/child_process.h"
#include "support/day_log.h"
#include "support/test_home.h"
#include "vantor/worker_fixture.h"

using hostsim::BACKUP;
using hostsim::PRIMARY;
using hostsim::Reply;
using testsupport::VANTOR_PORT;
using workertest::kRupp;

namespace {

// Bounds in seconds: a started vantor must open its port within kStartSeconds, and a previous
// holder must free the port within kPortFreeSeconds.
constexpr double kStartSeconds = 15.0;
constexpr double kPortFreeSeconds = 90.0;
// Another program may take the fixed port between the wait and the launch, so start tries up to
// five launches before it fails the test.
constexpr int kStartAttempts = 5;
// kTicket goes into the sale and into the "20" query that reads back the host's operation id;
// kReceipt appears in every host-side body the tests check.
constexpr char kTicket[] = "0000012345";
constexpr char kReceipt[] = "000000000042";

// getline on ';' drops an empty last field, so "a;b;" gives {"a","b"} and "" gives no field at
// all.
std::vector<std::string> fieldsOf(const std::string& answer) {
    std::vector<std::string> fields;
    std::stringstream in(answer);
    std::string f;
    while (std::getline(in, f, ';')) fields.push_back(f);
    return fields;
}

// Field n (from 1) of a cash-register answer; "" when missing.
std::string fieldOf(const std::string& answer, std::size_t n) {
    const auto fields = fieldsOf(answer);
    // An out-of-range n, 0 included, yields "" rather than throwing, so a short or empty answer
    // shows up as a failed comparison.
    return n >= 1 && n <= fields.size() ? fields[n - 1] : "";
}

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::stringstream in(text);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!text.empty() && text.back() == sep) parts.push_back("");
    return parts;
}

// True when process pid holds the socket listening on port (other programs on the machine
// may start a server on the same fixed port at any time).
bool listensOn(pid_t pid, unsigned port) {
    // Only the kernel's IPv4 TCP table is read; its first line is a header and is consumed before
    // the loop.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    char portHex[8];
    // The local address column ends in the port as four upper-case hex digits: 30101 is 0x7595, so
    // the suffix matched is ":7595".
    std::snprintf(portHex, sizeof portHex, ":%04X", port);
    std::vector<std::string> inodes;
    while (std::getline(table, line)) {
        std::istringstream in(line);
        std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
        in >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >>
            inode;
        // State 0A is a listening socket; each matching row's inode is kept in the form the fd
        // symlinks show, "socket:[N]".
        if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, portHex) == 0)
            inodes.push_back("socket:[" + inode + "]");
    }
    // With the error_code overloads, an fd directory that cannot be read (the child already gone)
    // gives an empty iteration and the result false, and a failed read_symlink gives an empty
    // target that matches nothing.
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        for (const auto& inode : inodes) {
            if (target == inode) return true;
        }
    }
    return false;
}

// Each test calls start first: it builds the host simulator, writes the utility INI that points
// vantor at it, and launches vantor, which TearDown stops.
class WorkerRoad : public ::testing::Test {
  protected:
    // Any algo other than "DES" uses the triple-DES key set, while ENCRYPTION_ALGO is written
    // exactly as given.
    void start(const char* algo = "TDES") {
        testsupport::resetHome();
        const bool des = std::string(algo) == "DES";
        sim.reset(new hostsim::HostSim(des ? hostsim::KeySet::singleDes(workertest::kClearKeyDes)
                                           : hostsim::KeySet::tripleDes(workertest::kClearKeyTdes),
                                       workertest::kMerchant));
        // PORT1 and PORT2 send vantor's primary and backup connections to the simulator's two
        // endpoints.
        std::map<std::string, std::string> keys = {
            {"PORT1", std::to_string(sim->port(PRIMARY))},
            {"PORT2", std::to_string(sim->port(BACKUP))},
            {"ENCRYPTION_ALGO", algo},
            {"TCP_TMO", "500"},
            {"TCP_RCVTMO", "1"},
        };
        // Only the DES run sets ENC_KEY here, to the single-DES working key in wrapped form.
        if (des) keys["ENC_KEY"] = workertest::wrapDesWorkingKey(workertest::kClearKeyDes);
        testsupport::writeFile(testsupport::homeFile("QX7_MU_ricariche.ini"),
                               workertest::utilityIni(keys));
        // waitForPort alone could succeed on another program's listener, so an attempt counts only
        // when the listening socket belongs to this child; otherwise the child is stopped and the
        // loop waits for the port again.
        for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
            ASSERT_TRUE(testsupport::waitPortFree(VANTOR_PORT, kPortFreeSeconds));
            vantor.reset(new testsupport::ChildProcess(testsupport::vantorPath(), {}));
            if (vantor->waitForPort(VANTOR_PORT, kStartSeconds) &&
                listensOn(vantor->pid(), VANTOR_PORT))
                return;
            vantor->stop();
            vantor.reset();
        }
        FAIL() << "vantor could not take port " << VANTOR_PORT;
    }
    // running() is read before stop(), since stopping ends the child either way; on any failure
    // the report says whether vantor had ended and adds its error stream.
    void TearDown() override {
        if (!vantor) return;
        const bool ended = !vantor->running();
        vantor->stop();
        if (HasFailure()) {
            ADD_FAILURE() << "vantor " << (ended ? "had ended" : "was running")
                          << "; its error stream:\n"
                          << vantor->err();
        }
    }

    // One request, one answer; submit, finalState and the getters below all go through here.
    std::string ask(const std::string& body) { return testsupport::request(VANTOR_PORT, body); }

    // Submits a starting request; its answer must carry the result "0".
    void submit(const std::string& body) {
        // Field 5 of an answer carries the result; anything other than "0" is a fatal failure in
        // this helper.
        const std::string answer = ask(body);
        ASSERT_EQ(fieldOf(answer, 5), "0") << body << " -> " << answer;
    }

    // Polls "25" until the operation has ended.
    int finalState(double seconds = 10.0) {
        // Polls "25" every 20 ms; 102 and 103 count as still running, and after the deadline the
        // last state is returned as is, so a hung operation fails the caller's comparison with 102
        // or 103.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string stato;
        do {
            const std::string answer = ask("ECR;0001;25;;");
            stato = fieldOf(answer, 6);
            if (stato.empty()) ADD_FAILURE() << "state answer: [" << answer << "]";
            if (stato != "102" && stato != "103") return std::stoi(stato);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        return std::stoi(stato);
    }

    // With the defaults the request reads
    // "ECR;0001;00;0000012345;000000000042;EUR;00001000;TIM10;".
    int sale(const std::string& product = "TIM10") {
        submit(std::string("ECR;0001;00;") + kTicket + ";" + kReceipt + ";EUR;00001000;" + product +
               ";");
        return finalState();
    }
    // "26" and "27" answer the last error's code and text, both in field 6.
    std::string errorCode() { return fieldOf(ask("ECR;0001;26;;"), 6); }
    std::string errorText() { return fieldOf(ask("ECR;0001;27;;"), 6); }
    // The 17 record fields of "28".
    std::vector<std::string> record() {
        // Field 6 of the "28" answer holds the record, with '|' between its fields.
        const std::string answer = ask("ECR;0001;28;;");
        EXPECT_EQ(fieldOf(answer, 5), "0") << answer;
        return split(fieldOf(answer, 6), '|');
    }

    // Declared before vantor, so it is destroyed after the child and outlives its connections.
    std::unique_ptr<hostsim::HostSim> sim;
    std::unique_ptr<testsupport::ChildProcess> vantor;
};

}  // namespace

// A sale, its confirmation in two host reply forms, and its cancellation, each checked both on the
// frame the simulator received and on vantor's outcome.
TEST_F(WorkerRoad, SaleConfirmationAndCancellation) {
    start();
    sim->script(PRIMARY, Reply::good(std::string(kRupp) + ";778899;OK;VENDITA OK"));
    EXPECT_EQ(sale(), 105);
    ASSERT_EQ(sim->received(PRIMARY).size(), 1u);
    const hostsim::Received r = sim->received(PRIMARY)[0];
    EXPECT_TRUE(r.lengthOk && r.checkOk && r.deciphered) << r.frame;
    EXPECT_TRUE(workertest::bodyWithStamp(
        r.body, std::string(kRupp) + ";;00;;" + kReceipt + ";#;TIM10;00001000"))
        << r.body;
    // "20" with the ticket returns the host's operation id padded to ten digits: "778899" becomes
    // "0000778899".
    const std::string id = ask(std::string("ECR;0001;20;") + kTicket + ";");
    EXPECT_EQ(fieldOf(id, 5), "0") << id;
    EXPECT_EQ(fieldOf(id, 6), "0000778899") << id;

    // Confirmation: a long product code takes the plain form; IGNORE_LOCAL is no receipt line.
    sim->script(PRIMARY,
                Reply::good(std::string(kRupp) +
                            ";778899;OK;;PINID;1234567890;20271231;D10;00001000;D12;T1;TIM 10;"
                            "RICEVUTA|OK;IGNORE_LOCAL;r3;r4;r5;r6;TX1"));
    // The confirmation carries the host's id; its host body adds PROVIDER_CHOICE after the amount.
    submit(std::string("ECR;0001;02;778899;") + kReceipt + ";EUR;00001000;PRODUCT123456;");
    EXPECT_EQ(finalState(), 107);
    EXPECT_TRUE(workertest::bodyWithStamp(sim->received(PRIMARY)[1].body,
                                          std::string(kRupp) + ";778899;02;;" + kReceipt +
                                              ";#;PRODUCT123456;00001000;;PROVIDER_CHOICE;"));
    // Record field 1 is the operation id and fields 2 to 16 follow the host reply from PINID on;
    // the '|' inside "RICEVUTA|OK" comes back as '#', IGNORE_LOCAL becomes an empty field, and
    // field 17 is empty.
    const std::vector<std::string> expected = {
        "778899",      "PINID", "1234567890", "20271231", "D10", "00001000", "D12", "T1", "TIM 10",
        "RICEVUTA#OK", "",      "r3",         "r4",       "r5",  "r6",       "TX1", ""};
    EXPECT_EQ(record(), expected);

    // The TSP form: receipt lines appended to the text.
    sim->script(PRIMARY,
                Reply::good(std::string(kRupp) +
                            ";778899;OK;;PINID;PIN;;;;;;;TESTO;l1;l2;l3;l4;l5;;l7;l8;TX2"));
    submit(std::string("ECR;0001;02;778899;") + kReceipt + ";EUR;00001000;TIM10;");
    EXPECT_EQ(finalState(), 107);
    // In this form field 10 gathers the text and the receipt lines joined by newlines with '#' in
    // front, and field 11 stays empty.
    const std::vector<std::string> tsp = record();
    ASSERT_EQ(tsp.size(), 17u);
    EXPECT_EQ(tsp[9], "#TESTO\nl1\nl2\nl3\nl4\n\nl5");
    EXPECT_EQ(tsp[10], "");
    EXPECT_EQ(tsp[15], "TX2");

    sim->script(PRIMARY, Reply::good(std::string(kRupp) + ";778899;OK;ANNULLATO"));
    submit(std::string("ECR;0001;03;778899;") + kReceipt + ";");
    EXPECT_EQ(finalState(), 108);
    // Index 3 is the fourth frame to the primary: the sale, two confirmations, then this
    // cancellation.
    EXPECT_TRUE(workertest::bodyWithStamp(sim->received(PRIMARY)[3].body,
                                          std::string(kRupp) + ";778899;03;;" + kReceipt + ";#;;"));
}

// Host refusals map to code 100 (KO) or 200 (RSKO) with the host's text; broken exchanges map to
// 004 or 003; a refused primary falls over to the backup, and with both refused the code is 002.
TEST_F(WorkerRoad, HostRefusalsAndFailedExchanges) {
    start();
    sim->script(PRIMARY, Reply::good(std::string(kRupp) + ";;KO;PRODOTTO NON DISPONIBILE"));
    EXPECT_EQ(sale(), 104);
    EXPECT_EQ(errorCode(), "100");
    EXPECT_EQ(errorText(), "PRODOTTO NON DISPONIBILE");

    sim->script(PRIMARY, Reply::good(std::string(kRupp) + ";;RSKO;RETE NON DISPONIBILE"));
    EXPECT_EQ(sale(), 104);
    EXPECT_EQ(errorCode(), "200");
    EXPECT_EQ(errorText(), "RETE NON DISPONIBILE");

    // A well-formed body, so each case below breaks only the framing around it.
    const std::string ok = std::string(kRupp) + ";1;OK;";
    struct Case {
        const char* name;
        Reply reply;
        const char* code;
        const char* text;
    } cases[] = {
        {"silence", Reply::silence(), "004", "ERRORE TIMEOUT RICEZIONE DATI TCP"},
        {"check value", Reply::wrongCheck(ok), "003", "ERRORE DATI TCP"},
        {"length field", Reply::wrongLength(ok, -2), "003", "ERRORE DATI TCP"},
        {"over-long",
         Reply::raw(std::string(workertest::kMerchant) + ";ffff;" + std::string(9000, 'a')), "003",
         "ERRORE DATI TCP"},
    };
    for (const auto& c : cases) {
        sim->script(PRIMARY, c.reply);
        EXPECT_EQ(sale(), 104) << c.name;
        EXPECT_EQ(errorCode(), c.code) << c.name;
        EXPECT_EQ(errorText(), c.text) << c.name;
    }

    // With the primary refusing connections the sale goes through on the backup, and the host log
    // records the switch.
    sim->refuse(PRIMARY);
    sim->script(BACKUP, Reply::good(std::string(kRupp) + ";4242;OK;"));
    EXPECT_EQ(sale(), 105);
    EXPECT_EQ(fieldOf(ask(std::string("ECR;0001;20;") + kTicket + ";"), 6), "0000004242");
    EXPECT_EQ(sim->received(BACKUP).size(), 1u);
    EXPECT_TRUE(testsupport::dayLogHas(
        "_hostRIC_debug_log.txt", "[fz_hostthread] [ConnettiHost] ErrConn. now trying backup"));
    EXPECT_TRUE(testsupport::dayLogHas("_hostRIC_debug_log.txt",
                                       "[fz_hostthread] [ConnettiHost] ErrConn#1 Switch:0"));

    // Now neither endpoint accepts a connection.
    sim->refuse(BACKUP);
    EXPECT_EQ(sale(), 104);
    EXPECT_EQ(errorCode(), "002");
    EXPECT_EQ(errorText(), "ERRORE TCP: SERVER RICARICHE");
}

// Single-DES key set with its wrapped working key; the third ';' field of the raw frame must be
// upper-case hexadecimal in this mode.
TEST_F(WorkerRoad, SingleDesSale) {
    start("DES");
    sim->script(PRIMARY, Reply::good(std::string(kRupp) + ";5151;OK;"));
    EXPECT_EQ(sale(), 105);
    const hostsim::Received r = sim->received(PRIMARY).at(0);
    EXPECT_TRUE(r.lengthOk && r.checkOk && r.deciphered) << r.frame;
    EXPECT_TRUE(workertest::isUpperHex(fieldsOf(r.frame).at(2))) << r.frame;
    EXPECT_TRUE(workertest::bodyWithStamp(
        r.body, std::string(kRupp) + ";;00;;" + kReceipt + ";#;TIM10;00001000"))
        << r.body;
    sim->script(PRIMARY, Reply::good(std::string(kRupp) + ";5151;OK;;PINID;PIN;;;;;;;TESTO"));
    submit(std::string("ECR;0001;02;5151;") + kReceipt + ";EUR;00001000;PRODUCT123456;");
    EXPECT_EQ(finalState(), 107);
    // Record field 3 is the host field after PINID, here "PIN".
    EXPECT_EQ(record().at(2), "PIN");
}
