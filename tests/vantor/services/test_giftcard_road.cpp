// Gift cards end to end: vantor runs against the host simulator (VAS endpoints under the gift
// key set, the new-protocol endpoint under the MU one) and the test drives it as a cash register
// over port 30101, checking what the hosts received and what the queries read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/host_sim.h"
#include "support/day_log.h"
#include "vantor/services/road_fixture.h"
#include "vantor/worker/worker_fixture.h"

using hostsim::Reply;
using roadtest::fieldOf;
using roadtest::fieldsOf;
using workertest::kRupp;

namespace {

using roadtest::kGiftRupp;
using roadtest::MU_PRIMARY;
using roadtest::NEW_PROTOCOL;
using roadtest::Outcome;
using roadtest::VAS_BACKUP;
using roadtest::VAS_PRIMARY;

// kAmount, kCard and kEan come back unchanged in the host bodies of both generations.
constexpr char kTicket[] = "0000012345";
constexpr char kEan[] = "8001234567890";
constexpr char kAmount[] = "00002500";
constexpr char kCard[] = "6001234567890123";
constexpr char kTxRef[] = "TX-REF-001";

using roadtest::kMsgErr;
using roadtest::kMsgEsito;
using roadtest::kRiga2;
using roadtest::kTerminale;

using GiftCardRoad = roadtest::VantorRoad;

// A first-generation request is ECR, flag, code, ticket, EAN, EUR, amount, card. Only code 34 gets
// kTxRef as one more field, which its body carries as the reference.
std::string giftRequest(const char* code, const char* flag) {
    std::string r = std::string("ECR;") + flag + ";" + code + ";" + kTicket + ";" + kEan + ";EUR;" +
                    kAmount + ";" + kCard + ";";
    if (std::string(code) == "34") r += std::string(kTxRef) + ";";
    return r;
}

// A second-generation request is code, 42, amount, check mode, EAN, card, then tail. The body
// carries tail as its sixth field, empty when tail is.
std::string v2Request(const char* code, const char* check, const std::string& tail = "") {
    return std::string("ECR;EUR;") + code + ";42;" + kAmount + ";" + check + ";" + kEan + ";" +
           kCard + ";" + tail + ";RFU-1;RFU-2;";
}

}  // namespace

// Each provider gets a fresh vantor, stopped and reset at the end of its loop. With flag 1 the
// kind takes a CH suffix for all five codes, yet only ACT, REF and RED end in 105; BAL and CAN end
// in 107 either way.
TEST_F(GiftCardRoad, FirstGenerationBodiesStatesAndRecordByProvider) {
    struct Provider {
        const char* prov;  // "" leaves PROV out
        // The fourth body field is 978 both with no PROV and with EURONET, and a tag for
        // STORE2GIFT.
        std::string field4;
    } providers[] = {
        {"", "978"},
        {"EURONET", "978"},
        {"STORE2GIFT", "L2.0.2.4|STORE2GIFT"},
    };
    struct Kind {
        const char* code;
        const char* kind;
        int checkState;  // final state with the check flag 1 (0 gives 107)
    } kinds[] = {
        {"30", "ACT", 105}, {"31", "REF", 105}, {"32", "RED", 105},
        {"33", "BAL", 107}, {"34", "CAN", 107},
    };
    for (const auto& p : providers) {
        SCOPED_TRACE(std::string("PROV ") + p.prov);
        startGift(p.prov[0] != '\0' ? std::map<std::string, std::string>{{"PROV", p.prov}}
                                    : std::map<std::string, std::string>{});
        // sent counts the bodies checked so far for this provider and picks the one body() must
        // return for each run.
        std::size_t sent = 0;
        for (const auto& k : kinds) {
            for (const char* flag : {"1", "0"}) {
                SCOPED_TRACE(std::string(k.code) + " flag " + flag);
                // The answer's terminal goes to the record's terminal field and its fifth field to
                // kMsgEsito; its fourth reaches kRiga2 only for code 32.
                sim->script(VAS_PRIMARY, Reply::good("TERM01;OK;TESTO;RIGA DUE;RICEVUTA GIFT"));
                const Outcome o = run(giftRequest(k.code, flag));
                EXPECT_EQ(o.state, std::string(flag) == "1" ? k.checkState : 107);
                const std::string txRef = std::string(k.code) == "34" ? kTxRef : "";
                // The body order is gift rupp, kind (CH with flag 1), card, provider field,
                // amount, reference (only for 34), #, EAN, each followed by ';'.
                EXPECT_TRUE(workertest::bodyWithStamp(
                    body(VAS_PRIMARY, sent++), std::string(kGiftRupp) + ";" + k.kind +
                                                   (std::string(flag) == "1" ? "CH" : "") + ";" +
                                                   kCard + ";" + p.field4 + ";" + kAmount + ";" +
                                                   txRef + ";#;" + kEan + ";"));
                const std::vector<std::string> rec = record();
                ASSERT_EQ(rec.size(), 17u);
                EXPECT_EQ(rec[kTerminale], "TERM01");
                EXPECT_EQ(rec[kMsgEsito], "RICEVUTA GIFT");
                EXPECT_EQ(rec[kRiga2], std::string(k.code) == "32" ? "RIGA DUE" : "");
                EXPECT_EQ(rec[kMsgErr], "");
            }
        }
        // While the primary answers, nothing goes to the MU host or the VAS backup.
        EXPECT_EQ(sim->received(MU_PRIMARY).size(), 0u);
        EXPECT_EQ(sim->received(VAS_BACKUP).size(), 0u);
        vantor->stop();
        vantor.reset();
    }
}

