// Bill payments, postal bills and utility bills end to end: vantor runs against the host
// simulator and the test drives it as a cash register over port 30101, checking the message each
// code sends and where, the states, error codes and texts, the record and the bill receipt.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/host_sim.h"
#include "support/day_log.h"
#include "vantor/services/road_fixture.h"
#include "vantor/worker/worker_fixture.h"
#include "wire/FieldLimits.h"

using hostsim::Reply;
using roadtest::bodyWithDateTime;
using roadtest::fieldOf;
using roadtest::kGiftRupp;
using roadtest::Outcome;
using roadtest::VAS_BACKUP;
using roadtest::VAS_PRIMARY;

namespace {

using roadtest::kIdOper;
using roadtest::kMsgErr;
using roadtest::kMsgEsito;
using roadtest::kRiga2;

// kConnectFailure and kDataError are the error texts the tests expect, and kHostLog is the day log
// searched for the host thread's messages.
constexpr char kTicket[] = "0000012345";
constexpr char kConnectFailure[] = "ERRORE TCP: SERVER RICARICHE";
constexpr char kDataError[] = "ERRORE DATI TCP";
constexpr char kHostLog[] = "_hostRIC_debug_log.txt";

// The clear text of a "19" answer field (two hexadecimal digits per byte).
std::string fromHex(const std::string& hex) {
    // Reads two hex digits per character, so "4F4B" gives "OK"; an odd final digit is dropped.
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Adds the bill setup and the "74" receipt and "73" bill-error queries to the road fixture.
class BillRoad : public roadtest::VantorRoad {
  protected:
    // vantor with the gift keys on the VAS endpoints; with muBackup the VAS backup endpoint
    // answers under the MU key set, as the bill payments expect.
    void startBills(bool muBackup) {
        // startGift puts both VAS endpoints on the gift keys. muBackup then moves only the backup
        // to the MU triple DES keys and merchant.
        startGift();
        if (muBackup) {
            sim->useKeys(VAS_BACKUP, hostsim::KeySet::tripleDes(workertest::kClearKeyTdes),
                         workertest::kMerchant);
        }
    }
    // The receipt is field 5 of the "74" answer, whereas the state queries read field 6.
    std::string receipt() { return fieldOf(ask("ECR;0001;74;;"), 5); }
    // Error text and code of "73".
    std::pair<std::string, std::string> billError() {
        // Field 6 is the text and field 7 the code, so the pair is (text, code), matching the
        // make_pair(msgErr, numErr) comparisons.
        const std::string answer = ask("ECR;0001;73;;");
        return {fieldOf(answer, 6), fieldOf(answer, 7)};
    }
};

// ---------------------------------------------------------------------------------------------
// Bill payments

TEST_F(BillRoad, BillPaymentsReachOnlyTheBackupUnderTheMuKeys) {
    // All three bill codes go to the VAS backup, so sent numbers its frames across cases. The
    // expected esito shows "C5XY" cut to "C5X", "123456789" to seven characters and "ABCDEFGHIJK"
    // to nine.
    startBills(true);
    const std::string rupp = workertest::kRupp;
    struct Case {
        std::string request;
        std::string body;
        std::string esito;
    } const cases[] = {
        {"ECR;EUR;44;" + std::string(kTicket) + ";COUPON44;", rupp + ";RBI;0;COUPON44|EURONET;;;#;",
         "OK-C5X-TESTO-1234567-ABCDEFGHI-RIGA OTTO"},
        {"ECR;EUR;45;CODE45;150;", rupp + ";CBI;0;CODE45|EURONET;;150;#;",
         "OK-C5X-TESTO-RIGA OTTO-RICEVUTA"},
        {"ECR;EUR;46;CODE46;200;", rupp + ";PBI;0;CODE46|EURONET;;200;#;", "OK-C5X-TESTO-RICEVUTA"},
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        sim->script(VAS_BACKUP,
                    Reply::good("TERM;OK;C5XY;TESTO;F7;RIGA OTTO;123456789;ABCDEFGHIJK;RICEVUTA"));
        EXPECT_EQ(run(c.request).state, 105);
        const std::string b = body(VAS_BACKUP, sent++);
        EXPECT_TRUE(bodyWithDateTime(b, c.body)) << b;
        const std::vector<std::string> rec = record();
        EXPECT_EQ(rec.at(kMsgEsito), c.esito);
        EXPECT_EQ(rec.at(kRiga2), "RIGA OTTO");
        EXPECT_EQ(rec.at(kIdOper), "RIGA OTTO");
    }
    // No frame may reach the VAS primary or either MU endpoint.
    EXPECT_EQ(sim->received(VAS_PRIMARY).size(), 0u);
    EXPECT_EQ(sim->received(roadtest::MU_PRIMARY).size(), 0u);
    EXPECT_EQ(sim->received(roadtest::MU_BACKUP).size(), 0u);
}

// The expected texts show the host's error code cut to three characters ("E1234" becomes "E12").
// Only the KO case fills the record's esito.
TEST_F(BillRoad, BillPaymentRefusalsAndFailures) {
    startBills(true);
    const std::string request = "ECR;EUR;44;" + std::string(kTicket) + ";COUPON;";
    struct Case {
        const char* name;
        Reply reply;
        const char* numErr;
        std::string msgErr;
        std::string esito;
    } const cases[] = {
        {"KO", Reply::good("TERM;KO;E1234;NON PAGABILE;F7;RIGA;;"), "100", "E12|NON PAGABILE",
         "KO-E12-NON PAGABILE---RIGA"},
        {"RSKO", Reply::good("TERM;RSKO;E99;RETE;F7;RIGA"), "200", "E99|RETE", ""},
        {"check value", Reply::wrongCheck("TERM;OK;"), "003", "ECK|ERRORE DATI TCP", ""},
        {"silence", Reply::silence(), "004", "ECK|ERRORE TIMEOUT RICEZIONE DATI TCP", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->script(VAS_BACKUP, c.reply);
        const Outcome o = run(request);
        EXPECT_EQ(o.state, 104);
        EXPECT_EQ(o.code, c.numErr);
        EXPECT_EQ(o.text, c.msgErr);
        EXPECT_EQ(record().at(kMsgEsito), c.esito);
    }

    // A bill code that keeps its tag within the record goes whole; one character more is
    // refused before anything is sent, never cut.
    const std::size_t before = sim->received(VAS_BACKUP).size();
    // 66 characters is the longest code that is sent whole; the 67-character code must end with
    // "003" without a new frame, hence before + 1 counts only the accepted one.
    const std::string longest(66, 'B');
    sim->script(VAS_BACKUP, Reply::good("TERM;OK;"));
    EXPECT_EQ(run("ECR;EUR;45;" + longest + ";150;").state, 105);
    const std::string b = body(VAS_BACKUP, before);
    EXPECT_TRUE(bodyWithDateTime(
        b, std::string(workertest::kRupp) + ";CBI;0;" + longest + "|EURONET;;150;#;"))
        << b;
    Outcome o = run("ECR;EUR;45;" + longest + "B;150;");
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "003");
    EXPECT_EQ(o.text, std::string("ECK|") + kDataError);
    EXPECT_EQ(sim->received(VAS_BACKUP).size(), before + 1);

    // Only the backup address is tried: it does not answer.
    sim->refuse(VAS_BACKUP);
    // With the backup refusing, the code is "002" and the primary still receives nothing.
    o = run(request);
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "002");
    EXPECT_EQ(o.text, std::string("ECK|") + kConnectFailure);
    EXPECT_EQ(sim->received(VAS_PRIMARY).size(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Postal bills

TEST_F(BillRoad, PostalBillsBodiesStatesAndRecord) {
    // Without muBackup, both VAS endpoints use the gift keys, and the postal requests are expected
    // on the primary.
    startBills(false);
    const std::string gr = kGiftRupp;
    const std::string verifyAnswer = "TERM;OK;C;TESTO;RIGA SETTE;F8;F9;F10;F11;F12;F13;F14";
    const std::string confirmAnswer = "TERM;%;C;TESTO;A7;A8;A9;A10;A11;A12;RICEVUTA POSTALE";
    struct Case {
        std::string request;
        std::string outcome;
        std::string body;
        int state;
        std::string esito;
        std::string riga2;
    } const cases[] = {
        {"ECR;EUR;47;" + std::string(kTicket) + ";IDUT;1250;NUMB;", "OK",
         gr + ";VPB;IDUT;0978|BOLLETTINI;1250;;#;NUMB;", 105,
         "OK$TESTO$NUMB$F8$F9$F10$F11$F12$F13$F14$RIGA SETTE", "RIGA SETTE"},
        {"ECR;EUR;48;REF48;", "OK", gr + ";CPB;REF48;0978|BOLLETTINI;;;#;;", 107,
         "OK$TESTO$A7$A8$A9$A10$A11$A12$RICEVUTA POSTALE", ""},
        {"ECR;EUR;48;REF48;", "OX", gr + ";CPB;REF48;0978|BOLLETTINI;;;#;;", 107,
         "OX$TESTO$A7$A8$A9$A10$A11$A12$RICEVUTA POSTALE", ""},
        {"ECR;EUR;75;REF75;EXTRA UNO;EXTRA DUE;", "OX",
         gr + ";VSB;REF75;0978|BOLLETTINI;;;#;;EXTRA UNO;EXTRA DUE;", 105,
         "OX$TESTO$A7$A8$A9$A10$A11$A12$RICEVUTA POSTALE", ""},
        {"ECR;EUR;75;REF75;EXTRA UNO;EXTRA DUE;", "OK",
         gr + ";VSB;REF75;0978|BOLLETTINI;;;#;;EXTRA UNO;EXTRA DUE;", 107,
         "OK$TESTO$A7$A8$A9$A10$A11$A12$RICEVUTA POSTALE", ""},
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request + " " + c.outcome);
        // Only the 47 case, whose esito starts with "OK$TESTO$NUMB", gets the verify answer. The
        // others get the confirm answer with '%' replaced by the case's outcome, so request 75
        // ends at 105 on "OX" and 107 on "OK".
        std::string answer = c.esito.rfind("OK$TESTO$NUMB", 0) == 0 ? verifyAnswer : confirmAnswer;
        const std::size_t mark = answer.find('%');
        if (mark != std::string::npos) answer.replace(mark, 1, c.outcome);
        sim->script(VAS_PRIMARY, Reply::good(answer));
        EXPECT_EQ(run(c.request).state, c.state);
        const std::string b = body(VAS_PRIMARY, sent++);
        EXPECT_TRUE(bodyWithDateTime(b, c.body)) << b;
        const std::vector<std::string> rec = record();
        EXPECT_EQ(rec.at(kMsgEsito), c.esito);
        EXPECT_EQ(rec.at(kRiga2), c.riga2);
        EXPECT_EQ(rec.at(kIdOper), c.riga2);
    }
    // The VAS backup must receive nothing while the primary answers.
    EXPECT_EQ(sim->received(VAS_BACKUP).size(), 0u);
}

// The expected codes show that a 47 KO keeps four characters ("E123") while a 48 KO keeps three
// ("E12"), and that a bad length field on 47 gives the "ECKO" prefix.
TEST_F(BillRoad, PostalBillRefusalsFailuresAndBackup) {
    startBills(false);
    const std::string verify = "ECR;EUR;47;" + std::string(kTicket) + ";IDUT;1250;NUMB;";
    const std::string confirm = "ECR;EUR;48;REF48;";
    struct Case {
        const char* name;
        std::string request;
        Reply reply;
        const char* numErr;
        std::string msgErr;
    } const cases[] = {
        {"47 KO", verify, Reply::good("TERM;KO;E1234X;NON TROVATO;RIGA"), "100",
         "E123|NON TROVATO"},
        {"48 KO", confirm, Reply::good("TERM;KO;E1234X;NON PAGATO"), "100", "E12|NON PAGATO"},
        {"48 RSKO", confirm, Reply::good("TERM;RSKO;E99;RETE"), "200", "E99|RETE"},
        {"48 check value", confirm, Reply::wrongCheck("TERM;OK;"), "003",
         std::string("ECK|") + kDataError},
        {"47 length field", verify, Reply::wrongLength("TERM;OK;", -2), "003",
         std::string("ECKO|") + kDataError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->script(VAS_PRIMARY, c.reply);
        const Outcome o = run(c.request);
        EXPECT_EQ(o.state, 104);
        EXPECT_EQ(o.code, c.numErr);
        EXPECT_EQ(o.text, c.msgErr);
    }
    // The parser runs on "KO": the record holds the host's data.
    sim->script(VAS_PRIMARY, Reply::good("TERM;KO;E1;NO;RIGA SETTE"));
    // Even after a KO, the record takes "RIGA SETTE" from the reply, and the host day log is
    // expected to hold the given crc line.
    EXPECT_EQ(run(verify).state, 104);
    EXPECT_EQ(record().at(kRiga2), "RIGA SETTE");
    EXPECT_TRUE(testsupport::dayLogHas(
        kHostLog, "[fz_hostthread] [opRichiestaPosteBolletino] Errore crc. Crc Calcolato: "));

    // The primary refuses: the backup answers under the gift keys.
    sim->refuse(VAS_PRIMARY);
    sim->script(VAS_BACKUP, Reply::good("TERM;OK;C;TESTO;A7;A8;A9;A10;A11;A12;RICEVUTA"));
    // With the primary refused, the confirmation reaches the backup, which was left on the gift
    // keys, as its first frame.
    EXPECT_EQ(run(confirm).state, 107);
    EXPECT_EQ(sim->received(VAS_BACKUP).size(), 1u);

    sim->refuse(VAS_BACKUP);
    // With both endpoints refused, the error code is "002" for both request 47 and request 75, but
    // their texts take different prefixes ("ECKO" and "ECK").
    Outcome o = run(verify);
    EXPECT_EQ(o.state, 104);
    EXPECT_EQ(o.code, "002");
    EXPECT_EQ(o.text, std::string("ECKO|") + kConnectFailure);
    o = run("ECR;EUR;75;REF75;X1;X2;");
    EXPECT_EQ(o.code, "002");
    EXPECT_EQ(o.text, std::string("ECK|") + kConnectFailure);
}

TEST_F(BillRoad, ALongPostalReceiptArrivesWhole) {
    startBills(false);
    std::string receiptText;
    // Adds "RIGA i " pieces until there are at least 10000 characters, then cuts to exactly 10000.
    for (int i = 0; receiptText.size() < 10000; ++i)
        receiptText += "RIGA " + std::to_string(i) + " ";
    receiptText.resize(10000);
    receiptText.back() = 'X';  // a final blank or point would be taken for padding
    sim->script(VAS_PRIMARY, Reply::good("TERM;OK;C;TESTO;A7;A8;A9;A10;A11;A12;" + receiptText));
    EXPECT_EQ(run("ECR;EUR;48;REF48;").state, 107);
    const std::string esito = "OK$TESTO$A7$A8$A9$A10$A11$A12$" + receiptText;
    const std::string viaRecord = record().at(kMsgEsito);
    // EXPECT_TRUE with == reports only the size on failure, instead of printing two
    // 10000-character strings.
    EXPECT_TRUE(viaRecord == esito) << viaRecord.size() << " characters through 28";
    // The same esito is also read through "19", whose field 6 is hex and is decoded with fromHex.
    const std::string viaHex = fromHex(fieldOf(ask("ECR;0001;19;;"), 6));
    EXPECT_TRUE(viaHex == esito) << viaHex.size() << " characters through 19";
}

// ---------------------------------------------------------------------------------------------
// Utility bills

// A receipt whose rows the receipt query rewrites with the commission.
constexpr char kBillReceipt[] =
    "BOLLETTA LUCE\nCOMMISSIONI EUR     0,00\nTOT. ADDEBITO EUR  12,34\nGRAZIE";

TEST_F(BillRoad, UtilityBillVerifyConfirmAndTheReceipt) {
    startBills(false);
    const std::string gr = kGiftRupp;
    sim->script(VAS_PRIMARY,
                Reply::good(std::string("TERM;OK;C;TESTO;RIGA SETTE;ESITO OTTO;") + kBillReceipt));
    EXPECT_EQ(run("ECR;EUR;69;" + std::string(kTicket) + ";ACCOUNT;1234;BILLNUM;").state, 105);
    std::string b = body(VAS_PRIMARY, 0);
    EXPECT_TRUE(bodyWithDateTime(b, gr + ";VBU;ACCOUNT;0978|SSB;1234;;#;BILLNUM;")) << b;
    std::vector<std::string> rec = record();
    EXPECT_EQ(rec.at(kRiga2), "RIGA SETTE");
    EXPECT_EQ(rec.at(kIdOper), "RIGA SETTE");
    EXPECT_EQ(rec.at(kMsgEsito), "ESITO OTTO");

    // The confirmation of the verified bill's reference (its riga2) prints that bill's receipt.
    sim->script(VAS_PRIMARY, Reply::good("TERM;OK;"));
    EXPECT_EQ(run("ECR;EUR;70;RIGA SETTE;150;").state, 107);
    b = body(VAS_PRIMARY, 1);
    EXPECT_TRUE(bodyWithDateTime(b, gr + ";VBC;RIGA SETTE$150;0978|SSB;;;#;;")) << b;
    // The commission of 150 becomes "1,50", and the total becomes 12,34 + 1,50 = 13,84.
    EXPECT_EQ(receipt(),
              "BOLLETTA LUCE\nCOMMISSIONI EUR     1,50\nTOT. ADDEBITO EUR  13,84\nGRAZIE");

    sim->script(VAS_PRIMARY, Reply::good("TERM;OK;"));
    // Request 71 is expected to end at 108, with the reference and amount joined by '$' in its
    // body.
    EXPECT_EQ(run("ECR;EUR;71;REF71;150;").state, 108);
    b = body(VAS_PRIMARY, 2);
    EXPECT_TRUE(bodyWithDateTime(b, gr + ";VBA;REF71$150;0978|SSB;;;#;;")) << b;
}

// A confirmation of another reference is another bill: the verified bill's receipt, with its
// amount and a commission, must not be printed for it. The verified bill keeps its receipt for
// its own confirmation.
TEST_F(BillRoad, UtilityBillReceiptOnlyForTheConfirmationOfTheVerifiedBill) {
    // The verified bill's reference is "RIF-A", the sixth field of the verify reply.
    startBills(false);
    sim->script(VAS_PRIMARY,
                Reply::good(std::string("TERM;OK;C;TESTO;RIF-A;ESITO;") + kBillReceipt));
    ASSERT_EQ(run("ECR;EUR;69;" + std::string(kTicket) + ";ACCOUNT;1234;BILLNUM;").state, 105);
    const std::string billA =
        "BOLLETTA LUCE\nCOMMISSIONI EUR     1,50\nTOT. ADDEBITO EUR  13,84\nGRAZIE";
    struct Case {
        const char* reference;
        const char* commission;
        std::string receipt;
    } const cases[] = {
        // Another bill first; then bill A, twice (a retry), a near miss and another bill again.
        {"REF99", "200", ""},  {"RIF-A", "150", billA}, {"RIF-A", "150", billA},
        {"RIF-A ", "150", ""}, {"REF99", "200", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reference) + " " + c.commission);
        sim->script(VAS_PRIMARY, Reply::good("TERM;OK;"));
        ASSERT_EQ(run(std::string("ECR;EUR;70;") + c.reference + ";" + c.commission + ";").state,
                  107);
        const std::string answer = ask("ECR;0001;74;;");
        EXPECT_EQ(fieldOf(answer, 4), "0");
        EXPECT_EQ(fieldOf(answer, 5), c.receipt);
        if (c.receipt.empty()) {
            EXPECT_EQ(answer.find("BOLLETTA"), std::string::npos);
        }
    }
}

// The receipt of a confirmation refused with one commission and then accepted with another shows
// the accepted one in its commission and total; once another operation has run (a PagoPA state
// check ending at 107 here), the bill receipt is no longer served.
TEST_F(BillRoad, UtilityBillReceiptShowsTheConfirmedCommissionAndOnlyRightAfterIt) {
    startBills(false);
    sim->script(VAS_PRIMARY,
                Reply::good(std::string("TERM;OK;C;TESTO;RIF-A;ESITO;") + kBillReceipt));
    ASSERT_EQ(run("ECR;EUR;69;" + std::string(kTicket) + ";ACCOUNT;1234;BILLNUM;").state, 105);

    sim->script(VAS_PRIMARY, Reply::good("TERM;KO;C;TESTO;COMMISSIONE ERRATA"));
    // A refused confirmation ends at 104, and "74" then answers "1008" in field 4.
    EXPECT_EQ(run("ECR;EUR;70;RIF-A;150;").state, 104);
    EXPECT_EQ(fieldOf(ask("ECR;0001;74;;"), 4), "1008");
    sim->script(VAS_PRIMARY, Reply::good("TERM;OK;"));
    ASSERT_EQ(run("ECR;EUR;70;RIF-A;200;").state, 107);
    // The receipt uses the accepted commission of 200: "2,00", with a total of 12,34 + 2,00 =
    // 14,34. Reading it twice gives the same text.
    EXPECT_EQ(receipt(),
              "BOLLETTA LUCE\nCOMMISSIONI EUR     2,00\nTOT. ADDEBITO EUR  14,34\nGRAZIE");
    EXPECT_EQ(receipt(),
              "BOLLETTA LUCE\nCOMMISSIONI EUR     2,00\nTOT. ADDEBITO EUR  14,34\nGRAZIE");

    sim->script(VAS_PRIMARY, Reply::good("RUPP;00;OK$PAGATO;"));
    // After another operation ends at 107, "74" answers "0" with an empty receipt.
    ASSERT_EQ(run("ECR;0001;62;" + std::string(kTicket) + ";IDTX;;;;;").state, 107);
    const std::string answer = ask("ECR;0001;74;;");
    EXPECT_EQ(fieldOf(answer, 4), "0");
    EXPECT_EQ(fieldOf(answer, 5), "");
    EXPECT_EQ(answer.find("BOLLETTA"), std::string::npos);
}

TEST_F(BillRoad, UtilityBillAmountsCommissionsAndTheWholeBillNumber) {
    startBills(false);
    const std::string gr = kGiftRupp;
    // A 49-character bill number is expected to be sent whole.
    const std::string billNumber(49, '7');
    struct Case {
        std::string request;
        std::string body;
    } const cases[] = {
        {"ECR;EUR;69;" + std::string(kTicket) + ";ACC;00001234;" + billNumber + ";",
         gr + ";VBU;ACC;0978|SSB;1234;;#;" + billNumber + ";"},
        {"ECR;EUR;69;" + std::string(kTicket) + ";ACC;0;N;", gr + ";VBU;ACC;0978|SSB;;;#;N;"},
        {"ECR;EUR;69;" + std::string(kTicket) + ";ACC;EURO;N;", gr + ";VBU;ACC;0978|SSB;;;#;N;"},
        {"ECR;EUR;70;REF;ABC;", gr + ";VBC;REF$0;0978|SSB;;;#;;"},
        {"ECR;EUR;71;REF;0042;", gr + ";VBA;REF$42;0978|SSB;;;#;;"},
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        sim->script(VAS_PRIMARY, Reply::good("TERM;OK;"));
        // Only the sent bodies are checked, so the final state of each run is ignored.
        run(c.request);
        const std::string b = body(VAS_PRIMARY, sent++);
        EXPECT_TRUE(bodyWithDateTime(b, c.body)) << b;
    }
}

TEST_F(BillRoad, UtilityBillRefusalsAndFailures) {
    startBills(false);
    const std::string verify = "ECR;EUR;69;" + std::string(kTicket) + ";ACC;1234;N;";
    const std::string longText(120, 'T');

    // "OX" is accepted, but only "OK" fills the record and the receipt.
    sim->script(VAS_PRIMARY, Reply::good("TERM;OX;C;" + longText + ";RIGA;ESITO;RICEVUTA"));
    // "OX" ends at 105, but the record's riga2, id and esito stay empty, and its error field takes
    // the first 49 characters.
    EXPECT_EQ(run(verify).state, 105);
    std::vector<std::string> rec = record();
    EXPECT_EQ(rec.at(kMsgErr), longText.substr(0, 49));
    EXPECT_EQ(rec.at(kRiga2), "");
    EXPECT_EQ(rec.at(kIdOper), "");
    EXPECT_EQ(rec.at(kMsgEsito), "");

    struct Case {
        const char* name;
        Reply reply;
        std::string numErr;
        std::string msgErr;
    } const cases[] = {
        {"KO", Reply::good("TERM;KO;C;" + longText), "100", longText.substr(0, 49)},
        {"RSKO", Reply::good("TERM;RSKO;C;" + longText), "200",
         longText.substr(0, FieldLimits::kErrorTextChars)},
        {"other", Reply::good("TERM;NO;C;RIFIUTO"), "100", "RIFIUTO"},
        {"silence", Reply::silence(), "100", "ERRORE TIMEOUT RICEZIONE DATI TCP"},
        {"check value", Reply::wrongCheck("TERM;OK;"), "100", kDataError},
    };
    // Here silence and a bad check value give code "100" from "73", unlike the bill payments'
    // "004" and "003"; the KO text is cut to 49 characters and the RSKO text to
    // FieldLimits::kErrorTextChars.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->script(VAS_PRIMARY, c.reply);
        EXPECT_EQ(run(verify).state, 104);
        EXPECT_EQ(billError(), std::make_pair(c.msgErr, c.numErr));
    }

    // The VAS host does not answer: a confirmation reads "100" with the connection's text.
    sim->refuse(VAS_PRIMARY);
    sim->refuse(VAS_BACKUP);
    // With both VAS endpoints refused, the confirmation gives code "100" with the connection text
    // and no prefix.
    EXPECT_EQ(run("ECR;EUR;70;REF;150;").state, 104);
    EXPECT_EQ(billError(), std::make_pair(std::string(kConnectFailure), std::string("100")));
}

}  // namespace
