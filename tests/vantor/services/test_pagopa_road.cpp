// PagoPA notices and hybrid payments end to end: vantor runs against the host simulator (VAS
// endpoints under the gift key set), the PIN pad emulator over loopback TCP and the SSA host
// simulator, and the test drives it as a cash register over port 30101, checking what the hosts
// and the terminal received and what the queries read.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/UtilityText.h"
#include "sim/host_sim.h"
#include "sim/pinpad_emulator.h"
#include "sim/ssa_host_sim.h"
#include "support/cash_register.h"
#include "support/day_log.h"
#include "vantor/pos/pos_fixture.h"
#include "vantor/services/road_fixture.h"

namespace {

using hostsim::Reply;
using pinpadsim::PinpadEmulator;
using pinpadsim::Step;
using roadtest::fieldOf;
using roadtest::kGiftRupp;
using roadtest::kMsgErr;
using roadtest::kMsgEsito;
using roadtest::VAS_BACKUP;
using roadtest::VAS_PRIMARY;
namespace ingenico = pinpadsim::ingenico;

constexpr char kTicket[] = "0000012345";
constexpr int kScriptMs = 20000;
const std::regex kStamp("[0-9]{8} [0-9]{6};$");

std::string list() {
    return Utility::getLibVersionVasFormat() + "|PAGOPA";
}

// A host answer whose outcome field (plain field 3) is outcome.
Reply answerWith(const std::string& outcome) {
    return Reply::good("RUPP;00;" + outcome + ";");
}

class PagoPaRoad : public roadtest::VantorRoad {
  protected:
    // vantor with the gift key set, the terminal on the emulator and the SSA simulator; emv and
    // utility: keys of the payment and utility INIs on top.
    void startAll(const postest::Keys& emv = {}, const postest::Keys& utility = {}) {
        pad = std::make_unique<PinpadEmulator>(pinpadsim::listenTcp());
        postest::Keys keys = {{"PORT_POS", std::to_string(pad->port())},
                              {"PORTASSASERVER", std::to_string(ssa.port())}};
        for (const auto& kv : emv) keys[kv.first] = kv.second;
        paymentIni = postest::paymentIni(keys);
        startGift(utility);
    }
    // The clear body of the n-th request of the VAS primary endpoint, its time stamp dropped.
    std::string vasBody(std::size_t n) {
        EXPECT_TRUE(sim->waitReceived(VAS_PRIMARY, n + 1));
        const std::string b = body(VAS_PRIMARY, n);
        EXPECT_TRUE(std::regex_search(b, kStamp)) << b;
        return std::regex_replace(b, kStamp, "#;");
    }
    void expectScriptDone() {
        ASSERT_TRUE(pad->waitDone(kScriptMs));
        EXPECT_EQ(pad->failures(), std::vector<std::string>{});
    }

    sim::SsaHostSim ssa;
    std::unique_ptr<PinpadEmulator> pad;
};

TEST_F(PagoPaRoad, RequestBodiesOfTheThreeKinds) {
    startAll();
    sim->setDefault(VAS_PRIMARY, answerWith("OK$PRESO"));
    struct Case {
        std::string request;
        std::string body;
    };
    const std::vector<Case> cases = {
        {std::string("ECR;0001;60;") + kTicket + ";QR;XC;AVVISO;ENTE;TARGA;1250;R1;R2;",
         std::string(kGiftRupp) + ";INIT;1;" + list() +
             ";QR;XC;AVVISO;ENTE;1250;TARGA;R1;R2;;;;#;"},
        {std::string("ECR;0001;60;") + kTicket + ";QR;XC;AVVISO;ENTE;TARGA;DIECI;R1;R2;",
         std::string(kGiftRupp) + ";INIT;1;" + list() + ";QR;XC;AVVISO;ENTE;0;TARGA;R1;R2;;;;#;"},
        {std::string("ECR;0001;61;") + kTicket + ";IDTX;SOURCE;RECEIPT;R1;R2;",
         std::string(kGiftRupp) + ";PATCH;1;" + list() + ";;;;;0;;R1;R2;IDTX;RECEIPT;SOURCE;#;"},
        {std::string("ECR;0001;62;") + kTicket + ";IDTX;X6;X7;R1;R2;",
         std::string(kGiftRupp) + ";STATE;1;" + list() + ";;;;;0;;R1;R2;IDTX;;;#;"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].request);
        const roadtest::Outcome o = run(cases[i].request);
        EXPECT_NE(o.state, 104);
        EXPECT_EQ(vasBody(i), cases[i].body);
    }
}

