// vantor's PIN pad message layer without a terminal: the frames it sends byte for byte, the
// structure check of received frames, the Ingenico answers taken apart, the receipt conversion,
// the terminal files and the notification records of approved card payments.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "base/UtilityText.h"
#include "hostlink/SsaServer.h"
#include "sim/pinpad_answers.h"
#include "sim/pinpad_codec.h"
#include "support/test_home.h"
#include "vantor/pos/PosMessageManager.h"
#include "vantor/pos/PosOperation.h"
#include "vantor/pos/pos_fixture.h"

namespace {

using Pos::PosMessageManager;
namespace Tipo = Pos::TipoOperazione;
namespace ingenico = pinpadsim::ingenico;

// The amount given to most PosMessageManager instances; 1250 is what the expected frames and
// records carry.
constexpr long AMOUNT = 1250;

// Fails the test if building fails; returns the framed bytes the manager would send, with next
// holding what to await after them.
std::string built(PosMessageManager& m, int type, const std::string& termId, long id,
                  PosMessageManager::MsgInData& next) {
    EXPECT_TRUE(m.creaMsgOperazioniINGENICO(type, termId, id, next));
    return m.getPosResponse();
}

// An 'A' answer body: outcome, description in 36, 75 filler bytes, receipt length, receipt.
std::string pagoPaBody(const std::string& outcome, const std::string& description,
                       const std::string& receipt, const std::string& lengthField = "") {
    std::string body = std::string(pinpadsim::kTerminalId) + "0A" + outcome;
    body += description + std::string(36 - description.size(), ' ');
    body += std::string(75, '0');
    char length[8];
    std::snprintf(length, sizeof length, "%04zu", receipt.size());
    body += lengthField.empty() ? std::string(length) : lengthField;
    return body + receipt;
}

class PosMessages : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::resetHome();
        // Bold and normal markers are set to visible text so the receipt conversion cases can show
        // where they land.
        postest::usePaymentIni({{"GRASSETTO", "<B>"}, {"NORMALE", "<N>"}});
        log = postest::recordHostLog();
    }
    std::shared_ptr<testsupport::RecordingLogger> log;
};

// Terminal ids shorter than 8 are padded with leading zeros (123 becomes 00000123) and a
// 9-character id is kept whole; the flag keys change the amount answer at two places, 0 to 1 after
// the amount and 0100 to 0105.
TEST_F(PosMessages, FramesAreBuiltByteForByte) {
    struct Case {
        const char* name;
        postest::Keys ini;
        int type;
        std::string termId;
        long id;
        std::string data;
        std::string body;  // framed by the emulator's own codec
        int awaitBytes;
    };
    const std::vector<Case> cases = {
        {"payment start", {}, Tipo::PAGAMENTO, "99999999", 0, "", "999999990P000002000", 13},
        {"short terminal id", {}, Tipo::PAGAMENTO, "123", 0, "", "000001230P000002000", 13},
        {"long terminal id", {}, Tipo::PAGAMENTO, "123456789", 0, "", "1234567890P000002000", 13},
        {"amount answer, flags off",
         {},
         Tipo::IMPORTO,
         "12345678",
         1,
         "",
         "123456780I00001250000000000100" + std::string(24, '0'),
         52},
        {"amount answer, confirmation and closing wait",
         {{"CONFERMA_IMPORTO", "1"}, {"ABIL_CHIUS_SCON", "1"}, {"TMO_ATT_CHIUS_SCON", "5"}},
         Tipo::IMPORTO,
         "12345678",
         1,
         "",
         "123456780I00001250100000000105" + std::string(24, '0'),
         52},
        {"PagoPA without data",
         {},
         Tipo::PAGAMENTO_POSPA,
         "99999999",
         0,
         "",
         "999999990PA000012500000",
         128},
        {"PagoPA with data",
         {},
         Tipo::PAGAMENTO_POSPA,
         "99999999",
         0,
         "a$b$c",
         "999999990PA000012500005a$b$c",
         128},
    };
    // After every frame the manager awaits a data answer for 2 seconds: 13 bytes after the start,
    // 52 after the amount answer, 128 after a PagoPA start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        postest::usePaymentIni(c.ini);
        PosMessageManager m(AMOUNT, c.data, true);
        PosMessageManager::MsgInData next;
        const std::string frame = built(m, c.type, c.termId, c.id, next);
        EXPECT_EQ(pinpadsim::hex(frame), pinpadsim::hex(pinpadsim::frame(c.body)));
        EXPECT_EQ(next.bytesAttesi, c.awaitBytes);
        EXPECT_EQ(next.timeoutSec, 2);
        EXPECT_FALSE(next.isAck);
    }
}

