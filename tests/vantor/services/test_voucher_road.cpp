// Meal vouchers end to end: vantor runs against the host simulator (VAS endpoints under the gift
// key set) and the test drives it as a cash register over port 30101, checking the message each
// code sends, the states, error codes and texts, and the record the queries read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/host_sim.h"
#include "support/day_log.h"
#include "vantor/services/road_fixture.h"
#include "wire/FieldLimits.h"

using hostsim::Reply;
using roadtest::kGiftRupp;
using roadtest::Outcome;
using roadtest::VAS_PRIMARY;

namespace {

constexpr char kTicket[] = "0000012345";
constexpr char kRupp[] = "RUPP00001";
constexpr char kList[] = "BUONO1,BUONO2";
constexpr char kProgressive[] = "000000000042";
constexpr char kIdTx[] = "IDTX0001";
constexpr char kReceipt[] = "SCONTR01";
constexpr char kDevice[] = "DEVICE01";
constexpr char kOpNumber[] = "OPN77";
constexpr char kCeliac[] = "CELIAC5";
constexpr char kGlobal[] = "XXXXXXXXXXXXX|BUONOPASTO_GLOBAL";
constexpr char kSmartCard[] = "XXXXXXXXXXXXX|SMARTCARD_BPOS";
constexpr char kConnectFailure[] = "ERRORE TCP: SERVER RICARICHE";

using roadtest::bodyWithDateTime;
using roadtest::kIdOper;
using roadtest::kMsgEsito;
using roadtest::kRiga2;
using roadtest::kTerminale;

bool isClear(const std::string& code) {
    return code == "CHI" || code == "TOT" || code == "SCE";
}

// A plain answer of outcome: numeric codes carry it in their second field, the closing, totals
// and coeliac reversal in their third (frame field 5).
Reply answerOf(const std::string& code, const std::string& outcome, const std::string& rest) {
    return isClear(code) ? Reply::clear("A;B;" + outcome + ";" + rest)
                         : Reply::good("TERM01;" + outcome + ";" + rest);
}

// The request of a code with the test's fields.
std::string requestOf(const std::string& code) {
    const std::string t = kTicket;
    if (code == "40")
        return "ECR;EUR;40;" + t + ";" + kRupp + ";" + kList + ";" + kProgressive + ";";
    if (code == "41" || code == "42")
        return "ECR;EUR;" + code + ";" + kIdTx + ";" + kRupp + ";" + kList + ";" + kProgressive +
               ";";
    if (code == "43") return "ECR;EUR;43;" + t + ";" + kRupp + ";IGNORATA;" + kProgressive + ";";
    if (code == "49" || code == "50" || code == "51")
        return "ECR;EUR;" + code + ";" + t + ";" + kReceipt + ";" + kDevice + ";" + kProgressive +
               ";";
    if (code == "52" || code == "53")
        return std::string("ECR;") + (code == "53" ? kOpNumber : "EUR") + ";" + code + ";" + t +
               ";" + kReceipt + ";" + kDevice + ";" + kProgressive + ";" + kList + ";";
    if (code == "SCE") return "ECR;EUR;SCE;" + t + ";" + kCeliac + ";;";
    if (code == "CHI" || code == "TOT") return "ECR;EUR;" + code + ";" + t + ";";
    return "ECR;EUR;" + code + ";" + t + ";" + kList + ";";  // 54 to 57
}

// The plain message the host must receive for a code; suffix: the provider tags or "".
std::string expectedBody(const std::string& code, const std::string& suffix) {
    const std::string gr = kGiftRupp;
    const std::string paper = std::string(kRupp) + ";";
    const std::string list = kList;
    const std::string ticketTail = std::string(";") + kReceipt + ";" + kDevice + ";#;";
    if (code == "40") return paper + "CHK;" + kProgressive + ";" + list + "|BP" + suffix + ";;;#;";
    if (code == "41") return paper + "COM;" + kProgressive + ";" + list + "|BP;;" + kIdTx + ";#;";
    if (code == "42")
        return paper + "REV;" + kProgressive + ";" + list + "|BP" + suffix + ";;" + kIdTx + ";#;";
    if (code == "43") return paper + "RIA;;92817364501928|BP;;;#;";
    const std::map<std::string, std::string> ticketKinds = {
        {"49", "OPE"}, {"50", "CLO"}, {"51", "RIA"}};
    if (ticketKinds.count(code))
        return gr + ";" + ticketKinds.at(code) + ";42;" + kGlobal + ticketTail + ";";
    if (code == "52") return gr + ";VAL;42;" + list + "|BUONOCHIARO" + ticketTail + ";";
    if (code == "53") return gr + ";REV;42;" + list + "|BUONOCHIARO" + ticketTail + kOpNumber + ";";
    const std::map<std::string, std::string> globalKinds = {
        {"54", "VAL"}, {"55", "REV"}, {"57", "COM"}};
    if (globalKinds.count(code))
        return gr + ";" + globalKinds.at(code) + ";0;" + list + "|BUONOPASTO_GLOBAL" + suffix +
               ";;;#;;";
    if (code == "56") return gr + ";RIA;0;" + kGlobal + ";;;#;;";
    if (code == "SCE") return gr + ";BPC;;" + kSmartCard + ";;" + kCeliac + ";#;";
    return gr + ";" + code + ";;" + kSmartCard + ";;;#;";  // CHI, TOT
}

const char* const kAllCodes[] = {"40", "41", "42", "43", "49", "50",  "51",  "52",
                                 "53", "54", "55", "56", "57", "CHI", "TOT", "SCE"};

// The state an accepted answer leaves (40 with a voucher kind other than "BUONO").
int acceptedState(const std::string& code) {
    return code == "40" || code == "43" ? 105 : 107;
}

class VoucherRoad : public roadtest::VantorRoad {
  protected:
    void startVouchers(const std::string& buono = "", const std::string& service = "") {
        std::map<std::string, std::string> keys;
        if (!buono.empty()) keys["PELVORIA_BUONO"] = buono;
        if (!service.empty()) keys["BUONO_SERVICE"] = service;
        startGift(keys);
    }
    void restart(const std::string& buono = "", const std::string& service = "") {
        vantor->stop();
        vantor.reset();
        startVouchers(buono, service);
    }
};

// Each code runs once with no provider tags and once with both keys set, and each message the host
// receives is compared with expectedBody under that setting's suffix.
TEST_F(VoucherRoad, EveryCodeSendsItsMessageWithAndWithoutTheProviderTags) {
    struct Setting {
        const char* buono;
        const char* service;
        std::string suffix;
    } const settings[] = {{"", "IGNORATO", ""}, {"PELBUONO", "SERVIZIO", "|PELBUONO|SERVIZIO"}};
    for (const Setting& s : settings) {
        SCOPED_TRACE(std::string("PELVORIA_BUONO=") + s.buono);
        startVouchers(s.buono, s.service);
        // Every code sends one message within the same run, so sent is the index of the next
        // message to read back and advances once per code.
        std::size_t sent = 0;
        for (const std::string code : kAllCodes) {
            SCOPED_TRACE(code);
            // The answer's last field is KIND rather than BUONO, so code 40 settles in state 105,
            // as acceptedState expects.
            sim->script(VAS_PRIMARY, answerOf(code, "OK", "00;TESTO;R7;F8;F9;F10;F11;F12;KIND"));
            EXPECT_EQ(run(requestOf(code)).state, acceptedState(code));
            const std::string b = body(VAS_PRIMARY, sent++);
            EXPECT_TRUE(bodyWithDateTime(b, expectedBody(code, s.suffix))) << b;
        }
        // Exactly one message per code reaches the primary endpoint, and none goes to the backup.
        EXPECT_EQ(sim->received(VAS_PRIMARY).size(), sent);
        EXPECT_EQ(sim->received(roadtest::VAS_BACKUP).size(), 0u);
        // Stopping and releasing vantor here lets the next setting start with its own keys.
        vantor->stop();
        vantor.reset();
    }
}

TEST_F(VoucherRoad, AvailabilityRealignmentAndTheRecord) {
    startVouchers();
    const std::string rest = "00;TESTO;RIGA SETTE;F8;F9;F10;F11;F12;";
    // With BUONO as the answer's kind, 40 ends in 107. IdOper stays empty, the seventh field goes
    // to riga2, and MsgEsito joins kind, code, text and F8 to F11 with "-".
    sim->script(VAS_PRIMARY, answerOf("40", "OK", rest + "BUONO"));
    EXPECT_EQ(run(requestOf("40")).state, 107);
    std::vector<std::string> rec = record();
    EXPECT_EQ(rec.at(kIdOper), "");
    EXPECT_EQ(rec.at(kTerminale), "TERM01");
    EXPECT_EQ(rec.at(kRiga2), "RIGA SETTE");
    EXPECT_EQ(rec.at(kMsgEsito), "BUONO-00-TESTO-F8-F9-F10-F11");

    // With TICKET as the kind, the same answer ends in 105. The seventh field moves to IdOper, and
    // MsgEsito takes F8, F9 and F12 instead.
    sim->script(VAS_PRIMARY, answerOf("40", "OK", rest + "TICKET"));
    EXPECT_EQ(run(requestOf("40")).state, 105);
    rec = record();
    EXPECT_EQ(rec.at(kIdOper), "RIGA SETTE");
    EXPECT_EQ(rec.at(kMsgEsito), "TICKET-00-TESTO-F8-F9-F12");

    struct Case {
        const char* code;
        std::string rest;
        const char* esito;
    } const cases[] = {
        {"43", "00;TESTO;R7", ""},
        {"51", "00;TESTO;R7", ""},
        {"41", "00;TESTO;RIGA2", "00-TESTO-RIGA2"},
        {"49", "00;T;F7;F8;F9;F10;F11;F12;F13;F14", "OK-00-T-F7-F8-F9-F10-F1-F12-F13-"},
        {"53", "00;T;F7;F8;F9;F10;F11;F12;F13;F14", "OK-00-T-F7-F8-F9-F10-F11-F12-F13-"},
        {"52", "00;T;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29",
         "OK-00-T-7-8-9-10-11-12-13-14-15-16-17-18-19-20---23-24-25-26-27-28-29-"},
        {"CHI", "TESTO;RIGA;RICEVUTA CHIUSURA", "OK$TESTO$RIGA$RICEVUTA CHIUSURA"},
        {"TOT", "TESTO;RIGA;TOTALI", "OK$TESTO$RIGA$TOTALI"},
        {"SCE", "X;R1|R2|R3;CODA", "OK$R1$R2$R3$CODA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        sim->script(VAS_PRIMARY, answerOf(c.code, "OK", c.rest));
        EXPECT_EQ(run(requestOf(c.code)).state, acceptedState(c.code));
        EXPECT_EQ(record().at(kMsgEsito), c.esito);
    }
}

// A closing report longer than what a cash register reads of it (the record's outcome, appended
// by GetScontrinoChiBPE into room for 2000 characters) is kept in whole lines: a 3017-character
// report still reaches the till.
TEST_F(VoucherRoad, LongClosingReportKeepsWholeLinesATillCanRead) {
    startVouchers();
    // Each line is 40 characters with its newline. 3017 characters is 75 whole lines plus a
    // 17-character fragment, so the report cannot end on a line boundary.
    const std::string line = "BUONI PASTO CHIUSI     EUR        12,50\n";
    std::string report;
    while (report.size() < 3017) report += line;
    report.resize(3017);
    for (const std::string code : {"CHI", "TOT"}) {
        SCOPED_TRACE(code);
        sim->script(VAS_PRIMARY, answerOf(code, "OK", "TESTO;RIGA;" + report));
        EXPECT_EQ(run(requestOf(code)).state, acceptedState(code));
        const std::string head = "OK$TESTO$RIGA$";
        const std::string esito = record().at(kMsgEsito);
        EXPECT_LE(esito.size(), FieldLimits::kClosingReceiptChars);
        // The kept text must lie within one line of the limit, so it may drop only the last
        // partial line and nothing more.
        EXPECT_GT(esito.size(), FieldLimits::kClosingReceiptChars - line.size());
        // The kept part must be an unaltered prefix of the report, placed after the outcome and
        // the first two fields.
        EXPECT_EQ(esito, head + report.substr(0, esito.size() - head.size()));
        EXPECT_EQ(esito.back(), '\n') << "whole lines";
    }
    // The celiac reversal's outcome ends with such a text too.
    sim->script(VAS_PRIMARY, answerOf("SCE", "OK", "X;R1|R2;" + report));
    EXPECT_EQ(run(requestOf("SCE")).state, acceptedState("SCE"));
    const std::string esito = record().at(kMsgEsito);
    EXPECT_LE(esito.size(), FieldLimits::kClosingReceiptChars);
    // 9 is the length of "OK$R1$R2$", the part before the report.
    EXPECT_EQ(esito, "OK$R1$R2$" + report.substr(0, esito.size() - 9));
    EXPECT_EQ(esito.back(), '\n');
}

TEST_F(VoucherRoad, OxIsAcceptedExceptByCommitReversalAndRealignment) {
    startVouchers();
    for (const std::string code : kAllCodes) {
        SCOPED_TRACE(code);
        // OX is answered in the outcome slot where OK would go, with an error code and text in the
        // next two fields.
        sim->script(VAS_PRIMARY, answerOf(code, "OX", "E01;GIA FATTO;R7;F8;F9;F10;F11;F12;BUONO"));
        const Outcome o = run(requestOf(code));
        // Commit, reversal and realignment refuse OX. They end in 104 with code "000" and a text
        // that joins the answer's first two fields with "|".
        const bool refused = code == "41" || code == "42" || code == "43";
        if (refused) {
            EXPECT_EQ(o.state, 104);
            EXPECT_EQ(o.code, "000");
            EXPECT_EQ(o.text, "E01|GIA FATTO");
        } else {
            // The answer's kind is BUONO, so 40 reaches 107 here rather than its 105 in
            // acceptedState.
            EXPECT_EQ(o.state, code == "40" ? 107 : acceptedState(code));
        }
    }
}

TEST_F(VoucherRoad, HostRefusalsAndLocalFailuresLeaveTheirTexts) {
    startVouchers();
    // At 160 characters the text is longer than the error text field, so the expected texts show
    // where it is cut.
    const std::string longText(160, 'T');
    struct Refusal {
        const char* code;
        const char* outcome;
        std::string rest;
        const char* numErr;
        std::string msgErr;
    } const refusals[] = {
        {"40", "KO", "E1234;" + longText, "100",
         "E12|" + longText.substr(0, FieldLimits::kErrorTextChars - 4)},
        {"41", "KO", "E1234;" + longText, "100", "E12|" + longText.substr(0, 48)},
        {"43", "RSKO", "E99;RETE", "200", "E99|RETE"},
        {"49", "KO", "E1;NON APERTO", "100", "KO|NON APERTO"},
        {"52", "KO", "E1234X;NON VALIDO", "100", "E1234|NON VALIDO"},
        {"56", "KO", ";SENZA CODICE", "100", "KO|SENZA CODICE"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.code);
        sim->script(VAS_PRIMARY, answerOf(r.code, r.outcome, r.rest));
        const Outcome o = run(requestOf(r.code));
        EXPECT_EQ(o.state, 104);
        EXPECT_EQ(o.code, r.numErr);
        EXPECT_EQ(o.text, r.msgErr);
    }

    // The closing, totals and coeliac reversal keep their texts in MsgEsito.
    struct ClearRefusal {
        const char* code;
        const char* outcome;
        const char* rest;
        const char* numErr;
        const char* esito;
    } const clearRefusals[] = {
        {"CHI", "KO", "ERRORE HOST;R7;R8", "100", "KO$ERRORE HOST$R7$R8"},
        {"TOT", "RSKO", "RETE GIU;R7;R8", "200", "RSK$RETE GIU$0$RETE GIU"},
        {"SCE", "KO", "ERR;R1|R2;CODA", "100", "KO$R1$R2$CODA"},
        {"SCE", "RSKO", "ERR;R1;CODA", "200", "KO$ERRORE SOCKET$ERRORE SOCKET$$$$$"},
        {"SCE", "NO", "RIFIUTATO;R1;CODA", "000", "KO$RIFIUTATO$RIFIUTATO$$$$$"},
    };
    for (const ClearRefusal& r : clearRefusals) {
        SCOPED_TRACE(std::string(r.code) + " " + r.outcome);
        sim->script(VAS_PRIMARY, answerOf(r.code, r.outcome, r.rest));
        const Outcome o = run(requestOf(r.code));
        EXPECT_EQ(o.state, 104);
        EXPECT_EQ(o.code, r.numErr);
        EXPECT_EQ(record().at(kMsgEsito), r.esito);
    }

    // No answer in time: the failure text of the exchange.
    sim->script(VAS_PRIMARY, Reply::silence());
    Outcome o = run(requestOf("50"));
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "004");
    EXPECT_EQ(o.text, "|ERRORE TIMEOUT RICEZIONE DATI TCP");
    // The voucher exchange logs its failed checks without the gift-card mark.
    EXPECT_TRUE(testsupport::dayLogHas("_hostRIC_debug_log.txt",
                                       "[fz_hostthread] [opRichiestaBP] Errore InviaRicevi"));
    EXPECT_FALSE(testsupport::dayLogHas("_hostRIC_debug_log.txt", "GIFT CARD: "));

    // The host does not answer the connection: each group's form of the failure.
    sim->refuse(VAS_PRIMARY);
    struct Local {
        const char* code;
        std::string msgErr;
        std::string esito;
    } const locals[] = {
        {"40", std::string("ECK|") + kConnectFailure, ""},
        {"42", std::string("ECK|") + kConnectFailure, ""},
        {"51", std::string("|") + kConnectFailure, ""},
        {"54", std::string("ECKO|") + kConnectFailure, ""},
        {"CHI", "", std::string("ECK$") + kConnectFailure + "$0$" + kConnectFailure},
        {"TOT", "", std::string("ECK$") + kConnectFailure + "$0$" + kConnectFailure},
        {"SCE", "", "KO$ERRORE SOCKET$ERRORE SOCKET$$$$$"},
    };
    for (const Local& l : locals) {
        SCOPED_TRACE(l.code);
        o = run(requestOf(l.code));
        EXPECT_EQ(o.state, 104);
        EXPECT_EQ(o.code, "002");
        EXPECT_EQ(o.text, l.msgErr);
        EXPECT_EQ(record().at(kMsgEsito), l.esito);
    }
}

TEST_F(VoucherRoad, AListThatDoesNotFitItsFieldIsRefusedBeforeSending) {
    // The largest provider tags the configuration holds: 19 and 49 characters.
    const std::string buono(19, 'P');
    const std::string service(49, 'S');
    startVouchers(buono, service);
    const std::string tags = "|BUONOPASTO_GLOBAL|" + buono + "|" + service;
    // The tags are "|BUONOPASTO_GLOBAL|" (19 characters) plus 19 + 1 + 49, which is 88 in all.
    // That leaves fits = 411, so list and tags fill 499 characters exactly.
    const std::size_t fits = 499 - tags.size();

    const std::string whole(fits, 'L');
    sim->script(VAS_PRIMARY, answerOf("54", "OK", "00;TESTO"));
    EXPECT_EQ(run("ECR;EUR;54;" + std::string(kTicket) + ";" + whole + ";").state, 107);
    const std::string b = body(VAS_PRIMARY, 0);
    EXPECT_TRUE(bodyWithDateTime(b, std::string(kGiftRupp) + ";VAL;0;" + whole + tags + ";;;#;;"))
        << b;

    // One more list character is refused locally with 003 and "ECKO|ERRORE DATI TCP". The received
    // count staying at 1 shows that nothing was sent.
    const Outcome o = run("ECR;EUR;54;" + std::string(kTicket) + ";" + whole + "L;");
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "003");
    EXPECT_EQ(o.text, "ECKO|ERRORE DATI TCP");
    EXPECT_EQ(sim->received(VAS_PRIMARY).size(), 1u);

    // The next operation runs normally.
    sim->script(VAS_PRIMARY, answerOf("CHI", "OK", "T;R;RICEVUTA"));
    EXPECT_EQ(run(requestOf("CHI")).state, 107);
    EXPECT_EQ(record().at(kMsgEsito), "OK$T$R$RICEVUTA");
}

}  // namespace