// A notice request sent in two pieces, of which the first ends, after the amount, with two
// characters equal to the checksum of what came before: vantor waits for the rest, and the host
// gets both reserved texts whole (not the lookalike as the first and nothing as the second).
TEST_F(PagoPaRoad, ANoticeRequestSplitAfterALookalikeChecksumWaitsForItsRestAndRunsWhole) {
    startAll();
    sim->setDefault(VAS_PRIMARY, answerWith("OK$PRESO"));
    const std::string head =
        std::string("ECR;0001;60;") + kTicket + ";QR;XC;AVVISO;ENTE;TARGA;1250;";
    const std::string lookalike = testsupport::withChecksum(head).substr(head.size());
    const std::string whole = testsupport::withChecksum(head + lookalike + "R1;R2;");
    EXPECT_EQ(testsupport::exchangeInPieces(testsupport::VANTOR_PORT,
                                            {head + lookalike, whole.substr(head.size() + 2)},
                                            std::chrono::milliseconds(50)),
              testsupport::withChecksum(std::string("ECR;EUR;60;") + kTicket + ";0;"));
    EXPECT_NE(finalState(), 104);
    EXPECT_EQ(vasBody(0), std::string(kGiftRupp) + ";INIT;1;" + list() +
                              ";QR;XC;AVVISO;ENTE;1250;TARGA;" + lookalike + "R1;R2;;;;#;");
}

TEST_F(PagoPaRoad, OutcomeTable) {
    startAll();
    struct Case {
        const char* code;
        std::string outcome;  // the answer's outcome field; "" : no answer at all
        int state;
        std::string error;
        std::string msgEsito;
        std::string msgErr;
    };
    const std::string ko = "$$$$$$$$";
    const std::vector<Case> cases = {
        {"60", "OK$PRESO", 105, "000", "OK$PRESO", ""},
        {"60", "OX$PRESO", 105, "000", "OX$PRESO", ""},
        {"61", "OX$FATTO", 107, "000", "OX$FATTO", ""},
        {"62", "OK$PAGATO", 107, "000", "OK$PAGATO", ""},
        {"60", "KO$AVVISO SCADUTO", 104, "100", "KO$AVVISO SCADUTO", "AVVISO SCADUTO"},
        {"61", "KO$NO", 104, "100", "KO$NO", ""},
        {"62", "KO$NO", 104, "100", "KO$NO", ""},
        {"60", "RSKO$X", 104, "200", "KO$200" + ko, "200"},
        {"61", "RSKO$X", 104, "200", "KO$200" + ko, "200"},
        {"62", "RSKO$X", 104, "200", "", ""},
        {"60", "ECKO$X", 104, "100", "KO$ERRORE TCP: SERVER RICARICHE" + ko,
         "ERRORE TCP: SERVER RICARICHE"},
        {"62", "ECKO$X", 104, "000", "", ""},
        {"60", "OKXYZ$X", 104, "100", "KO$ERRORE GENERICO INTERNO" + ko, "ERRORE GENERICO INTERNO"},
        {"61", "BOH$X", 104, "100", "KO$ERRORE GENERICO INTERNO" + ko, "ERRORE GENERICO INTERNO"},
        {"62", "BOH$X", 104, "000", "", ""},
        {"60", "", 104, "100", "KO$ERRORE TCP: SERVER RICARICHE" + ko,
         "ERRORE TCP: SERVER RICARICHE"},
        {"62", "", 104, "004", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.outcome);
        sim->script(VAS_PRIMARY, c.outcome.empty() ? Reply::silence() : answerWith(c.outcome));
        submit(std::string("ECR;0001;") + c.code + ";" + kTicket + ";A;B;C;D;E;100;F;G;");
        EXPECT_EQ(finalState(), c.state);
        // The error code is read after a failure only.
        if (c.state == 104) {
            EXPECT_EQ(errorCode(), c.error);
        }
        const std::vector<std::string> r = record();
        ASSERT_GT(r.size(), kMsgErr);
        EXPECT_EQ(r[kMsgEsito], c.msgEsito);
        EXPECT_EQ(r[kMsgErr], c.msgErr);
    }
}

