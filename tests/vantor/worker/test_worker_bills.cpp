// The worker's bill branches in process: the final state written only after the error code and
// text it announces, the bill receipt across a verification and its confirmations, and a
// message whose frame would pass its buffer refused before anything is sent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/IniRicariche.h"
#include "sim/host_sim.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/worker_fixture.h"

using hostsim::Reply;
using workertest::FirstSight;
using workertest::kMerchant;
using workertest::msgErr;
using workertest::numErr;
using workertest::watch;

namespace {

constexpr int kVasPrimary = 2;
constexpr int kVasBackup = 3;
constexpr int kEndpoints = 4;

std::string receipt() {
    char text[SCONTRINO_SIZE] = {0};
    getScontrino(text);
    return text;
}

class WorkerBills : public ::testing::Test {
  protected:
    void start(const std::string& giftMerchant = kMerchant) {
        sim.reset(new hostsim::HostSim(hostsim::KeySet::tripleDes(workertest::kClearKeyTdes),
                                       giftMerchant, kEndpoints));
        workertest::configure({{"PORT3", std::to_string(sim->port(kVasPrimary))},
                               {"PORT4", std::to_string(sim->port(kVasBackup))},
                               {"MERCHANT_SERVER_GIFT", giftMerchant}});
        worker = workertest::preparedWorker();
        std::memset(&DatiOper, 0, sizeof DatiOper);
        setSTATO(0);
        setNumErr("000");
        setScontrino("");
    }
    std::unique_ptr<hostsim::HostSim> sim;
    std::unique_ptr<HostThread> worker;
};

}  // namespace

TEST_F(WorkerBills, TheFinalStateComesAfterItsErrorCodeAndText) {
    start();
    const std::string text(80, 'T');
    for (int round = 0; round < 20; ++round) {
        // The parser shortens the host's text after the refusal wrote it whole.
        sim->script(kVasPrimary, Reply::good("TERM;KO;C;" + text));
        FirstSight seen =
            watch([&] { worker->ramoBolleteUtenza("ECR;EUR;69;0000000001;ACC;1234;N;5F"); });
        EXPECT_EQ(seen.state, 104);
        EXPECT_EQ(seen.code, "100");
        EXPECT_EQ(seen.text, text.substr(0, 49));

        sim->script(kVasPrimary, Reply::good("TERM;RSKO;C;RETE"));
        seen = watch([&] { worker->ramoBolleteUtenza("ECR;EUR;70;REF;150;5F"); });
        EXPECT_EQ(seen.state, 104);
        EXPECT_EQ(seen.code, "200");
        EXPECT_EQ(seen.text, "RETE");

        sim->script(kVasPrimary, Reply::good("TERM;KO;E1234;NO"));
        seen = watch([&] { worker->ramoPosteBolletino("ECR;EUR;48;REF;5F"); });
        EXPECT_EQ(seen.state, 104);
        EXPECT_EQ(seen.code, "100");
        EXPECT_EQ(seen.text, "E12|NO");
    }
}

TEST_F(WorkerBills, AConfirmationPrintsItsOwnCommissionNeverAnEarlierOne) {
    start();
    sim->script(kVasPrimary, Reply::good("TERM;OK;C;T;RIGA;ESITO;RICEVUTA"));
    worker->ramoBolleteUtenza("ECR;EUR;69;0000000001;ACC;1234;N;5F");
    EXPECT_EQ(getSTATO(), ATT_CONF);
    EXPECT_EQ(receipt(), "RICEVUTA$1234");

    // The verified bill's reference, refused by the host, then confirmed with another
    // commission (a text that is not a number, as received): the receipt carries the last one.
    sim->script(kVasPrimary, Reply::good("TERM;KO;C;NO"));
    worker->ramoBolleteUtenza("ECR;EUR;70;RIGA;150;5F");
    EXPECT_EQ(getSTATO(), TRN_KO);
    EXPECT_EQ(receipt(), "RICEVUTA$1234$150");
    sim->script(kVasPrimary, Reply::good("TERM;OK;"));
    worker->ramoBolleteUtenza("ECR;EUR;70;RIGA;X9;5F");
    EXPECT_EQ(getSTATO(), CONFERMATO);
    EXPECT_EQ(receipt(), "RICEVUTA$1234$X9");

    // Another reference leaves no receipt; the verified bill's next confirmation has it back.
    sim->script(kVasPrimary, Reply::good("TERM;OK;"));
    worker->ramoBolleteUtenza("ECR;EUR;70;ALTRA;200;5F");
    EXPECT_EQ(getSTATO(), CONFERMATO);
    EXPECT_EQ(receipt(), "");
    sim->script(kVasPrimary, Reply::good("TERM;OK;"));
    worker->ramoBolleteUtenza("ECR;EUR;70;RIGA;7;5F");
    EXPECT_EQ(receipt(), "RICEVUTA$1234$7");

    // A new verification starts it afresh, even when refused, and its refusal leaves no bill to
    // print for the old reference.
    sim->script(kVasPrimary, Reply::good("TERM;KO;C;NO"));
    worker->ramoBolleteUtenza("ECR;EUR;69;0000000001;ACC;1234;N;5F");
    EXPECT_EQ(receipt(), "");
    sim->script(kVasPrimary, Reply::good("TERM;OK;"));
    worker->ramoBolleteUtenza("ECR;EUR;70;RIGA;150;5F");
    EXPECT_EQ(getSTATO(), CONFERMATO);
    EXPECT_EQ(receipt(), "");
}

TEST_F(WorkerBills, AFrameThatWouldPassItsBufferIsRefusedBeforeSending) {
    const std::string extra(149, 'X');
    const std::string request =
        "ECR;EUR;75;" + std::string(49, 'R') + ";" + extra + ";" + extra + ";5F";
    struct Case {
        std::string merchant;
        int state;
        const char* code;
        std::size_t sent;
    } const cases[] = {
        {kMerchant, ATT_CONF, "000", 1},            // the longest fields fit
        {std::string(200, 'M'), TRN_KO, "003", 0},  // a long merchant makes the frame too long
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merchant.size());
        start(c.merchant);
        sim->script(kVasPrimary, Reply::good("TERM;OX;"));
        worker->ramoPosteBolletino(request.c_str());
        EXPECT_EQ(getSTATO(), c.state);
        EXPECT_EQ(numErr(), c.code);
        if (c.sent == 0) {
            EXPECT_EQ(msgErr(), "ECK|ERRORE DATI TCP");
        }
        EXPECT_EQ(sim->received(kVasPrimary).size(), c.sent);
    }
}
