// Query handlers of the listener: answers built from the shared transaction state, and the
// commission rows of the bill receipt.
#include "vantor/front/fz_libquery.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/FieldCsv.h"
#include "base/funzioni.h"
#include "front/CashAnswer.h"
#include "log/LibLogger.h"
#include "log/LogFormat.h"
#include "vantor/front/HandOff.h"
#include "vantor/front/QueryAnswer.h"
#include "vantor/front/fz_libthread.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"

namespace {

using Connection = PACC::Socket::TCP;

// Prefix of these handlers' log lines. It is the same text as the submit handlers' unit tag, so
// query and submit lines read as one unit in the log.
constexpr char TAG_UNIT[] = "[fz_libthread]";
constexpr char TAG_RECEIPT[] = "[AddCommisionValueInReceipt]";
constexpr char EMPTY[] = "";

constexpr std::size_t CASSA_SIZE = 5;         // field 2: at most 4 characters kept
// Field 4 here is the operation id that 21 and 28 compare with the record, and that all three data
// queries echo back.
constexpr std::size_t ID_FIELD_SIZE = 21;     // field 4 of 19, 21 and 28: at most 20 kept
// Fits the data answer of 21 and 28: four short fields plus the 17 record fields.
constexpr std::size_t ANSWER_SIZE = 50000;    // answers of 19 (without its digits), 20 to 28, 72
constexpr std::size_t ERR_ANSWER_SIZE = 500;  // 27 and 73
constexpr std::size_t RECEIPT_ANSWER_SIZE = 8000;  // 74
// Used as the %.*s precision in lib_GetDatiBolleta, so the outcome text it sends is cut at 2000
// characters whatever the record holds.
constexpr std::size_t BOLLETTA_ESITO_MAX = 2000;   // 72 sends at most this much of MsgEsito
// Buffer for field 2 (amount) or field 3 (commission) of the stored receipt, with its terminator.
constexpr std::size_t RECEIPT_FIELD_SIZE = 25;     // amount and commission of the receipt
constexpr std::size_t RECEIPT_TEXT_SIZE = 2500;    // receipt text sent by 74
constexpr std::size_t ROW_SIZE = 80;
// 19: the header, two digits per byte of the outcome text, ';', checksum and terminator.
constexpr std::size_t HEX_ANSWER_SIZE = ANSWER_SIZE + 2 * sizeof(DatiOperazione::MsgEsito);

// rewriteTotals searches for this row byte for byte, spaces included. A receipt whose
// zero-commission row differs in any character makes the second replacement fail, and the receipt
// goes out without the rewrite.
constexpr char ZERO_COMMISSION_ROW[] = "COMMISSIONI EUR     0,00";
// The stored receipt holds three '$'-separated fields: the printable text, the bill amount and the
// commission. AddCommisionValueInReceipt reads them as fields 1, 2 and 3.
constexpr char RECEIPT_SEPARATOR = '$';

// The 17 fields of the operation record that 21 and 28 send, each terminated within its width.
struct RecordFields {
    // Each buffer has exactly the width of the matching DatiOperazione member. This lets read()
    // terminate each one at its last byte without knowing the widths.
    char IdOper[sizeof(DatiOperazione::IdOper)];
    char IdPIN[sizeof(DatiOperazione::IdPIN)];
    char PIN[sizeof(DatiOperazione::PIN)];
    char ScadenzaPIN[sizeof(DatiOperazione::ScadenzaPIN)];
    char campoRisposta10[sizeof(DatiOperazione::campoRisposta10)];
    char importo[sizeof(DatiOperazione::importo)];
    char campoRisposta12[sizeof(DatiOperazione::campoRisposta12)];
    char terminale[sizeof(DatiOperazione::terminale)];
    char DescrizioneServizio[sizeof(DatiOperazione::DescrizioneServizio)];
    char MsgEsito[sizeof(DatiOperazione::MsgEsito)];
    char riga2[sizeof(DatiOperazione::riga2)];
    char riga3[sizeof(DatiOperazione::riga3)];
    char riga4[sizeof(DatiOperazione::riga4)];
    char riga5[sizeof(DatiOperazione::riga5)];
    char riga6[sizeof(DatiOperazione::riga6)];
    char IdTransazione[sizeof(DatiOperazione::IdTransazione)];
    char MsgErr[sizeof(DatiOperazione::MsgErr)];