TEST_F(PosMessages, PaymentStartAndLastOutcomeRequestHaveTheirKnownBytes) {
    PosMessageManager m(AMOUNT, "", true);
    PosMessageManager::MsgInData next;
    const std::string start = built(m, Tipo::PAGAMENTO, "99999999", 0, next);
    // 22 bytes: STX, the 19-byte body, ETX and the LRC 0x2C.
    EXPECT_EQ(start, std::string("\x02") + "999999990P000002000" + "\x03\x2C");
    EXPECT_EQ(start.size(), 22u);

    char request[512] = {0};
    ASSERT_EQ(PosMessageManager::BuildMessagePosGetLastEsito(request, sizeof request), 25);
    EXPECT_EQ(std::string(request, 25),
              std::string("\x02") + "000000000G000000000000" + "\x03\x09");
    // The test expects CalcolaLRC over the whole 25-byte request, LRC included, to equal its last
    // byte 0x09.
    EXPECT_EQ(PosMessageManager::CalcolaLRC(std::string(request, 25)), '\x09');
}

TEST_F(PosMessages, AmountAnswerRemembersTheAmountAndOtherTypesBuildNothing) {
    // Holds 12345 before the build so the test can see the IMPORTO build write the manager's
    // amount, 500, over it.
    testsupport::writeFile(testsupport::homeFile("_importo.txt"), "12345");
    PosMessageManager m(500, "", true);
    PosMessageManager::MsgInData next;
    built(m, Tipo::IMPORTO, "12345678", 1, next);
    EXPECT_EQ(testsupport::readFile(testsupport::homeFile("_importo.txt")), "500");

    // Types without a frame return false, owe the terminal no answer and leave next empty; 99 is
    // outside the kinds.
    for (int type : {int(Tipo::STORNO), int(Tipo::CHIUSURA), int(Tipo::GET_LAST_ESITO), 99}) {
        PosMessageManager::MsgInData none;
        EXPECT_FALSE(m.creaMsgOperazioniINGENICO(type, "99999999", 0, none)) << type;
        EXPECT_FALSE(m.shouldRespondToPos());
        EXPECT_TRUE(none.empty());
    }
    // 10000 bytes of PagoPA data make the build fail.
    PosMessageManager tooLong(AMOUNT, std::string(10000, 'x'), true);
    EXPECT_FALSE(tooLong.creaMsgOperazioniINGENICO(Tipo::PAGAMENTO_POSPA, "99999999", 0, next));
}

TEST_F(PosMessages, StructureCheckReadsEveryReceivedByte) {
    const std::string body13 = std::string(pinpadsim::kTerminalId) + "0I";  // 13 bytes framed
    const std::string good13 = pinpadsim::frame(body13);
    std::string badLrc13 = good13;
    // The same bad LRC is rejected in a 13-byte frame and accepted in a 14-byte one, as the cases
    // below expect.
    badLrc13.back() ^= 0x01;
    std::string badLrc14 = pinpadsim::frame(body13 + "X");
    badLrc14.back() ^= 0x01;
    // A body whose LRC comes out 0x00 (its last character chosen so), and one with a 0x00 byte
    // before its ETX.
    std::string zeroLrcBody = "1234567";
    // Seed 0x7F with STX and ETX folded in, then every body byte; appending the result makes the
    // frame's XOR, and so its LRC, come out 0x00.
    unsigned char fold = 0x7F ^ 0x02 ^ 0x03;
    for (char b : zeroLrcBody) fold ^= static_cast<unsigned char>(b);
    zeroLrcBody += static_cast<char>(fold);
    const std::string zeroLrc = pinpadsim::frame(zeroLrcBody);
    ASSERT_EQ(zeroLrc.back(), '\0');
    const std::string nulInside = pinpadsim::frame(std::string("12345678") + '\0' + "P00");

    struct Case {
        const char* name;
        std::string frame;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"valid 13", good13, true},
        {"wrong LRC at 13 bytes", badLrc13, false},
        {"wrong LRC at 14 bytes", badLrc14, true},
        {"no ETX",
         "\x02"
         "1234567890",
         false},
        {"no STX", "X" + good13.substr(1), false},
        {"ETX not second to last", good13 + "Z", false},
        {"LRC 0x00", zeroLrc, true},
        {"0x00 before ETX", nulInside, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PosMessageManager::verificaStrutturaMsg(c.frame, Tipo::PAGAMENTO), c.accepted)
            << c.name;
    }
    // Logged by the no-ETX case.
    EXPECT_TRUE(log->has('E', "Non ho trovato il carattere ETX nel messaggio"));
}