// A host outcome with a long receipt is kept whole: field 3 of the answer used to be deciphered
// on its first 2499 characters only (an outcome of about 1240 characters), and the answer read
// in at most 25 receives of 512 bytes, so a longer outcome ended as a lost connection (104,
// "ERRORE TCP: SERVER RICARICHE").
TEST_F(PagoPaRoad, LongHostOutcomeIsKeptWhole) {
    startAll();
    struct Case {
        const char* code;
        std::size_t length;
        int state;
    };
    const std::vector<Case> cases = {
        {"60", 1000, 105},
        {"60", 1700, 105},
        {"61", 2415, 107},
        // Over what 25 receives of 512 bytes hold.
        {"62", 12000, 107},
        // Near the longest frame the four length digits announce.
        {"60", 30000, 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.length));
        std::string outcome = "OK$RICEVUTA$";
        for (std::size_t i = 0; outcome.size() < c.length; ++i)
            outcome += static_cast<char>('A' + i % 26);
        sim->script(VAS_PRIMARY, answerWith(outcome));
        submit(std::string("ECR;0001;") + c.code + ";" + kTicket + ";A;B;C;D;E;100;F;G;");
        EXPECT_EQ(finalState(), c.state);
        const std::vector<std::string> r = record();
        ASSERT_GT(r.size(), kMsgErr);
        EXPECT_EQ(r[kMsgEsito].size(), outcome.size());
        EXPECT_TRUE(r[kMsgEsito] == outcome);
        EXPECT_EQ(r[kMsgErr], "");
    }
}

// A failed check of the answer logs the PagoPA request's own line; 62 keeps the exchange's code.
TEST_F(PagoPaRoad, FailedAnswerChecksLogTheirOwnLines) {
    startAll();
    struct Case {
        const char* name;
        Reply reply;
        std::string error;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"silence", Reply::silence(), "004",
         "[opRichiestaPA] Errore inviaRicevi con server Pelvoria"},
        {"not identified", Reply::notIdentified(), "003",
         "[opRichiestaPA] Messaggio non identificato"},
        {"check value", Reply::wrongCheck(answerWith("OK$X").body), "003",
         "[opRichiestaPA] Errore calcolo crc. Calcolato: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->script(VAS_PRIMARY, c.reply);
        submit(std::string("ECR;0001;62;") + kTicket + ";A;B;C;D;E;100;F;G;");
        EXPECT_EQ(finalState(), 104);
        EXPECT_EQ(errorCode(), c.error);
        EXPECT_TRUE(testsupport::dayLogHas("_hostRIC_debug_log.txt", c.line));
    }
    EXPECT_FALSE(
        testsupport::dayLogHas("_hostRIC_debug_log.txt", "[opRichiestaPA] Errore InviaRicevi"));
}