// An unknown provider fails before sending, with 003 and ECKO; it needs its own vantor, stopped
// before the default one starts.
TEST_F(GiftCardRoad, FirstGenerationFailures) {
    startGift({{"PROV", "ALTRO"}});
    Outcome o = run(giftRequest("30", "0"));
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "003");
    EXPECT_EQ(o.text, "ECKO");
    EXPECT_EQ(sim->received(VAS_PRIMARY).size(), 0u);
    vantor->stop();
    vantor.reset();

    startGift();
    // A KO answer gives code 100 with the third field as text, and still stores the fifth field as
    // kMsgEsito.
    sim->script(VAS_PRIMARY, Reply::good("TERM01;KO;CARTA NON ATTIVA;;RICEVUTA KO"));
    o = run(giftRequest("32", "0"));
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "100");
    EXPECT_EQ(o.text, "CARTA NON ATTIVA");
    EXPECT_EQ(record().at(kMsgEsito), "RICEVUTA KO");

    // No answer in time: the gift-card exchange marks its failed checks.
    sim->script(VAS_PRIMARY, Reply::silence());
    // With the primary silent, the code is 004 and the day log gets the InviaRicevi error line.
    o = run(giftRequest("33", "0"));
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "004");
    EXPECT_TRUE(testsupport::dayLogHas(
        "_hostRIC_debug_log.txt", "[fz_hostthread] [opRichiesta] GIFT CARD: Errore InviaRicevi"));

    // The primary refuses: the backup answers.
    sim->refuse(VAS_PRIMARY);
    // The primary stays refused from here on, so this run and the next reach the backup; its
    // answer gives state 107 just as the primary's would.
    sim->script(VAS_BACKUP, Reply::good("TERM02;OK;;;SALDO 10,00"));
    EXPECT_EQ(run(giftRequest("33", "0")).state, 107);
    EXPECT_EQ(record().at(kMsgEsito), "SALDO 10,00");

    // With both hosts refused the result is code 002 with ECKO, unlike the 003 TCP ERROR of the
    // second generation.
    sim->refuse(VAS_BACKUP);
    o = run(giftRequest("31", "1"));
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "002");
    EXPECT_EQ(o.text, "ECKO");
}

// The advanced PIN request right after a gift-card payment: the cash register polling for its
// outcome must read its own "not available", never the payment's 107 and record.
TEST_F(GiftCardRoad, AdvancedPinAfterAPaymentReadsNotAvailableNeverThePayment) {
    startGift();
    sim->script(VAS_PRIMARY, Reply::good("TERM01;OK;TESTO;RIGA DUE;RICEVUTA GIFT"));
    ASSERT_EQ(run(giftRequest("32", "0")).state, 107);
    ASSERT_EQ(record().at(kMsgEsito), "RICEVUTA GIFT");

    // Code 99 with eleven fields ends in 104 and 021 with empty text and an all-empty record, and
    // sends nothing to the VAS host.
    const Outcome o =
        run("ECR;0001;99;0000054321;4711;EUR;1000;ABCDEFGHIJ;RSSMRA80A01H501U;R1;R2;");
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "021");
    EXPECT_EQ(o.text, "");
    EXPECT_EQ(record(), std::vector<std::string>(17, ""));
    EXPECT_EQ(sim->received(VAS_PRIMARY).size(), 1u);
}

