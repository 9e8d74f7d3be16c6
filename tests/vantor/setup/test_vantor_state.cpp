// vantor's shared state: accessors, receipt bounds, operation record and the code-to-text tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/ConsoleTrace.h"
#include "base/ScopedLock.h"
#include "vantor/front/StateText.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"
#include "wire/FieldLimits.h"

namespace {

// The record is shared state, so it is zeroed under the same mutex that guards it.
void clearRecord() {
    ScopedLock lock(&DatiOper_mutex);
    std::memset(&DatiOper, 0, sizeof DatiOper);
}

template <std::size_t N>
void put(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::strncpy(field, text.c_str(), N - 1);
}

std::string receipt() {
    // The buffer is prefilled with 'x', so a getScontrino that writes no terminator would show as
    // stray characters.
    std::vector<char> out(SCONTRINO_SIZE, 'x');
    getScontrino(out.data());
    return std::string(out.data());
}

}  // namespace

TEST(VantorState, StartsEmptyAndStateCodesRoundTrip) {
    EXPECT_EQ(getSTATO(), 0);
    // The output is filled with 'x' so that getNumErr must write its own terminator to give "".
    char code[NUMERR_SIZE] = {'x', 'x', 'x', 'x'};
    getNumErr(code);
    EXPECT_STREQ(code, "");
    EXPECT_EQ(receipt(), "");
    for (int s : {CONN_HOST, TRAN_IN_CORSO, TRN_KO, ATT_CONF, CONFERMATO, ANNULATO, OP_OK, OP_KO,
                  STATO_INIZIALE}) {
        setSTATO(s);
        EXPECT_EQ(getSTATO(), s);
    }
}

TEST(VantorState, ErrorCodeKeepsAtMostThreeCharacters) {
    struct Case {
        const char* in;
        const char* kept;
    } cases[] = {{TRN_KO_KO_HOST, "100"}, {"1234567", "123"}, {"7", "7"}, {"", ""}, {nullptr, ""}};
    for (const Case& c : cases) {
        setNumErr("999");
        setNumErr(c.in);
        char out[NUMERR_SIZE];
        std::memset(out, 'x', sizeof out);
        getNumErr(out);
        EXPECT_STREQ(out, c.kept) << (c.in ? c.in : "(null)");
    }
}

TEST(VantorState, ReceiptBounds) {
    const std::string t = "RICEVUTA BOLLETTA";
    setScontrino(t.c_str());
    ConcatScontrino("$150");
    EXPECT_EQ(receipt(), t + "$150");

    const std::string longText(6000, 'r');
    setScontrino(longText.c_str());
    // A 6000-character text keeps 4999 characters, one byte less than the buffer. The append that
    // follows finds no room and leaves the receipt unchanged.
    EXPECT_EQ(receipt(), std::string(4999, 'r'));
    ConcatScontrino("$150");  // full: nothing more fits
    EXPECT_EQ(receipt(), std::string(4999, 'r'));

    setScontrino(std::string(4997, 'a').c_str());
    ConcatScontrino("$150");  // only what fits is appended
    // 4997 characters plus "$1" reach 4999, so the last two characters of "$150" are dropped and
    // the final byte stays '\0'.
    EXPECT_EQ(receipt(), std::string(4997, 'a') + "$1");
    EXPECT_EQ(Scontrino[SCONTRINO_SIZE - 1], '\0');

    setScontrino("");
    EXPECT_EQ(receipt(), "");
}

TEST(VantorState, OutcomeTextKeepsWhatFitsItsField) {
    const std::size_t cap = sizeof DatiOper.MsgEsito - 1;
    struct Case {
        std::size_t len;
        std::size_t kept;
    } cases[] = {{0, 0}, {10, 10}, {cap, cap}, {cap + 1, cap}, {60000, cap}};
    for (const Case& c : cases) {
        setMsgEsito(std::string(c.len, 'm'));
        // Starting from "stale" shows that getMsgEsito replaces the string's contents rather than
        // appending to them.
        std::string out = "stale";
        getMsgEsito(out);
        EXPECT_EQ(out, std::string(c.kept, 'm')) << c.len;
    }
}

TEST(VantorState, ErrorTextIsReadUpToItsWidth) {
    clearRecord();
    put(DatiOper.MsgErr, MSG_ERR_MANC_CONN_HOST);
    char out[101] = {0};
    getMsgErr(out);
    EXPECT_STREQ(out, "ERRORE TCP: CENTRO SERVIZI");
    // Even with no terminator in the field, getMsgErr reads at most kErrorTextChars characters and
    // terminates the output.
    std::memset(DatiOper.MsgErr, 'e', sizeof DatiOper.MsgErr);  // unterminated by a writer
    std::memset(out, 0, sizeof out);
    getMsgErr(out);
    EXPECT_EQ(std::string(out), std::string(FieldLimits::kErrorTextChars, 'e'));
}

TEST(VantorState, OperationIdOnlyForTheRecordsTicket) {
    clearRecord();
    put(DatiOper.ticket, "0000012345");
    put(DatiOper.IdOper, "ID-OPER-0000000000001");  // longer than the field: 20 kept
    struct Case {
        const char* ticket;
        const char* expected;
    } cases[] = {{"0000012345", "ID-OPER-000000000000"},
                 {"0000012346", ""},
                 {"000001234", ""},
                 {"00000123450", ""},
                 {"", ""},
                 {nullptr, ""}};
    for (const Case& c : cases) {
        char out[21];
        std::memset(out, 'x', sizeof out);
        getIdOper(c.ticket, out);
        EXPECT_STREQ(out, c.expected) << (c.ticket ? c.ticket : "(null)");
    }
}