TEST_F(PosMessages, AmountRequestMustBeThirteenBytes) {
    PosMessageManager m(AMOUNT, "", true);
    std::string outcome;
    PosMessageManager::MsgInData next;
    const std::string request = pinpadsim::frame(ingenico::amountRequest("87654321"));
    // A 13-byte request is accepted: the outcome is OK, 52 bytes are awaited next, and the amount
    // answer carries the terminal id the request came with.
    ASSERT_TRUE(m.scomponiMsgInIngenico(Tipo::PAGAMENTO, request, outcome, next));
    EXPECT_EQ(outcome, "OK");
    EXPECT_EQ(next.bytesAttesi, 52);
    EXPECT_EQ(m.getPosResponse().substr(1, 10), "876543210I");

    const std::string longer = pinpadsim::frame(ingenico::amountRequest() + "X");
    // One extra byte makes the request wrong: false, KO, next emptied and an error logged.
    EXPECT_FALSE(m.scomponiMsgInIngenico(Tipo::PAGAMENTO, longer, outcome, next));
    EXPECT_EQ(outcome, "KO");
    EXPECT_TRUE(next.empty());
    EXPECT_TRUE(log->has('E', "Ricevuto messaggio di richiesta importo errato"));
}

TEST_F(PosMessages, PaymentResultTable) {
    ingenico::Payment refused;
    refused.outcome = "05";
    ingenico::Payment approved;
    approved.cardNumber = "0000000123456789012";
    ingenico::Payment withReceipt;
    withReceipt.receipt =
        pinpadsim::receiptOf(pinpadsim::Family::Ingenico, {"RICEVUTA", "A0000001410001"});
    const std::string prefixOk = std::string(pinpadsim::kTerminalId) + ";000000001250;OK;;;";
    const std::string prefixKo = std::string(pinpadsim::kTerminalId) + ";000000001250;KO;;;";
    std::string letters = pinpadsim::frame(ingenico::payment(refused));
    // Puts letters into the four bytes at offset 48 and recomputes the LRC, so the frame stays
    // well formed and the answer is refused rather than rejected.
    letters.replace(48, 4, "00A1");
    letters.back() = static_cast<char>(pinpadsim::lrc(letters.data(), letters.size() - 1));
    std::string cut = pinpadsim::frame(ingenico::payment(withReceipt));
    // Erases the three bytes just before ETX, leaving the length field larger than the receipt;
    // the LRC is left as it was.
    cut.erase(cut.size() - 5, 3);  // three receipt bytes missing

    struct Case {
        const char* name;
        std::string frame;
        bool parsed;
        std::string outcome;
        std::string response;
        bool record;
    };
    const std::vector<Case> cases = {
        {"refused without receipt", pinpadsim::frame(ingenico::payment(refused)), true, "KO",
         prefixKo + "PAGAMENTO NON ESEGUITO;", false},
        {"length field with letters", letters, true, "KO", prefixKo + "PAGAMENTO NON ESEGUITO;",
         false},
        {"approved without receipt", pinpadsim::frame(ingenico::payment(approved)), true, "OK",
         prefixOk + "\nPAGAMENTO ESEGUITO\n", true},
        {"approved with receipt", pinpadsim::frame(ingenico::payment(withReceipt)), true, "OK",
         prefixOk + "RICEVUTA\nA0000001410001\n", true},
        {"53 bytes", pinpadsim::frame(ingenico::payment(refused)).substr(0, 53), false, "KO", "",
         false},
        {"receipt shorter than its length", cut, false, "KO", "", false},
        {"unknown code",
         pinpadsim::frame(std::string(pinpadsim::kTerminalId) + "0Z" + std::string(50, '0')), false,
         "KO", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PosMessageManager m(AMOUNT, "", true);
        // outcome and next start non-empty so each case shows that parsing overwrites the one and
        // empties the other.
        std::string outcome = "??";
        PosMessageManager::MsgInData next(1, 1, false);
        EXPECT_EQ(m.scomponiMsgInIngenico(Tipo::PAGAMENTO, c.frame, outcome, next), c.parsed);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_TRUE(next.empty());
        EXPECT_EQ(m.getFinalResponse(), c.response);
        // Only approved payments owe the SSA host a record.
        EXPECT_EQ(m.shouldRespondToSsa(), c.record);
    }
}

TEST_F(PosMessages, ApprovedPaymentRemembersTheTerminalId) {
    PosMessageManager m(AMOUNT, "", true);
    std::string outcome;
    PosMessageManager::MsgInData next;
    ingenico::Payment p;
    p.terminalId = "55554444";
    ASSERT_TRUE(m.scomponiMsgInIngenico(Tipo::PAGAMENTO, pinpadsim::frame(ingenico::payment(p)),
                                        outcome, next));
    // An approved payment writes the answer's terminal id to _termid.txt.
    EXPECT_EQ(testsupport::readFile(testsupport::homeFile("_termid.txt")), "55554444");
}

TEST_F(PosMessages, PagoPaResultTable) {
    struct Case {
        const char* name;
        std::string frame;
        bool parsed;
        std::string outcome;
        std::string response;
    };
    const std::string receipt = std::string("RIGA1") + '\0' + "RIGA2}";
    std::string cut = pinpadsim::frame(pagoPaBody("OK", "PAGATO", receipt));
    // Erases the last two receipt bytes before ETX.
    cut.erase(cut.size() - 4, 2);
    const std::vector<Case> cases = {
        {"approved with receipt", pinpadsim::frame(pagoPaBody("OK", "  PAGATO  ", receipt)), true,
         "OK", "OK;PAGATO;" + receipt},
        {"refused without receipt", pinpadsim::frame(pagoPaBody("KO", "RIFIUTATO", "")), true, "KO",
         "KO;RIFIUTATO;00000000;0;RIFIUTATO"},
        {"other outcome", pinpadsim::frame(pagoPaBody("XY", "BOH", "")), true, "XY",
         "KO;BOH;00000000;0;BOH"},
        {"127 bytes", pinpadsim::frame(pagoPaBody("OK", "X", "")).substr(0, 127), false, "KO", ""},
        {"receipt cut", cut, false, "KO", ""},
        {"code P", pinpadsim::frame(ingenico::payment()), false, "KO", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PosMessageManager m(AMOUNT, "", true);
        std::string outcome;
        PosMessageManager::MsgInData next(1, 1, false);
        EXPECT_EQ(m.scomponiMsgInIngenico(Tipo::PAGAMENTO_POSPA, c.frame, outcome, next), c.parsed);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_TRUE(next.empty());
        EXPECT_EQ(m.getFinalResponse(), c.response);
        // PagoPA answers never owe the SSA host a record.
        EXPECT_FALSE(m.shouldRespondToSsa());
    }
}

TEST_F(PosMessages, ReceiptConversionTable) {
    struct Case {
        const char* name;
        std::string raw;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"25 printable bytes", std::string(25, 'x'), std::string(24, 'x') + "\n" + "x"},
        {"24th byte before a line end", std::string(24, 'x') + "}ab",
         std::string(24, 'x') + "\nab"},
        {"line end among the last two bytes", std::string(24, 'x') + "}a",
         std::string(24, 'x') + "\n\na"},
        {"two bold bytes",
         "\x7F\x7F"
         "A\x7E"
         "B",
         "<B>A<N>B"},
        {"euro sign", "10,00\x80", "10,EUR"},
        {"euro sign first",
         "\x80"
         "1",
         "EUR1"},
        {"paper feed",
         "A\x1B"
         "B",
         "A\n\n\n\nB"},
        {"0x00 is a line end", std::string("A") + '\0' + "B", "A\nB"},
    };
    for (const Case& c : cases) {
        // Converted text is appended to what the string already holds.
        std::string text = "head;";
        EXPECT_TRUE(PosMessageManager::EstraiScontrino(c.raw, text));
        EXPECT_EQ(text, "head;" + c.text) << c.name;
    }
}

class PosRecords : public PosMessages {
  protected:
    // Records with a receipt start LIBR2 with &&&, those without start LIBR with ***; the field
    // between them comes from the library version digits.
    std::string head(bool withReceipt) {
        const std::string rupp = Server::Ssa::ruppOf(Utility::getLibVersionOnlyDigits().c_str());
        return withReceipt ? "PEL-!-ZQLV.LIBR2;" + rupp + ";&&&;"
                           : "PEL-!-ZQLV.LIBR;" + rupp + ";***;";
    }
};

TEST_F(PosRecords, WithoutReceiptByCardKind) {
    const std::regex stamp("[0-9]{8};[0-9]{6}");
    struct Case {
        char kind;
        std::string body;  // "#" stands for date;time
    };
    // Card kind 4 gives PGC and 01, kind 2 gives PGB and 00, and kind 9 leaves those fields empty;
    // the card number loses its leading zeros and the amount is written unpadded.
    const std::vector<Case> cases = {
        {'4',
         "00000;12345678;PGC;000001;#;01;;EUR;1250;4000123412341234;;OK;"
         "TRANSAZIONE ESEGUITA CORRETTAMENTE;;;"},
        {'2',
         "00000;12345678;PGB;000001;#;00;;EUR;1250;4000123412341234;;OK;"
         "TRANSAZIONE ESEGUITA CORRETTAMENTE;;;"},
        {'9',
         ";12345678;;000001;#;;;EUR;1250;4000123412341234;;OK;"
         "TRANSAZIONE ESEGUITA CORRETTAMENTE;;;"},
    };
    for (const Case& c : cases) {
        PosMessageManager m(AMOUNT, "", true);
        PosMessageManager::MsgInData next;
        built(m, Tipo::IMPORTO, "12345678", 1, next);
        std::string record;
        ASSERT_TRUE(m.BuildiBrevicartMsgWithOutScontrino(AMOUNT, "00", "0004000123412341234",
                                                         c.kind, "12345678", record));
        ASSERT_EQ(record.rfind(head(false), 0), 0u) << record;
        const std::string body = std::regex_replace(record.substr(head(false).size()), stamp, "#");
        EXPECT_EQ(body, c.body) << c.kind;
    }
    // Amount 7 is written as 07, the card number as 1234, and the manager's data ends the record
    // between semicolons.
    PosMessageManager small(7, "dati", true);
    std::string record;
    small.BuildiBrevicartMsgWithOutScontrino(7, "00", "0000000000000001234", '4', "1", record);
    EXPECT_NE(record.find(";EUR;07;1234;;OK;"), std::string::npos) << record;
    EXPECT_EQ(record.substr(record.size() - 6), ";dati;");
}

TEST_F(PosRecords, WithReceiptTakesDateTimeAndAuthorisationFromTheAnswer) {
    struct Case {
        const char* name;
        std::string answer;
        std::string dateTime;  // empty: the current date and time
        std::string auth;
    };
    // DATA dd/mm/yy ORA hh:mm becomes 20yymmdd;hhmm00, lower-case Data and Ora are read too, the
    // authorisation runs from AUT. to '}', DATAORA yields 20;00, and with no date the current date
    // and time are used.
    const std::vector<Case> cases = {
        {"DATA and ORA", "xxDATA 05/03/26 ORA 14:07 AUT. A1B2C3}", "20260305;140700", "A1B2C3"},
        {"Data and Ora", std::string("x") + '\0' + "Data 31/12/25 Ora 09:30", "20251231;093000",
         ""},
        {"DATA without blanks after it", "DATAORA", "20;00", ""},
        {"no date", "RICEVUTA", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PosMessageManager m(AMOUNT, "agg", true);
        PosMessageManager::MsgInData next;
        built(m, Tipo::IMPORTO, "12345678", 1, next);
        std::string record;
        ASSERT_TRUE(m.BuildiBrevicartMsg(AMOUNT, "00", "0000000000000001234", '2', "12345678",
                                         c.answer, record, "SCONTRINO\n"));
        ASSERT_EQ(record.rfind(head(true), 0), 0u);
        const std::string body = record.substr(head(true).size());
        const std::string dateTime = c.dateTime.empty() ? "[0-9]{8};[0-9]{6}" : c.dateTime;
        // The record ends with the manager's data, the receipt text passed in, and RANGHI.
        const std::regex shape("00000;12345678;PGB;000001;" + dateTime +
                               ";00;;EUR;00001250;1234;;OK;TRANSAZIONE ESEGUITA CORRETTAMENTE;" +
                               c.auth + ";agg;SCONTRINO\n;RANGHI;");
        EXPECT_TRUE(std::regex_match(body, shape)) << body;
    }
}

TEST(PosOperation, KindNames) {
    EXPECT_EQ(Pos::TipoOperazioneToString(Tipo::PAGAMENTO_POSPA), "PAGAMENTO_POSPA");
    EXPECT_EQ(Pos::TipoOperazioneToString(Tipo::PAGAMENTO), "PAGAMENTO");
    EXPECT_EQ(Pos::TipoOperazioneToString(Tipo::CONFERMA), "CONFERMA");
    // Numbers outside the kinds, such as 14 and -1, are named "na".
    EXPECT_EQ(Pos::TipoOperazioneToString(14), "na");
    EXPECT_EQ(Pos::TipoOperazioneToString(-1), "na");
}

}  // namespace