TEST_F(PagoPaRoad, CardPaymentOfANotice) {
    startAll();
    const std::string data = "PAYID$IDTX$R1$R2$";
    const std::string frameBody = "999999990PA00001250" + std::string("0017") + data;
    struct Case {
        std::string outcome;
        int state;
        std::string error;
        std::string msgEsito;
        std::string msgErr;
    };
    const std::vector<Case> cases = {
        {"OK", 107, "000", "OK$PAGATO$RICEVUTA PAGOPA", ""},
        {"KO", 104, "100", "KO$RIFIUTATO$RICEVUTA PAGOPA", "RIFIUTATO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        ingenico::PagoPa answer;
        answer.outcome = c.outcome;
        answer.description = c.outcome == "OK" ? "PAGATO" : "RIFIUTATO";
        answer.receipt = "RICEVUTA PAGOPA";
        pad->play({Step::expectFrame(frameBody), Step::sendAck(),
                   Step::sendFrame(ingenico::pagoPa(answer)), Step::expectAck()});
        submit(std::string("ECR;0001;63;") + kTicket + ";1250;PAYID;IDTX;R1;R2;");
        EXPECT_EQ(finalState(), c.state);
        expectScriptDone();
        if (c.state == 104) {
            EXPECT_EQ(errorCode(), c.error);
        }
        const std::vector<std::string> r = record();
        ASSERT_GT(r.size(), kMsgErr);
        EXPECT_EQ(r[kMsgEsito], c.msgEsito);
        EXPECT_EQ(r[kMsgErr], c.msgErr);
    }
    EXPECT_EQ(ssa.connections(), 0);
}

TEST_F(PagoPaRoad, SilentTerminalEndsTheNoticePaymentAndVantorKeepsServing) {
    startAll();
    submit(std::string("ECR;0001;63;") + kTicket + ";1250;PAYID;IDTX;R1;R2;");
    EXPECT_EQ(finalState(20.0), 104);
    EXPECT_EQ(errorCode(), "009");
    const std::vector<std::string> r = record();
    ASSERT_GT(r.size(), kMsgErr);
    EXPECT_EQ(r[kMsgEsito], "KO$ERRORE GENERICO INTERNO$$$$$$$$");
    EXPECT_EQ(r[kMsgErr], "ERRORE GENERICO INTERNO");
    sim->script(VAS_PRIMARY, answerWith("OK$DOPO"));
    EXPECT_EQ(run(std::string("ECR;0001;62;") + kTicket + ";IDTX;;;;;").state, 107);
}

class HybridRoad : public PagoPaRoad {
  protected:
    static std::string request(const std::string& fields = "1250;300;2;TXID;R1;R2;") {
        return std::string("ECR;0001;76;") + kTicket + ";TERM01;" + fields;
    }
    // The card payment of 12,50 on the terminal; closing: what the result gets.
    void playCard(const ingenico::Payment& result, const Step& closing) {
        pad->play({Step::expectFrame("999999990P000002000"), Step::sendAck(),
                   Step::sendFrame(ingenico::amountRequest()), Step::expectAck(),
                   Step::expectFrame(std::string(pinpadsim::kTerminalId) +
                                     "0I00001250000000000100" + std::string(24, '0')),
                   Step::sendAck(), Step::sendFrame(ingenico::payment(result)), closing});
    }
    std::string vasTypeText(const char* type) {
        return Utility::getLibVersionVasFormat() + "|" + type;
    }
};

TEST_F(HybridRoad, InitCardAndPatchGive107WithThePatchData) {
    startAll();
    sim->script(VAS_PRIMARY, Reply::good("RUPP;OX;DATI$RIF-HOST$X;"));
    sim->script(VAS_PRIMARY, Reply::good("RUPP;OK;ESITO$FINALE;"));
    playCard(ingenico::Payment(), Step::expectAck());
    const roadtest::Outcome o = run(request());
    expectScriptDone();
    EXPECT_EQ(o.state, 107);
    EXPECT_EQ(record()[kMsgEsito], "ESITO$FINALE");
    EXPECT_EQ(vasBody(0),
              std::string(kGiftRupp) + ";INIT;1;" + vasTypeText("2") + ";1250;300;R1;R2;TXID;#;");
    const std::string patch = vasBody(1);
    const std::string prefix =
        std::string(kGiftRupp) + ";PATCH;1;" + vasTypeText("2") + ";1250;300;OK;";
    ASSERT_EQ(patch.rfind(prefix, 0), 0u) << patch;
    const std::string card = "12345678?000000001250?OK???\nPAGAMENTO ESEGUITO\n;RIF-HOST;#;";
    EXPECT_EQ(patch.substr(prefix.size()), card);
    ASSERT_TRUE(ssa.waitServed(1, kScriptMs));
}

TEST_F(HybridRoad, RequestsThatEndBeforeTheCard) {
    startAll();
    struct Case {
        const char* name;
        std::string request;
        std::vector<Reply> replies;
        std::string msgEsito;
        std::size_t vasRequests;
    };
    const std::vector<Case> cases = {
        {"INIT answered OK", request(), {Reply::good("RUPP;OK;DATI$NON$OX;")}, "DATI$NON$OX", 1},
        {"INIT answer of two fields",
         request(),
         {Reply::good("RUPP;OX;")},
         "KO$INTERNAL ERROR$$$$$$$$$",
         1},
        {"OX without a host reference",
         request(),
         {Reply::good("RUPP;OX;SOLO;")},
         "KO$INTERNAL ERROR$$$$$$$$$",
         1},
        {"type 1", request("1250;300;1;TXID;R1;R2;"), {Reply::good("RUPP;KO;NO;")}, "NO", 1},
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Reply& reply : c.replies) sim->script(VAS_PRIMARY, reply);
        const roadtest::Outcome o = run(c.request);
        EXPECT_EQ(o.state, 104);
        EXPECT_EQ(o.code, "010");
        EXPECT_EQ(record()[kMsgEsito], c.msgEsito);
        sent += c.vasRequests;
        EXPECT_TRUE(sim->waitReceived(VAS_PRIMARY, sent));
    }
    // A request short of the fields the branch reads never reaches it: the bare "1011" once its
    // pause is over, and nothing goes to the host.
    EXPECT_EQ(ask(std::string("ECR;0001;76;") + kTicket + ";TERM01;1250;"), "1011");
    EXPECT_EQ(sim->received(VAS_PRIMARY).size(), sent);
    EXPECT_EQ(pad->received(), "");
    EXPECT_NE(body(VAS_PRIMARY, sent - 1).find(";" + vasTypeText("RIV_UZIVOVERA") + ";"),
              std::string::npos);
}