TEST_F(GiftCardRoad, ExternalGiftCards) {
    startGift();
    // The card field is 127 C's plus XYZ: only the first 127 reach the body, and 00012A gives the
    // amount 12.
    const std::string card127(127, 'C');
    const std::string request64 =
        std::string("ECR;EUR;64;") + kTicket + ";%s;TAGHEAD;" + card127 + "XYZ;00012A;";
    // This puts the activation mode in place of %s, the fifth request field.
    auto activation = [&](const char* mode) {
        std::string r = request64;
        r.replace(r.find("%s"), 2, mode);
        return r;
    };
    // The third answer field decides the outcome: OK gives 107 with mode 0 and 105 with mode 1,
    // while OX on an activation gives 104 with code 000.
    struct Case {
        const char* mode;
        const char* answer;
        int state;
        const char* code;
    } cases[] = {
        {"0", "X;Y;OK;ATTIVATA;DATI", 107, ""},
        {"1", "X;Y;OK;ATTIVATA;DATI", 105, ""},
        {"1", "X;Y;OX;GIA ATTIVA;DATI", 104, "000"},
    };
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.answer);
        sim->script(NEW_PROTOCOL, Reply::good(c.answer));
        const Outcome o = run(activation(c.mode));
        EXPECT_EQ(o.state, c.state);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.text, "");
        // Field 7 is used up to 127 characters; the amount is its leading digits.
        EXPECT_EQ(body(NEW_PROTOCOL, sent++), std::string(kRupp) + ";;5;" + card127 +
                                                  ";0;000;|TAGHEAD-" + card127 + ";12;MODE_FLAG;" +
                                                  c.mode);
    }
    EXPECT_EQ(record().at(kMsgEsito), "");  // "OX" of an activation stores nothing

    // Code 65 sends kind 7 with amount 250 and no mode. Here OX is a success, 105, and the record
    // joins answer fields three to five with '$'.
    sim->script(NEW_PROTOCOL, Reply::good("X;Y;OX;DISATTIVATA;DATI EXT"));
    Outcome o = run(std::string("ECR;EUR;65;") + kTicket + ";;TAG;CARTA;250;");
    EXPECT_EQ(o.state, 105);
    EXPECT_EQ(body(NEW_PROTOCOL, sent++), std::string(kRupp) + ";;7;CARTA;0;000;|TAG-CARTA;250");
    EXPECT_EQ(record().at(kMsgEsito), "OX$DISATTIVATA$DATI EXT");

    // KO gives 100 with the fourth answer field as text.
    sim->script(NEW_PROTOCOL, Reply::good("X;Y;KO;CARTA BLOCCATA;D"));
    o = run(std::string("ECR;EUR;65;") + kTicket + ";;TAG;CARTA;250;");
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "100");
    EXPECT_EQ(o.text, "CARTA BLOCCATA");

    EXPECT_EQ(sim->received(MU_PRIMARY).size(), 0u);
    // A refused new-protocol host gives 002 with an empty text, unlike the first generation's
    // ECKO.
    sim->refuse(NEW_PROTOCOL);
    o = run(activation("1"));
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "002");
    EXPECT_EQ(o.text, "");
}

