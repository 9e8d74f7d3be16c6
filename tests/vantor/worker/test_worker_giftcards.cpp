// The worker's gift-card branches in process: answer parsers and their field limits, the
// results of the second generation cut to their record fields, configuration failures that
// end the operation, and the final state written only after the data it announces.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "config/IniFlat.h"
#include "config/IniRicariche.h"
#include "sim/host_sim.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/worker_fixture.h"
#include "wire/FieldLimits.h"

using hostsim::PRIMARY;
using hostsim::Reply;
using workertest::kMerchant;

using workertest::FirstSight;
using workertest::msgErr;
using workertest::msgEsito;
using workertest::numErr;
using workertest::watch;

namespace {

// Endpoint 2 is the one configured as PORT3, and kVasPrimary + 1 is the one configured as PORT4.
constexpr int kVasPrimary = 2;
constexpr int kEndpoints = 4;

class WorkerGiftCards : public ::testing::Test {
  protected:
    // Every test starts with a fresh simulator and worker, a zeroed DatiOper, state 0 and code
    // "000". This way, fields checked for emptiness cannot be left over from earlier tests.
    void SetUp() override {
        sim.reset(new hostsim::HostSim(hostsim::KeySet::tripleDes(workertest::kClearKeyTdes),
                                       kMerchant, kEndpoints));
        workertest::configure({{"PORT3", std::to_string(sim->port(kVasPrimary))},
                               {"PORT4", std::to_string(sim->port(kVasPrimary + 1))}});
        worker = workertest::preparedWorker();
        std::memset(&DatiOper, 0, sizeof DatiOper);
        setSTATO(0);
        setNumErr("000");
    }
    // TearDown runs even when a test body fails part way through, so the flag cleared in some
    // tests is always restored.
    void TearDown() override { Ini::Ricariche::isInitialized = true; }
    std::unique_ptr<hostsim::HostSim> sim;
    std::unique_ptr<HostThread> worker;
};

}  // namespace

// A 30-character terminal field is cut to 19 characters for every code tried. Only code "32" takes
// the second field into riga2, while "31" and "320" leave it empty.
TEST_F(WorkerGiftCards, ParsersKeepTheirFieldsWithinTheRecord) {
    const std::string head = std::string(kMerchant) + ";XXXX;";
    std::string answer = head + std::string(30, 'T') + ";OK;TESTO;RIGA;RICEVUTA;XX";
    for (const char* code : {"32", "31", "320"}) {
        std::memset(&DatiOper, 0, sizeof DatiOper);
        char codeText[4] = {0};
        // The four-byte buffer holds up to three code characters plus the terminator, so "320"
        // stays whole.
        std::strncpy(codeText, code, 3);
        EXPECT_EQ(worker->ElabDatiRispGiftCard(codeText, &answer[0], &DatiOper), 1);
        EXPECT_EQ(std::string(DatiOper.terminale), std::string(19, 'T')) << code;
        EXPECT_STREQ(DatiOper.riga2, std::string(code) == "32" ? "RIGA" : "") << code;
        EXPECT_STREQ(DatiOper.MsgEsito, "RICEVUTA") << code;
    }

    // 300 'm' characters are cut to 249. The expected MsgEsito joins "OK", that text and DATI with
    // '$'.
    std::string ext = head + "R;ID;OKAY;" + std::string(300, 'm') + ";DATI;XX";
    std::memset(&DatiOper, 0, sizeof DatiOper);
    worker->ElabDatiRispEXTGC("64", &ext[0], &DatiOper);
    EXPECT_EQ(std::string(DatiOper.MsgEsito), "OK$" + std::string(249, 'm') + "$DATI");
    std::memset(&DatiOper, 0, sizeof DatiOper);
    // DatiOper is zeroed only once, so each call here must write nothing. Only the exact code "64"
    // fills MsgEsito.
    for (const char* other : {"6", "640", "66"}) {
        worker->ElabDatiRispEXTGC(other, &ext[0], &DatiOper);
        EXPECT_STREQ(DatiOper.MsgEsito, "") << other;
    }
}