TEST_F(HybridRoad, VasHostDownGivesTcpError) {
    startAll();
    sim->refuse(VAS_PRIMARY);
    sim->refuse(VAS_BACKUP);
    const roadtest::Outcome o = run(request());
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(record()[kMsgEsito], "KO$TCP ERROR$$$$$$$$$");
    EXPECT_EQ(pad->received(), "");
}

TEST_F(HybridRoad, RefusedCardStillSendsThePatchWithKo) {
    startAll();
    sim->script(VAS_PRIMARY, Reply::good("RUPP;OX;DATI$RIF$X;"));
    sim->script(VAS_PRIMARY, Reply::good("RUPP;KO;ANNULLATO;"));
    ingenico::Payment refused;
    refused.outcome = "05";
    playCard(refused, Step::expectNak());
    const roadtest::Outcome o = run(request());
    expectScriptDone();
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "100");
    EXPECT_EQ(record()[kMsgEsito], "ANNULLATO");
    const std::string patch = vasBody(1);
    EXPECT_NE(patch.find(";1250;300;KO;12345678?000000001250?KO???PAGAMENTO NON ESEGUITO?;RIF;"),
              std::string::npos)
        << patch;
}

// The ERROR entries (written in clear) of the HOST day log that contain text.
int hostErrorLines(const std::string& text) {
    int n = 0;
    for (const testsupport::LogEntry& e : testsupport::readDayLog("_hostRIC_debug_log.txt")) {
        if (e.letter == "E" && e.body.find(text) != std::string::npos) ++n;
    }
    return n;
}