    // getDatiOper fills all 17 buffers in one call. Each buffer's last byte is then forced to
    // '\0', so formatDati can print every field with %s and stay inside its buffer. A field that
    // used its full width loses its last character.
    void read() {
        getDatiOper(IdOper, IdPIN, PIN, ScadenzaPIN, campoRisposta10, importo, campoRisposta12,
                    terminale, DescrizioneServizio, MsgEsito, riga2, riga3, riga4, riga5, riga6,
                    IdTransazione, MsgErr);
        terminate(IdOper);
        terminate(IdPIN);
        terminate(PIN);
        terminate(ScadenzaPIN);
        terminate(campoRisposta10);
        terminate(importo);
        terminate(campoRisposta12);
        terminate(terminale);
        terminate(DescrizioneServizio);
        terminate(MsgEsito);
        terminate(riga2);
        terminate(riga3);
        terminate(riga4);
        terminate(riga5);
        terminate(riga6);
        terminate(IdTransazione);
        terminate(MsgErr);
    }

  private:
    // N is deduced from the array type, so only a real array, not a pointer, can be passed. The
    // terminator always lands on the array's own last byte.
    template <std::size_t N>
    static void terminate(char (&field)[N]) {
        field[N - 1] = '\0';
    }
};

// A fixed answer buffer of the handler's size, formatted once and sent with its checksum.
template <std::size_t N>
using Answer = Front::AnswerBuffer<N>;

// Field 2 of the request (the cash register) into cassa. The caller's buffer must hold at least
// CASSA_SIZE bytes.
void readCassa(const char* request, char* cassa) {
    getFieldCSV(2, request, cassa, CASSA_SIZE);
}

void logSent(const char* handler, const char* answer) {
    Log::Lib::logInfo(Log::format("%s %s sMsgOUT=%s\n", TAG_UNIT, handler, answer));
}

void logStatoIncongruente(int stato) {
    Log::Lib::logWarn(Log::format("Stato incongruente %d", stato));
}

// The three states after which the record holds operation data. Every other state, including
// CONN_HOST and TRAN_IN_CORSO while an operation runs, makes a data query refuse with
// ERR_STATO_INCONGRUENTE.
bool statoConDati(int stato) {
    return stato == TRN_KO || stato == ATT_CONF || stato == CONFERMATO;
}

// The queries that answer only after a failed operation (18, 27, 73): on TRN_KO the answer
// fillOk formats, otherwise the refusal of the incongruent state; both are sent and logged.
template <std::size_t N, typename FillOk>
int answerAfterFailure(Connection* sock, const char* request, const char* code, const char* handler,
                       FillOk fillOk) {
    char cassa[CASSA_SIZE];
    readCassa(request, cassa);
    Answer<N> answer;
    int result = 0;
    // Only TRN_KO counts here. ATT_CONF and CONFERMATO, which the data queries accept, are refused
    // by these error queries.
    if (getStatoCassa() == TRN_KO) {
        fillOk(answer, cassa);
        result = 1;
    } else {
        // Field 4 is left empty, and the trailing ";;" leaves the data field empty as well.
        answer.format("ECR;%s;%s;%s;%s;;", cassa, code, EMPTY, ERR_STATO_INCONGRUENTE);
    }
    answer.send(sock);
    logSent(handler, answer.text);
    // 1 only when fillOk ran. The refusal is still sent and logged, but returns 0.
    return result;
}

// The cash register (field 2) and the operation id (field 4) of a data query (19, 21, 28),
// which answers only while the state holds operation data; otherwise the state is logged and
// the refusal sent. True when the query may go on.
bool openDataQuery(Connection* sock, const char* request, char* cassa, char* id) {
    readCassa(request, cassa);
    // Read before the state check because the refusal also echoes the id.
    getFieldCSV(4, request, id, ID_FIELD_SIZE);
    const int stato = getStatoCassa();
    if (statoConDati(stato)) return true;
    logStatoIncongruente(stato);
    Answer<ANSWER_SIZE> answer;
    // The refusal carries GET_DATIOPER for all three data queries (19, 21, 28). Unlike the other
    // answers, it is not passed to logSent.
    answer.format("ECR;%s;%s;%s;%s;", cassa, GET_DATIOPER, id, ERR_STATO_INCONGRUENTE);
    answer.send(sock);
    // The caller returns 0 at once and sends nothing more; the refusal has already gone out.
    return false;
}

// The data answer of 21 and 28: four fields, then the 17 record fields joined by '|'.
template <std::size_t N>
void formatDati(Answer<N>& answer, const char* cassa, const char* id, const RecordFields& r) {
    answer.format("ECR;%s;%s;%s;%s;%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s;", cassa,
                  GET_DATIOPER, id, NO_ERROR, r.IdOper, r.IdPIN, r.PIN, r.ScadenzaPIN,
                  r.campoRisposta10, r.importo, r.campoRisposta12, r.terminale,
                  r.DescrizioneServizio, r.MsgEsito, r.riga2, r.riga3, r.riga4, r.riga5, r.riga6,
                  r.IdTransazione, r.MsgErr);
}

// The receipt with the commission shown: the total row of the bill amount becomes the total
// with the commission, the zero commission row shows the commission. Rewritten into work
// (SCONTRINO_SIZE characters); false, work unused, when the rows would push the receipt past
// what its store holds.
bool rewriteTotals(const char* receipt, const char* amount, const char* commission, char* work) {
    // The amount and commission as the integers centsOf yields from their texts; the new total is
    // their sum. These same numbers feed both the new rows and the row to find.
    const long long commissionCents = QueryAnswer::centsOf(commission);
    const long long amountCents = QueryAnswer::centsOf(amount);
    const long long total = amountCents + commissionCents;
    Log::Lib::logInfo(Log::format("%s %s TotalAmount=%lld\n", TAG_UNIT, TAG_RECEIPT, total));
    char rowComm[ROW_SIZE];
    QueryAnswer::commissionRow(commissionCents, rowComm, sizeof rowComm);
    Log::Lib::logInfo(Log::format("%s %s row comm is =%s\n", TAG_UNIT, TAG_RECEIPT, rowComm));
    const std::size_t amountLen = std::strlen(amount);
    char rowTotal[ROW_SIZE];
    // rowOld and rowTotal are built the same way, with the same width argument amountLen, one from
    // the old amount and one from the new total. The search for rowOld therefore depends on the
    // receipt's total row having that exact shape.
    QueryAnswer::totalRow(total, amountLen, rowTotal, sizeof rowTotal);
    Log::Lib::logInfo(
        Log::format("%s %s row ROW_TOTAL_ADDEB is =%s\n", TAG_UNIT, TAG_RECEIPT, rowTotal));
    char rowOld[ROW_SIZE];
    QueryAnswer::totalRow(amountCents, amountLen, rowOld, sizeof rowOld);
    Log::Lib::logInfo(
        Log::format("%s %s row ROW_TOTAL_ADDEB_Replace is =%s\n", TAG_UNIT, TAG_RECEIPT, rowOld));
    // A receipt with no terminator within SCONTRINO_SIZE bytes is left alone. This bound also
    // keeps the memcpy below within work's SCONTRINO_SIZE bytes.
    if (strnlen(receipt, SCONTRINO_SIZE) >= SCONTRINO_SIZE) return false;
    std::memcpy(work, receipt, std::strlen(receipt) + 1);
    // Both replacements must return 1. If the first succeeds and the second fails, the result is
    // false, and the caller sends the untouched receipt rather than the half-rewritten work.
    return PelReplace_v2(work, rowOld, rowTotal) == 1 &&
           PelReplace_v2(work, ZERO_COMMISSION_ROW, rowComm) == 1;
}

}  // namespace