// Kinds 77 to 82 map to ACT, REF, RED, BAL, CAN and BLO. Check 1 adds CH and ends in 105, while
// check 0 ends in 107. The answer's fourth field goes to kRiga2 and its fifth to kMsgEsito.
TEST_F(GiftCardRoad, SecondGeneration) {
    startGift();
    const std::string tag = "L2.0.2.4|GIFTCARD|42";
    struct Case {
        const char* code;
        const char* check;
        const char* kind;
        int state;
    } cases[] = {
        {"77", "1", "ACTCH", 105}, {"77", "0", "ACT", 107}, {"78", "0", "REF", 107},
        {"79", "1", "REDCH", 105}, {"80", "0", "BAL", 107}, {"81", "0", "CAN", 107},
        {"82", "0", "BLO", 107},
    };
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " check " + c.check);
        sim->script(VAS_PRIMARY, Reply::good("R;OK;;DATI " + std::string(c.code) + ";MESSAGGIO"));
        // Only code 81 passes a reference, which must come back as the sixth body field; the
        // others leave it empty.
        const std::string ref = std::string(c.code) == "81" ? "REF-9" : "";
        EXPECT_EQ(run(v2Request(c.code, c.check, ref)).state, c.state);
        const std::string b = body(VAS_PRIMARY, sent++);
        const std::vector<std::string> f = fieldsOf(b);
        ASSERT_EQ(f.size(), 10u) << b;
        EXPECT_EQ(b.back(), ';');
        EXPECT_EQ(f[0], kGiftRupp);
        EXPECT_EQ(f[1], c.kind);
        EXPECT_EQ(f[2], kCard);
        EXPECT_EQ(f[3], tag);
        EXPECT_EQ(f[4], kAmount);
        EXPECT_EQ(f[5], ref);
        EXPECT_EQ(f[6].size(), 15u) << f[6];  // "%Y%m%d %H%M%S"
        EXPECT_EQ(f[7], kEan);
        EXPECT_EQ(f[8], "RFU-1");
        EXPECT_EQ(f[9], "RFU-2");
        const std::vector<std::string> rec = record();
        EXPECT_EQ(rec.at(kMsgEsito), "MESSAGGIO");
        EXPECT_EQ(rec.at(kRiga2), "DATI " + std::string(c.code));
        EXPECT_EQ(rec.at(kMsgErr), "");
    }

    // Each failure ends in 104 with empty kMsgEsito and kRiga2. sends says whether a body reaches
    // the primary, and check mode 2 is refused before any body is sent.
    struct Failure {
        const char* name;
        std::string request;
        Reply reply;
        const char* code;
        const char* text;
        bool sends;
    } failures[] = {
        {"refusal", v2Request("77", "0"), Reply::good("R;KO;CARTA SCADUTA;X;Y"), "011",
         "CARTA SCADUTA", true},
        {"short answer", v2Request("80", "0"), Reply::good("R;OK;X;DATI"), "010", "INTERNAL ERROR",
         true},
        {"check mode 2", v2Request("77", "2"), Reply::good("R;OK;;D;M"), "010", "INTERNAL ERROR",
         false},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        if (f.sends) sim->script(VAS_PRIMARY, f.reply);
        const Outcome o = run(f.request);
        EXPECT_EQ(o.state, 104);
        EXPECT_EQ(o.code, f.code);
        EXPECT_EQ(o.text, f.text);
        const std::vector<std::string> rec = record();
        EXPECT_EQ(rec.at(kMsgEsito), "");
        EXPECT_EQ(rec.at(kRiga2), "");
        // sent follows only the bodies that reached the primary, so the count check also proves
        // that a failure sent nothing.
        if (f.sends) ++sent;
        EXPECT_EQ(sim->received(VAS_PRIMARY).size(), sent);
    }
    // A request short of the fields the branch reads never reaches it: the bare "1011" once its
    // pause is over, and nothing goes to the host.
    EXPECT_EQ(ask("ECR;EUR;77;42;100;0;"), "1011");
    EXPECT_EQ(sim->received(VAS_PRIMARY).size(), sent);

    // With both VAS hosts refused the result is code 003 with TCP ERROR.
    sim->refuse(VAS_PRIMARY);
    sim->refuse(VAS_BACKUP);
    const Outcome o = run(v2Request("78", "0"));
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "003");
    EXPECT_EQ(o.text, "TCP ERROR");
}

TEST_F(GiftCardRoad, SingleDesGiftCipher) {
    startGift({}, "DES");
    // The second-generation link takes only triple DES: the operation ends, it does not hang.
    const Outcome o = run(v2Request("77", "0"));
    // The result is code 010 and nothing is sent, so the failure happens before a frame leaves.
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "010");
    EXPECT_EQ(sim->received(VAS_PRIMARY).size(), 0u);

    // The next request runs: a first-generation card in single DES under the gift key.
    sim->script(VAS_PRIMARY, Reply::good("TERM01;OK;;;SALDO"));
    EXPECT_EQ(run(giftRequest("33", "0")).state, 107);
    // The received frame must decipher and carry a correct length and check digits, and the field
    // fieldOf reads at 3 must be upper-case hex.
    ASSERT_TRUE(sim->waitReceived(VAS_PRIMARY, 1));
    const hostsim::Received r = sim->received(VAS_PRIMARY)[0];
    EXPECT_TRUE(r.deciphered && r.lengthOk && r.checkOk) << r.frame;
    EXPECT_TRUE(workertest::isUpperHex(fieldOf(r.frame, 3))) << r.frame;
    EXPECT_EQ(record().at(kMsgEsito), "SALDO");
}