TEST(VantorState, OperationRecordIsReadAsSeventeenWholeFieldsInOrder) {
    clearRecord();
    DatiOperazione& d = DatiOper;
    put(d.ticket, "TICKET");
    put(d.IdOper, "o1");
    put(d.IdPIN, "o2");
    put(d.PIN, "o3");
    put(d.ScadenzaPIN, "o4");
    put(d.campoRisposta10, "o5");
    put(d.importo, "o6");
    put(d.campoRisposta12, "o7");
    put(d.terminale, "o8");
    put(d.DescrizioneServizio, "o9");
    put(d.MsgEsito, "o10");
    put(d.riga2, "o11");
    put(d.riga3, "o12");
    put(d.riga4, "o13");
    put(d.riga5, "o14");
    put(d.riga6, "o15");
    put(d.IdTransazione, "o16");
    put(d.MsgErr, "o17");
    // A 'Z' placed just before MsgEsito's last byte appears in the copy only if the field's whole
    // width is copied, not just up to the first terminator.
    d.MsgEsito[sizeof d.MsgEsito - 2] = 'Z';  // whole widths are copied, not just the text

    // The widths follow getDatiOper's parameter order, with 45000 for MsgEsito and the error width
    // last. Each buffer is prefilled with 'x', so its last byte must be written as '\0'.
    const std::size_t widths[17] = {21,
                                    21,
                                    25,
                                    9,
                                    12,
                                    11,
                                    6,
                                    20,
                                    41,
                                    45000,
                                    41,
                                    41,
                                    41,
                                    41,
                                    41,
                                    25,
                                    FieldLimits::kErrorTextChars + 1};
    std::vector<std::vector<char>> outs;
    for (std::size_t w : widths) outs.emplace_back(w, 'x');
    getDatiOper(outs[0].data(), outs[1].data(), outs[2].data(), outs[3].data(), outs[4].data(),
                outs[5].data(), outs[6].data(), outs[7].data(), outs[8].data(), outs[9].data(),
                outs[10].data(), outs[11].data(), outs[12].data(), outs[13].data(), outs[14].data(),
                outs[15].data(), outs[16].data());
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(std::string(outs[i].data()), "o" + std::to_string(i + 1)) << i;
        EXPECT_EQ(outs[i].back(), '\0') << i;
    }
    EXPECT_EQ(outs[9][45000 - 2], 'Z');
}

TEST(VantorState, SettersEchoToTheConsoleTraceOnlyWithTheSwitch) {
    // With _debug set, each setter prints its name and value with no separator, and
    // ConcatScontrino prints the whole receipt after appending. Once the switch is cleared,
    // setters print nothing.
    _debug = true;
    testing::internal::CaptureStdout();
    setSTATO(TRAN_IN_CORSO);
    setNumErr("004");
    setScontrino("S");
    ConcatScontrino("$9");
    const std::string out = testing::internal::GetCapturedStdout();
    _debug = false;
    EXPECT_EQ(out, "Stato=103NumErr=004Scontrino=SConcatScontrino=S$9");
    testing::internal::CaptureStdout();
    setSTATO(TRN_KO);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(StateText, StateNames) {
    struct Case {
        int code;
        const char* name;
    } cases[] = {{0, "STATO_INIZIALE"}, {102, "CONN_HOST"},   {103, "TRAN_IN_CORSO"},
                 {104, "TRN_KO"},       {105, "ATT_CONF"},    {106, "(NON MAPPATO)"},
                 {107, "CONFERMATO"},   {108, "ANNULATO"},    {109, "OP_OK"},
                 {110, "OP_KO"},        {1, "(NON MAPPATO)"}, {-1, "(NON MAPPATO)"},
                 {111, "(NON MAPPATO)"}};
    for (const Case& c : cases) EXPECT_EQ(Utility::statoToString(c.code), c.name) << c.code;
}

TEST(StateText, OperationCodeTexts) {
    struct Case {
        const char* code;
        const char* text;
    } cases[] = {
        {"99", "RICH_PIN_ADV"},
        {"00", "RICH_PIN"},
        {"001", "RICH_PIN"},
        {"05", "RICH_IDPIN"},
        {"28", "GET_DATIOPER_BP"},
        {"30", "ATTIVAZIONE GIFTCARD"},
        {"41", "COMMIT TRANSCTION"},
        {"43", "ALIGNMENT OF COUNTER WITH SERVER"},
        {"47", "VERIFY POSTE BOLLETINO"},
        {"54", "DEMATERIALIZZAZIONE REQUEST"},
        {"55", "REVERSE DEMATERIALIZZAZIONE REQUEST"},
        {"56", "DE_RIA_DBP"},
        {"57", "COMMIT DEMATERIALIZZAZIONE REQUEST"},
        {"65", "DISATTIVAZIONE_EXTGC"},
        {"66", "NOT_MAPPED"},
        {"67", "NOT_MAPPED"},
        {"68", "NOT_MAPPED"},
        {"75", "STATO_BOLLETTINO"},
        {"76", "PAYMENT_HYBRID"},
        {"78", "RICARICA_GIFT_V2"},
        {"82", "BLOCCO_GIFT_V2"},
        {"CHI", "NOT_MAPPED"},
        {"TOT", "NOT_MAPPED"},
        {"SCE", "NOT_MAPPED"},
        {"9", "NOT_MAPPED"},
        {"", "NOT_MAPPED"},
        {"06", "NOT_MAPPED"},
        {nullptr, "NOT_MAPPED"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(MapOpTypeText(c.code), c.text) << (c.code ? c.code : "(null)");
}