// Answers in every state with the state's number in the data field, and always returns 1. No
// ticket or id is checked.
int SckSvr::lib_GetStato(Connection* sock, char* request) {
    char cassa[CASSA_SIZE];
    readCassa(request, cassa);
    const int stato = getStatoCassa();
    Answer<ANSWER_SIZE> answer;
    answer.format("ECR;%s;%s;%s;%s;%d;", cassa, GET_STATO, EMPTY, NO_ERROR, stato);
    answer.send(sock);
    logSent("[lib_GetStato]", answer.text);
    return 1;
}

int SckSvr::lib_GetNumErrHost(Connection* sock, char* request) {
    return answerAfterFailure<ANSWER_SIZE>(
        sock, request, GET_NUMERR, "[lib_GetNumErrHost]", [](auto& answer, const char* cassa) {
            // Zeroed before getNumErr, so the buffer holds a terminated text of NUMERR_SIZE bytes
            // at most.
            char code[NUMERR_SIZE] = {0};
            getNumErr(code);
            answer.format("ECR;%s;%s;%s;%s;%s;", cassa, GET_NUMERR, EMPTY, NO_ERROR, code);
        });
}

int SckSvr::lib_GetMsgErrHost(Connection* sock, char* request) {
    return answerAfterFailure<ERR_ANSWER_SIZE>(
        sock, request, GET_MSGERR, "[lib_GetMsgErrHost]", [](auto& answer, const char* cassa) {
            char text[sizeof(DatiOperazione::MsgErr)] = {0};
            getMsgErr(text);
            answer.format("ECR;%s;%s;%s;%s;%s;", cassa, GET_MSGERR, EMPTY, NO_ERROR, text);
        });
}