// On OK, a 60-character data field is cut to 40 in riga2, and the message becomes the outcome
// text. On KO, code 011 is set and the error text is cut to kErrorTextChars. The outcome text and
// riga2 are cleared, even though the first run had filled riga2.
TEST_F(WorkerGiftCards, SecondGenerationResultsAreCutToTheirFields) {
    const std::string request = "ECR;EUR;77;42;100;0;EAN;CARD;;R1;R2;5F";
    sim->script(kVasPrimary, Reply::good("R;OK;;" + std::string(60, 'd') + ";MESSAGGIO"));
    worker->ramoGiftCardV2(request.c_str());
    EXPECT_EQ(getSTATO(), 107);
    EXPECT_EQ(std::string(DatiOper.riga2), std::string(40, 'd'));
    EXPECT_EQ(msgEsito(), "MESSAGGIO");

    sim->script(kVasPrimary, Reply::good("R;KO;" + std::string(150, 'e') + ";X;Y"));
    worker->ramoGiftCardV2(request.c_str());
    EXPECT_EQ(getSTATO(), 104);
    EXPECT_EQ(numErr(), "011");
    EXPECT_EQ(msgErr(), std::string(FieldLimits::kErrorTextChars, 'e'));
    EXPECT_EQ(msgEsito(), "");
    EXPECT_STREQ(DatiOper.riga2, "");
}

// In all three generations, a configuration failure must end at 104 with code 010 and some text.
// No frame may reach the VAS primary, so each branch stops before it connects.
TEST_F(WorkerGiftCards, ConfigurationFailuresEndTheOperationAt104) {
    struct Case {
        const char* name;
        std::function<void(HostThread&)> branch;
    } cases[] = {
        {"first generation",
         [](HostThread& w) { w.ramoGiftCard("ECR;0;30;0000000001;EAN;EUR;100;CARD;5F"); }},
        {"external", [](HostThread& w) { w.ramoGiftCardEsterna("ECR;EUR;64;1;0;T;C;100;5F"); }},
        {"second generation",
         [](HostThread& w) { w.ramoGiftCardV2("ECR;EUR;77;42;100;0;EAN;CARD;;R1;R2;5F"); }},
    };
    for (const auto& c : cases) {
        Ini::Ricariche::isInitialized = false;  // every getter of the key table raises
        const FirstSight seen = watch([&] { c.branch(*worker); });
        Ini::Ricariche::isInitialized = true;
        EXPECT_EQ(seen.state, 104) << c.name;
        EXPECT_EQ(seen.code, "010") << c.name;
        EXPECT_NE(seen.text, "") << c.name;
    }
    EXPECT_EQ(sim->received(kVasPrimary).size(), 0u);
}

// watch records the globals at the first final state it sees. Code, text and outcome must
// therefore already be written when the state changes. Twenty rounds give a wrong order more
// chances to show up, since the poller runs at the same time as the branch.
TEST_F(WorkerGiftCards, TheFinalStateComesAfterItsData) {
    for (int round = 0; round < 20; ++round) {
        sim->script(kVasPrimary, Reply::good("TERM;KO;CARTA NON VALIDA;;RICEVUTA"));
        FirstSight seen =
            watch([&] { worker->ramoGiftCard("ECR;0;32;0000000001;EAN;EUR;100;CARD;5F"); });
        EXPECT_EQ(seen.state, 104);
        EXPECT_EQ(seen.code, "100");
        EXPECT_EQ(seen.text, "CARTA NON VALIDA");
        EXPECT_EQ(seen.esito, "RICEVUTA");

        sim->script(kVasPrimary, Reply::good("R;OK;;DATI;MESSAGGIO V2"));
        seen = watch([&] { worker->ramoGiftCardV2("ECR;EUR;79;42;100;1;EAN;CARD;;R1;R2;5F"); });
        EXPECT_EQ(seen.state, 105);
        EXPECT_EQ(seen.code, "000");
        EXPECT_EQ(seen.esito, "MESSAGGIO V2");
    }
}