// A lost exchange after an approved card must not read like one before any card: the customer
// was charged and the host never learnt it. A lost "INIT", or a lost "PATCH" after a refused
// card, stays a plain "TCP ERROR", and its error text is not the one of an earlier charged card.
TEST_F(HybridRoad, ALostPatchAfterAChargedCardIsReportedAsNotConfirmed) {
    startAll();
    const std::string charged = "CARTA ADDEBITATA, PAGAMENTO NON CONFERMATO";
    const std::string tcpError = "KO$TCP ERROR$$$$$$$$$";
    ingenico::Payment approved;
    approved.receipt =
        pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"ACQUISTO EUR 12,50", "AUT. 654321"});
    ingenico::Payment refused;
    refused.outcome = "05";
    struct Case {
        const char* name;
        bool initAnswered;
        const ingenico::Payment* card;  // null: the terminal is never reached
        std::string code;
        std::string msgEsito;
        std::string msgErr;
    };
    const std::vector<Case> cases = {
        {"INIT lost", false, nullptr, "010", tcpError, ""},
        {"PATCH lost after an approved card", true, &approved, "020",
         "KO$TCP ERROR$" + charged + "$ACQUISTO EUR 12,50\nAUT. 654321\n$" + kTicket +
             "$1250$12345678$RIF-HOST$$$",
         charged},
        {"PATCH lost after a refused card", true, &refused, "100", tcpError, ""},
        {"INIT lost again", false, nullptr, "010", tcpError, ""},
    };
    const std::string evidence = "ticket " + std::string(kTicket) +
                                 " importo 1250 terminale 12345678 riferimento host RIF-HOST";
    int chargedSoFar = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.card == &approved) ++chargedSoFar;
        if (c.initAnswered) sim->script(VAS_PRIMARY, Reply::good("RUPP;OX;DATI$RIF-HOST$X;"));
        sim->script(VAS_PRIMARY, Reply::close());
        if (c.card != nullptr) {
            playCard(*c.card, c.card == &approved ? Step::expectAck() : Step::expectNak());
        }
        const roadtest::Outcome o = run(request());
        if (c.card != nullptr) expectScriptDone();
        EXPECT_EQ(o.state, 104);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.text, c.msgErr);
        EXPECT_EQ(record()[kMsgEsito], c.msgEsito);
        EXPECT_EQ(hostErrorLines(charged + ": " + evidence), chargedSoFar);
    }
    EXPECT_EQ(sim->received(VAS_BACKUP).size(), 0u);
}

// After an approved card only the host's readable decision ends the payment as the host says:
// a "PATCH" answered short, garbled, with a wrong check value, with an outcome that is neither
// "OK" nor "KO", or not at all leaves the card charged and the payment unconfirmed, exactly like
// a lost one. A readable refusal keeps its own ending.
TEST_F(HybridRoad, APatchWithoutADecisionAfterAChargedCardIsReportedAsNotConfirmed) {
    startAll();
    sim->refuse(VAS_BACKUP);
    const std::string charged = "CARTA ADDEBITATA, PAGAMENTO NON CONFERMATO";
    const std::string notConfirmed = "KO$TCP ERROR$" + charged + "$\nPAGAMENTO ESEGUITO\n$" +
                                     kTicket + "$1250$12345678$RIF-HOST$$$";
    const std::string evidence = charged + ": ticket " + std::string(kTicket) +
                                 " importo 1250 terminale 12345678 riferimento host RIF-HOST";
    struct Case {
        const char* name;
        Reply patchAnswer;
        std::string code;
        std::string msgEsito;
        std::string msgErr;
        int errorLines;  // lines with the evidence, counted over the whole table so far
    };
    const std::vector<Case> cases = {
        {"short answer", Reply::good("RUPP;OK;"), "020", notConfirmed, charged, 1},
        {"garbled answer", Reply::raw("\x01\x7f garbled;;"), "020", notConfirmed, charged, 2},
        {"wrong check value", Reply::wrongCheck("RUPP;OK;FINE;"), "020", notConfirmed, charged, 3},
        {"outcome neither OK nor KO", Reply::good("RUPP;O?;FINE;"), "020", notConfirmed, charged,
         4},
        {"no answer", Reply::silence(), "020", notConfirmed, charged, 5},
        {"readable refusal", Reply::good("RUPP;KO;RIFIUTATO;"), "010", "RIFIUTATO", "", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->script(VAS_PRIMARY, Reply::good("RUPP;OX;DATI$RIF-HOST$X;"));
        sim->script(VAS_PRIMARY, c.patchAnswer);
        playCard(ingenico::Payment(), Step::expectAck());
        const roadtest::Outcome o = run(request());
        expectScriptDone();
        EXPECT_EQ(o.state, 104);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.text, c.msgErr);
        EXPECT_EQ(record()[kMsgEsito], c.msgEsito);
        EXPECT_EQ(hostErrorLines(evidence), c.errorLines);
    }
}