int SckSvr::lib_BolletteGetMsgErr(Connection* sock, char* request) {
    return answerAfterFailure<ERR_ANSWER_SIZE>(
        sock, request, GET_BOLL_MSGERR, "[lib_BolletteGetMsgErr]",
        [](auto& answer, const char* cassa) {
            char text[sizeof(DatiOperazione::MsgErr)] = {0};
            getMsgErr(text);
            char code[NUMERR_SIZE] = {0};
            getNumErr(code);
            // Unlike 27, the answer of 73 carries the error text and then the error number as one
            // more field.
            answer.format("ECR;%s;%s;%s;%s;%s;%s;", cassa, GET_BOLL_MSGERR, EMPTY, NO_ERROR, text,
                          code);
        });
}

// Needs no particular state. It answers only when field 4 equals the stored TICKET, compared with
// strcmp, so "0123" and "123" differ. Both answers carry the stored ticket, not the request's. For
// example, a request ticket "123" against a stored "124" yields ERR_TICKET_NON_CORR with "124".
int SckSvr::lib_GetIdOper(Connection* sock, char* request) {
    char cassa[CASSA_SIZE];
    readCassa(request, cassa);
    char ticket[TICKET_SIZE];
    getFieldCSV(4, request, ticket, TICKET_SIZE);
    char current[TICKET_SIZE] = {0};
    getTicket(current);
    Answer<ANSWER_SIZE> answer;
    int result = 0;
    if (std::strcmp(ticket, current) == 0) {
        char stored[QueryAnswer::kIdOperSize] = {0};
        // At this point the request's ticket and the stored one are equal, so either could be
        // passed.
        getIdOper(ticket, stored);
        char id[QueryAnswer::kIdOperSize] = {0};
        QueryAnswer::formatIdOper(stored, id);
        answer.format("ECR;%s;%s;%s;%s;%s;", cassa, GET_IDOPER, current, NO_ERROR, id);
        result = 1;
    } else {
        answer.format("ECR;%s;%s;%s;%s;;", cassa, GET_IDOPER, current, ERR_TICKET_NON_CORR);
    }
    answer.send(sock);
    logSent("[lib_GetIdOper]", answer.text);
    return result;
}

