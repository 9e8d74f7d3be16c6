// The whole road of a top-up or PIN sale: vantor runs as a child process on the test working
// directory against the MU host simulator, and the test drives it as a cash register over
// port 30101 (submit, poll, read the outcome, confirm or cancel).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/host_sim.h"
#include "support/day_log.h"
#include "vantor/services/road_fixture.h"
#include "vantor/worker/worker_fixture.h"

using hostsim::BACKUP;
using hostsim::PRIMARY;
using hostsim::Reply;
using roadtest::fieldOf;
using roadtest::fieldsOf;
using workertest::kRupp;

namespace {

// These values are spliced into the requests and into the bodies the host is expected to receive.
constexpr char kTicket[] = "0000012345";
constexpr char kReceipt[] = "000000000042";

class WorkerRoad : public roadtest::VantorRoad {
  protected:
    // Sends a request with function code 00 for the given product and returns the final state the
    // register reads back. These requests end with ';' and carry no trailing "5F".
    int sale(const std::string& product = "TIM10") {
        submit(std::string("ECR;0001;00;") + kTicket + ";" + kReceipt + ";EUR;00001000;" + product +
               ";");
        return finalState();
    }
};

}  // namespace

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
    // Function code 20 asks about the ticket just sold. Field 6 holds the host's operation id,
    // left-padded with zeros to 10 digits.
    const std::string id = ask(std::string("ECR;0001;20;") + kTicket + ";");
    EXPECT_EQ(fieldOf(id, 5), "0") << id;
    EXPECT_EQ(fieldOf(id, 6), "0000778899") << id;

    // Confirmation: a long product code takes the plain form; IGNORE_LOCAL is no receipt line.
    sim->script(PRIMARY,
                Reply::good(std::string(kRupp) +
                            ";778899;OK;;PINID;1234567890;20271231;D10;00001000;D12;T1;TIM 10;"
                            "RICEVUTA|OK;IGNORE_LOCAL;r3;r4;r5;r6;TX1"));
    submit(std::string("ECR;0001;02;778899;") + kReceipt + ";EUR;00001000;PRODUCT123456;");
    EXPECT_EQ(finalState(), 107);
    EXPECT_TRUE(workertest::bodyWithStamp(sim->received(PRIMARY)[1].body,
                                          std::string(kRupp) + ";778899;02;;" + kReceipt +
                                              ";#;PRODUCT123456;00001000;;PROVIDER_CHOICE;"));
    // record() returns the stored sale as 17 fields. The receipt's '|' appears as '#', and
    // IGNORE_LOCAL leaves its field empty.
    const std::vector<std::string> expected = {
        "778899",      "PINID", "1234567890", "20271231", "D10", "00001000", "D12", "T1", "TIM 10",
        "RICEVUTA#OK", "",      "r3",         "r4",       "r5",  "r6",       "TX1", ""};
    EXPECT_EQ(record(), expected);

    // The TSP form: receipt lines appended to the text.
    sim->script(PRIMARY,
                Reply::good(std::string(kRupp) +
                            ";778899;OK;;PINID;PIN;;;;;;;TESTO;l1;l2;l3;l4;l5;;l7;l8;TX2"));
    // TIM10 is a short product code. The answer's text and lines all land in record index 9 as the
    // string expected below, and index 10 stays empty.
    submit(std::string("ECR;0001;02;778899;") + kReceipt + ";EUR;00001000;TIM10;");
    EXPECT_EQ(finalState(), 107);
    const std::vector<std::string> tsp = record();
    ASSERT_EQ(tsp.size(), 17u);
    EXPECT_EQ(tsp[9], "#TESTO\nl1\nl2\nl3\nl4\n\nl5");
    EXPECT_EQ(tsp[10], "");
    EXPECT_EQ(tsp[15], "TX2");

    sim->script(PRIMARY, Reply::good(std::string(kRupp) + ";778899;OK;ANNULLATO"));
    submit(std::string("ECR;0001;03;778899;") + kReceipt + ";");
    EXPECT_EQ(finalState(), 108);
    // The frames so far are the sale, two confirmations and this cancellation, so it is at index
    // 3. The query with code 20 sent nothing to the host.
    EXPECT_TRUE(workertest::bodyWithStamp(sim->received(PRIMARY)[3].body,
                                          std::string(kRupp) + ";778899;03;;" + kReceipt + ";#;;"));
}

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

    // Each failing exchange must carry the same code and text to the register as in the in-process
    // tests.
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

    // The primary stays refused for the rest of the test. The sale goes to the backup, and the
    // worker's day log must record the switch.
    sim->refuse(PRIMARY);
    sim->script(BACKUP, Reply::good(std::string(kRupp) + ";4242;OK;"));
    EXPECT_EQ(sale(), 105);
    EXPECT_EQ(fieldOf(ask(std::string("ECR;0001;20;") + kTicket + ";"), 6), "0000004242");
    EXPECT_EQ(sim->received(BACKUP).size(), 1u);
    EXPECT_TRUE(testsupport::dayLogHas(
        "_hostRIC_debug_log.txt", "[fz_hostthread] [ConnettiHost] ErrConn. now trying backup"));
    EXPECT_TRUE(testsupport::dayLogHas("_hostRIC_debug_log.txt",
                                       "[fz_hostthread] [ConnettiHost] ErrConn#1 Switch:0"));

    // With both endpoints refusing, the sale ends at 104 with code 002.
    sim->refuse(BACKUP);
    EXPECT_EQ(sale(), 104);
    EXPECT_EQ(errorCode(), "002");
    EXPECT_EQ(errorText(), "ERRORE TCP: SERVER RICARICHE");
}

TEST_F(WorkerRoad, SingleDesSale) {
    start("DES");
    sim->script(PRIMARY, Reply::good(std::string(kRupp) + ";5151;OK;"));
    EXPECT_EQ(sale(), 105);
    const hostsim::Received r = sim->received(PRIMARY).at(0);
    EXPECT_TRUE(r.lengthOk && r.checkOk && r.deciphered) << r.frame;
    // fieldsOf counts from 0, so index 2 is the cipher field, the same one that field(frame, 3)
    // reads in the in-process tests.
    EXPECT_TRUE(workertest::isUpperHex(fieldsOf(r.frame).at(2))) << r.frame;
    EXPECT_TRUE(workertest::bodyWithStamp(
        r.body, std::string(kRupp) + ";;00;;" + kReceipt + ";#;TIM10;00001000"))
        << r.body;
    sim->script(PRIMARY, Reply::good(std::string(kRupp) + ";5151;OK;;PINID;PIN;;;;;;;TESTO"));
    submit(std::string("ECR;0001;02;5151;") + kReceipt + ";EUR;00001000;PRODUCT123456;");
    EXPECT_EQ(finalState(), 107);
    EXPECT_EQ(record().at(2), "PIN");
}