// The VAS backup address is a host name that does not resolve: after an approved card the
// primary refuses the "PATCH" connection and the link's connect throws on the backup's name. The
// card was charged and the host never learnt it: 104 with "020", the charged-card record and its
// ERROR line, like any lost "PATCH". With the primary down before the card, the same throw ends
// the payment as a plain failure and the terminal is never asked.
TEST_F(HybridRoad, AChargedCardWhoseBackupNameDoesNotResolveIsReportedAsNotConfirmed) {
    startAll({}, {{"IP4", "vas-backup.invalid"}});
    const std::string charged = "CARTA ADDEBITATA, PAGAMENTO NON CONFERMATO";
    const std::string evidence = charged + ": ticket " + std::string(kTicket) +
                                 " importo 1250 terminale 12345678 riferimento host RIF-HOST";
    sim->script(VAS_PRIMARY, Reply::good("RUPP;OX;DATI$RIF-HOST$X;").thenRefuse());
    playCard(ingenico::Payment(), Step::expectAck());
    roadtest::Outcome o = run(request());
    expectScriptDone();
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "020");
    EXPECT_EQ(o.text, charged);
    EXPECT_EQ(record()[kMsgEsito], "KO$TCP ERROR$" + charged + "$\nPAGAMENTO ESEGUITO\n$" +
                                       kTicket + "$1250$12345678$RIF-HOST$$$");
    EXPECT_EQ(hostErrorLines(evidence), 1);
    EXPECT_EQ(sim->received(VAS_PRIMARY).size(), 1u);

    o = run(request());
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "010");
    EXPECT_EQ(o.text, "");
    EXPECT_EQ(record()[kMsgEsito], "KO$INTERNAL GENERIC ERROR$$$$$$$$$");
    EXPECT_EQ(hostErrorLines(evidence), 1);
    EXPECT_EQ(sim->received(VAS_BACKUP).size(), 0u);
}

TEST_F(HybridRoad, StateStaysRunningUntilTheHybridOutcome) {
    startAll();
    sim->script(VAS_PRIMARY, Reply::good("RUPP;OX;DATI$RIF$X;"));
    sim->script(VAS_PRIMARY, Reply::chunked("RUPP;OK;FINE;", 4, 400));
    playCard(ingenico::Payment(), Step::expectAck());
    submit(request());
    std::set<std::string> seen;
    std::string state;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        state = fieldOf(ask("ECR;0001;25;;"), 6);
        seen.insert(state);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while ((state == "102" || state == "103") && std::chrono::steady_clock::now() < end);
    EXPECT_EQ(state, "107");
    seen.erase("107");
    for (const std::string& s : seen) EXPECT_TRUE(s == "102" || s == "103") << s;
    expectScriptDone();
}

}  // namespace