int SckSvr::lib_GetDatiOper(Connection* sock, char* request) {
    char cassa[CASSA_SIZE];
    char id[ID_FIELD_SIZE];
    if (!openDataQuery(sock, request, cassa, id)) return 0;
    Answer<ANSWER_SIZE> answer;
    RecordFields record;
    record.read();
    // The state check is already passed. Here the id of field 4 must also agree with the record's
    // IdOper as idOperMatches judges; otherwise the record is not sent.
    if (!QueryAnswer::idOperMatches(id, record.IdOper)) {
        Log::Lib::logWarn(Log::format("IdOper!=idOper_DB:%s,%s", id, record.IdOper));
        answer.format("ECR;%s;%s;%s;%s;", cassa, GET_DATIOPER, id, ERR_TICKET_NON_CORR);
        answer.send(sock);
        return 0;
    }
    Log::Lib::logInfo("Equal TRUE");
    formatDati(answer, cassa, id, record);
    answer.send(sock);
    return 1;
}

// Same state check as 21, but with no id comparison. While the state holds data, any id in field 4
// gets the record, with that id echoed back.
int SckSvr::lib_GetDatiOperBP(Connection* sock, char* request) {
    char cassa[CASSA_SIZE];
    char id[ID_FIELD_SIZE];
    if (!openDataQuery(sock, request, cassa, id)) return 0;
    Answer<ANSWER_SIZE> answer;
    static constexpr char TAG[] = "[lib_GetDatiOperBP]";
    Log::Lib::logInfo(
        Log::format("%s %s Stato congruente - recupero i dati della transazione", TAG_UNIT, TAG));
    RecordFields record;
    record.read();
    Log::Lib::logInfo(Log::format("%s %s Riga1: %s", TAG_UNIT, TAG, record.MsgEsito));
    Log::Lib::logInfo("Equal TRUE");
    formatDati(answer, cassa, id, record);
    answer.send(sock);
    return 1;
}

// Reads nothing from the request, so fields 2 and 4 of either answer are empty. It sends riga2 and
// at most BOLLETTA_ESITO_MAX characters of the outcome text.
int SckSvr::lib_GetDatiBolleta(Connection* sock, char*) {
    const int stato = getStatoCassa();
    Answer<ANSWER_SIZE> answer;
    if (!statoConDati(stato)) {
        logStatoIncongruente(stato);
        answer.format("ECR;%s;%s;%s;%s;", EMPTY, GET_BOLL_TRANSID, EMPTY, ERR_STATO_INCONGRUENTE);
        answer.send(sock);
        return 0;
    }
    RecordFields record;
    record.read();
    answer.format("ECR;%s;%s;%s;%s;%s;%.*s;", EMPTY, GET_BOLL_TRANSID, EMPTY, NO_ERROR,
                  record.riga2, static_cast<int>(BOLLETTA_ESITO_MAX), record.MsgEsito);
    answer.send(sock);
    return 1;
}

int SckSvr::lib_BolletteGetScontrino(Connection* sock, char* request) {
    char cassa[CASSA_SIZE];
    readCassa(request, cassa);
    const int stato = getStatoCassa();
    Answer<RECEIPT_ANSWER_SIZE> answer;
    int result = 0;
    // Only a confirmed operation has a receipt to send. TRN_KO and ATT_CONF are refused here,
    // though the data queries accept them.
    if (stato == CONFERMATO) {
        char receipt[SCONTRINO_SIZE];
        getScontrino(receipt);
        // Zeroed so text is terminated even if AddCommisionValueInReceipt writes nothing into it.
        char text[RECEIPT_TEXT_SIZE] = {0};
        AddCommisionValueInReceipt(receipt, text);
        answer.format("ECR;%s;%s;%s;%s;", cassa, GET_BOLL_SCON, NO_ERROR, text);
        result = 1;
    } else {
        answer.format("ECR;%s;%s;%s;;;", cassa, GET_BOLL_SCON, ERR_STATO_INCONGRUENTE);
    }
    answer.send(sock);
    logSent("[lib_BolletteGetScontrino]", answer.text);
    return result;
}

// Sends the outcome text as hex digits, two per byte, after the usual header. The answer's code
// field is GET_DATIOPER.
int SckSvr::lib_GetMsgEsito(Connection* sock, char* request) {
    char cassa[CASSA_SIZE];
    char id[ID_FIELD_SIZE];
    if (!openDataQuery(sock, request, cassa, id)) return 0;
    std::string esito;
    getMsgEsito(esito);
    // Sized for the digits of a whole outcome text: nothing is cut but what the store cut.
    static thread_local char hexAnswer[HEX_ANSWER_SIZE];
    // Clears what the previous answer on this thread left in the reused buffer.
    std::memset(hexAnswer, 0, sizeof hexAnswer);
    int len = std::snprintf(hexAnswer, sizeof hexAnswer, "ECR;%s;%s;%s;%s;", cassa, GET_DATIOPER,
                            id, NO_ERROR);
    constexpr std::size_t TAIL = 4;  // ';', two checksum characters, terminator
    std::size_t at = static_cast<std::size_t>(len);
    // The limit is the room left minus TAIL plus one, so the ';', the two checksum characters and
    // the terminator still fit after the digits. writeHex's return value moves at past what it
    // wrote.
    at += QueryAnswer::writeHex(esito, hexAnswer + at, sizeof hexAnswer - at - TAIL + 1);
    hexAnswer[at++] = ';';
    hexAnswer[at] = '\0';
    // Passes the buffer's full size rather than the text's length.
    Front::sendWithChecksum(sock, hexAnswer, sizeof hexAnswer);
    return 1;
}

// Sends field 1 of the stored receipt, cut to RECEIPT_TEXT_SIZE. It uses the rewritten receipt
// only when the amount and the commission are both non-empty and rewriteTotals succeeds; otherwise
// the original is used. It returns true in every case.
bool SckSvr::AddCommisionValueInReceipt(char* receipt, char* out) {
    Log::Lib::logInfo(Log::format("%s %s init Scontrino=%s\n", TAG_UNIT, TAG_RECEIPT, receipt));
    char amount[RECEIPT_FIELD_SIZE];
    char commission[RECEIPT_FIELD_SIZE];
    getFieldCSV_v2(2, receipt, amount, RECEIPT_FIELD_SIZE, RECEIPT_SEPARATOR);
    Log::Lib::logInfo(Log::format("%s %s ImportoBollete=%s\n", TAG_UNIT, TAG_RECEIPT, amount));
    getFieldCSV_v2(3, receipt, commission, RECEIPT_FIELD_SIZE, RECEIPT_SEPARATOR);
    Log::Lib::logInfo(Log::format("%s %s CommissionValue=%s\n", TAG_UNIT, TAG_RECEIPT, commission));
    // Zeroed, and used as the source only after rewriteTotals has returned true.
    char rewritten[SCONTRINO_SIZE] = {0};
    const char* source = receipt;
    if (amount[0] != '\0' && commission[0] != '\0' &&
        rewriteTotals(receipt, amount, commission, rewritten)) {
        source = rewritten;
    }
    getFieldCSV_v2(1, source, out, RECEIPT_TEXT_SIZE, RECEIPT_SEPARATOR);
    Log::Lib::logInfo(Log::format("%s %s final Scontrino=%s\n", TAG_UNIT, TAG_RECEIPT, out));
    return true;
}
