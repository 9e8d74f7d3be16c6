// Meal vouchers on the VAS host with the gift key set: paper vouchers (40 to 43), electronic
// vouchers (49 to 57), their closing and totals (CHI, TOT) and the coeliac-voucher reversal
// (SCE): request fields, message builders, exchange, outcome and answer parser.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/BoundedCopy.h"
#include "base/FieldCsv.h"
#include "base/ScopedLock.h"
#include "base/WholeLines.h"
#include "base/funzioni.h"
#include "config/IniFlat.h"
#include "log/HostLogger.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/HostOutcome.h"
#include "vantor/worker/MessageTdes.h"
#include "vantor/worker/host_thread.h"
#include "wire/FieldLimits.h"

namespace {

constexpr char TAG_UNIT[] = "[fz_hostthread]";
constexpr char TAG_RICHIESTA[] = "[opRichiestaBP]";
constexpr char TAG_RAMO[] = "[BuonoPasto]";
constexpr char CLOSE_LINE[] =
    "[fz_hostthread] [BuonoPasto] BuonoPasto Close Socket ErrCode:%d ErrDesc:%s";

// Tags and fixed lists of the voucher list field.
constexpr char TAG_BP[] = "|BP";
constexpr char TAG_CLEAR_VOUCHER[] = "|BUONOCHIARO";
constexpr char TAG_GLOBAL[] = "|BUONOPASTO_GLOBAL";
constexpr char LIST_GLOBAL[] = "XXXXXXXXXXXXX|BUONOPASTO_GLOBAL";
constexpr char LIST_SMART_CARD[] = "XXXXXXXXXXXXX|SMARTCARD_BPOS";
constexpr char LIST_REALIGNMENT[] = "92817364501928|BP";

constexpr char KIND_BUONO[] = "BUONO";
constexpr char SOCKET_ERROR_TEXT[] = "ERRORE SOCKET";

constexpr std::size_t kNumericCode = 2;
constexpr std::size_t kLetterCode = 3;
// The longest plain message the triple-DES cipher takes, and its terminator.
constexpr std::size_t kBodySize = TDES_MAX_PLAIN + 1;
constexpr std::size_t kDateSize = 9;
constexpr std::size_t kTimeSize = 7;
constexpr std::size_t kMillisSize = 4;
// Answer fields read with room for no character (fields 21 and 22 of a validation).
constexpr std::size_t kEmpty = 0;
constexpr std::size_t kSceReceiptField = 1024;  // field 7 of SCE: at most 1023 characters
constexpr std::size_t kLongField = 4999;        // field 8 of CHI, TOT and SCE

bool isCode(const char* code, const char* which) {
    const std::size_t n = std::strlen(which) == kLetterCode ? kLetterCode : kNumericCode;
    return std::strncmp(code, which, n) == 0;
}

bool isAnyOf(const char* code, std::initializer_list<const char*> which) {
    for (const char* w : which) {
        if (isCode(code, w)) return true;
    }
    return false;
}

// The closing, totals and coeliac reversal: answered in clear, outcome in field 5.
bool isClearCode(const char* code) {
    return isAnyOf(code, {CHIUSURA_BPE, TOTALI_BPE, STORNO_CELIACHIA});
}

bool isPaperCode(const char* code) {
    return isAnyOf(code, {CHK_AVAIL, COMM_TRN, REV_TRN, RIAL_BP});
}

using HostOutcome::copyField;
using HostOutcome::fieldText;

// One answer field of an outcome text and the most characters kept of it.
struct FieldWidth {
    int field;
    std::size_t width;
};

// The fields of text joined, each followed by sep.
std::string joinFields(const char* text, const FieldWidth* fields, std::size_t count, char sep) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += fieldText(text, fields[i].field, fields[i].width);
        out += sep;
    }
    return out;
}

template <std::size_t N>
std::string joinFields(const char* text, const FieldWidth (&fields)[N], char sep) {
    return joinFields(text, fields, N, sep);
}

// Outcome texts of the electronic vouchers: fields 4 to 13 (or 29), each followed by "-".
const FieldWidth kTicketFields[] = {{4, 2},  {5, 5},   {6, 249}, {7, 49},  {8, 49},
                                    {9, 49}, {10, 27}, {11, 2},  {12, 49}, {13, 49}};
const FieldWidth kVoidFields[] = {{4, 2},  {5, 5},   {6, 249}, {7, 49},  {8, 49},
                                  {9, 49}, {10, 49}, {11, 10}, {12, 27}, {13, 19}};
const FieldWidth kValidationFields[] = {
    {4, 2},   {5, 5},   {6, 249}, {7, 49},      {8, 49},      {9, 49},  {10, 49},
    {11, 49}, {12, 49}, {13, 49}, {14, 9},      {15, 9},      {16, 49}, {17, 49},
    {18, 49}, {19, 3},  {20, 49}, {21, kEmpty}, {22, kEmpty}, {23, 19}, {24, 19},
    {25, 2},  {26, 2},  {27, 49}, {28, 10},     {29, 27}};
// Availability answer after the voucher kind: "BUONO" and the other kinds.
const FieldWidth kAvailabilityBuono[] = {{5, 5}, {6, 249}, {8, 7}, {9, 49}, {10, 24}, {11, 24}};
const FieldWidth kAvailabilityOther[] = {{5, 5}, {6, 249}, {8, 7}, {9, 49}, {12, 49}};

// A joined text without its last separator.
std::string dropLast(std::string text) {
    if (!text.empty()) text.pop_back();
    return text;
}

// "|" PELVORIA_BUONO "|" BUONO_SERVICE when PELVORIA_BUONO is set.
std::string providerSuffix() {
    if (PELVORIA_BUONO[0] == '\0') return std::string();
    return std::string("|") + PELVORIA_BUONO + "|" + BUONO_SERVICE_PROVIDER;
}

// The request field of a list (-1: a fixed list), its tag and whether the suffix follows.
struct ListRule {
    const char* code;
    int field;
    const char* tagOrList;
    bool suffix;
};

const ListRule kListRules[] = {
    {CHK_AVAIL, 6, TAG_BP, true},
    {COMM_TRN, 6, TAG_BP, false},
    {REV_TRN, 6, TAG_BP, true},
    {RIAL_BP, -1, LIST_REALIGNMENT, false},
    {OPEN_TICK, -1, LIST_GLOBAL, false},
    {CLOSE_TICK, -1, LIST_GLOBAL, false},
    {RIAL_BC, -1, LIST_GLOBAL, false},
    {VALID_BC, 8, TAG_CLEAR_VOUCHER, false},
    {VOID_BC, 8, TAG_CLEAR_VOUCHER, false},
    {DEMATERIAL_BP, 5, TAG_GLOBAL, true},
    {DEREVERSAL_BP, 5, TAG_GLOBAL, true},
    {DECOMMIT_BP, 5, TAG_GLOBAL, true},
    {DE_RIA_DBP, -1, LIST_GLOBAL, false},
    {CHIUSURA_BPE, -1, LIST_SMART_CARD, false},
    {TOTALI_BPE, -1, LIST_SMART_CARD, false},
    {STORNO_CELIACHIA, -1, LIST_SMART_CARD, false},
};

const ListRule* listRuleOf(const char* code) {
    for (const ListRule& rule : kListRules) {
        if (isCode(code, rule.code)) return &rule;
    }
    return nullptr;
}

// Which request fields go into ticket, IdTransazione, RUPP, Progressive and CodiceScontrino
// (0: none).
struct RecordRule {
    std::initializer_list<const char*> codes;
    int ticket;
    int idTransazione;
    int rupp;
    int progressive;
    int codiceScontrino;
};

const RecordRule kRecordRules[] = {
    {{CHK_AVAIL}, 4, 0, 5, 7, 0},
    {{COMM_TRN, REV_TRN}, 0, 4, 5, 7, 0},
    {{RIAL_BP}, 0, 0, 5, 0, 0},
    {{OPEN_TICK, CLOSE_TICK, RIAL_BC, VALID_BC}, 4, 0, 6, 7, 5},
    {{VOID_BC}, 4, 2, 6, 7, 5},
    {{DEMATERIAL_BP, DEREVERSAL_BP, DECOMMIT_BP, DE_RIA_DBP, CHIUSURA_BPE, TOTALI_BPE,
      STORNO_CELIACHIA},
     4,
     0,
     0,
     0,
     0},
};

void copyIf(int n, const char* request, char* dst, std::size_t size) {
    if (n > 0) copyField(n, request, dst, size);
}

// The date-time of a message: "YYYYMMDD HHMMSS".
std::string dateTime() {
    char date[kDateSize] = {0};
    char timeOfDay[kTimeSize] = {0};
    char millis[kMillisSize] = {0};
    getDataOra(date, timeOfDay, millis);
    return std::string(date) + " " + timeOfDay;
}

// The error text of MsgErr: "<code part>|<text part>", within the field.
void writeMsgErr(const std::string& codePart, const std::string& textPart) {
    std::memset(DatiOper.MsgErr, 0, sizeof DatiOper.MsgErr);
    std::snprintf(DatiOper.MsgErr, sizeof DatiOper.MsgErr, "%s|%s", codePart.c_str(),
                  textPart.c_str());
}

void writeMsgEsito(const std::string& text) {
    std::memset(DatiOper.MsgEsito, 0, sizeof DatiOper.MsgEsito);
    copyText(DatiOper.MsgEsito, sizeof DatiOper.MsgEsito, text.c_str());
}

// "KO$<text>$<text>$$$$$": the outcome text of a coeliac reversal that did not succeed.
std::string sceRefusal(const std::string& text) {
    return "KO$" + text + "$" + text + "$$$$$";
}

}  // namespace

void HostThread::ramoBuonoPasto(const char* request) {
    char code[kLetterCode + 1] = {0};
    copyField(3, request, code, sizeof code);
    if (!isClearCode(code)) code[kNumericCode] = '\0';
    const FasiOperazione fasi = {&HostThread::copiaCampiBuonoPasto, &HostThread::connettiBuonoPasto,
                                 &HostThread::richiestaBuonoPasto, &HostThread::esitoBuonoPasto,
                                 CLOSE_LINE};
    operazioneHost(request, code, fasi);
}

// Called under DatiOper_mutex on the cleared record. A list that with its tags does not fit
// the record's list field is not kept: the request step refuses it before anything is sent.
void HostThread::copiaCampiBuonoPasto(const char* request, const char* code) {
    std::memset(&voucherFields, 0, sizeof voucherFields);
    DatiOperazione& r = DatiOper;
    for (const RecordRule& rule : kRecordRules) {
        if (!isAnyOf(code, rule.codes)) continue;
        copyIf(rule.ticket, request, r.ticket, sizeof r.ticket);
        copyIf(rule.idTransazione, request, r.IdTransazione, sizeof r.IdTransazione);
        copyIf(rule.rupp, request, r.RUPP, sizeof r.RUPP);
        copyIf(rule.progressive, request, r.Progressive, sizeof r.Progressive);
        copyIf(rule.codiceScontrino, request, r.CodiceScontrino, sizeof r.CodiceScontrino);
    }
    if (isCode(code, STORNO_CELIACHIA))
        copyField(5, request, voucherFields.sceText, sizeof voucherFields.sceText);

    const ListRule* rule = listRuleOf(code);
    if (rule == nullptr) return;
    std::string list = rule->tagOrList;
    if (rule->field > 0) {
        // One character more than the field holds tells a list that does not fit.
        list = fieldText(request, rule->field, sizeof r.lista) + rule->tagOrList;
        if (rule->suffix) list += providerSuffix();
    }
    if (list.size() > sizeof r.lista - 1) {
        voucherFields.listTooLong = true;
        Log::Host::logInfo("%s %s Lista troppo lunga: %d caratteri", TAG_UNIT, TAG_RAMO,
                           static_cast<int>(list.size()));
        return;
    }
    copyText(r.lista, sizeof r.lista, list.c_str());
}

// One attempt to the VAS primary address; the realignment and the totals connect as the
// commit and the closing do.
int HostThread::connettiBuonoPasto(const char* code) {
    const char* connectCode = code;
    if (isCode(code, RIAL_BP)) connectCode = COMM_TRN;
    if (isCode(code, TOTALI_BPE)) connectCode = CHIUSURA_BPE;
    return ConnettiHostBP(0, tcp_tmo, connectCode);
}

int HostThread::richiestaBuonoPasto(const char* code) {
    return opRichiestaBP(code, hostAnswer, sizeof hostAnswer);
}

int HostThread::opRichiestaBP(const char* code, char* answer, std::size_t answerSize) {
    setSTATO(TRAN_IN_CORSO);
    std::vector<char> frame(kFrameSize, '\0');
    int built = 0;
    {
        ScopedLock lock(&DatiOper_mutex);
        if (!voucherFields.listTooLong)
            built = messaggioBuonoPasto(code, frame.data(), frame.size());
    }
    Verifica verifica;
    verifica.functionTag = TAG_RICHIESTA;
    verifica.clearAnswer = isClearCode(code);
    return scambiaFrame(built, frame.data(), keySetGift(), kReceiveSize, answer, answerSize,
                        verifica);
}

// The message of the code from the record's fields (called under DatiOper_mutex).
int HostThread::messaggioBuonoPasto(const char* code, char* frame, std::size_t frameSize) {
    const DatiOperazione& r = DatiOper;
    const std::string giftRupp = keySetGift().rupp;
    struct PaperRow {
        const char* code;
        const char* kind;
        bool giftRupp;
        bool progressive;
        const char* fifth;
    } const paper[] = {
        {CHK_AVAIL, "CHK", false, true, ""},
        {COMM_TRN, "COM", false, true, r.IdTransazione},
        {REV_TRN, "REV", false, true, r.IdTransazione},
        {RIAL_BP, "RIA", false, false, ""},
        {CHIUSURA_BPE, CHIUSURA_BPE, true, false, ""},
        {TOTALI_BPE, TOTALI_BPE, true, false, ""},
        {STORNO_CELIACHIA, "BPC", true, false, voucherFields.sceText},
    };
    for (const PaperRow& row : paper) {
        if (!isCode(code, row.code)) continue;
        return BuildMsgBuonoPasto(row.progressive ? r.Progressive : "", row.kind, r.lista, "",
                                  row.fifth, row.giftRupp ? giftRupp.c_str() : r.RUPP, frame,
                                  frameSize);
    }
    struct ClearRow {
        const char* code;
        const char* kind;
    } const electronic[] = {
        {OPEN_TICK, BC_OPENTICKET}, {CLOSE_TICK, BC_CLOSETICKET}, {RIAL_BC, BC_RIA},
        {VALID_BC, BC_VALIDATION},  {VOID_BC, BC_VOID},           {DEMATERIAL_BP, DE_VALIDATION},
        {DEREVERSAL_BP, BC_VOID},   {DE_RIA_DBP, BC_RIA},         {DECOMMIT_BP, "COM"},
    };
    for (const ClearRow& row : electronic) {
        if (!isCode(code, row.code)) continue;
        const long long progressive = std::strtoll(r.Progressive, nullptr, 10);
        const char* last = isCode(code, VOID_BC) ? r.IdTransazione : "";
        return BuildMsgBuonoChiaro(progressive, row.kind, r.lista, last, giftRupp.c_str(),
                                   r.CodiceScontrino, r.RUPP, frame, frameSize);
    }
    return 0;
}

int HostThread::BuildMsgBuonoPasto(const char* second, const char* kind, const char* third,
                                   const char* fourth, const char* fifth, const char* first,
                                   char* output, std::size_t outputSize) {
    const bool withFifth = std::strcmp(kind, "BPC") == 0 || std::strcmp(kind, "COM") == 0 ||
                           std::strcmp(kind, "REV") == 0;
    char body[kBodySize] = {0};
    const int n = std::snprintf(body, sizeof body, "%s;%s;%s;%s;%s;%s;%s;", first, kind, second,
                                third, fourth, withFifth ? fifth : "", dateTime().c_str());
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof body) return 0;
    Log::Host::logInfo("\nMessage for Gift Card Server [PlainText]: %s", body);
    return accodaFrame(body, keySetGift(), output, outputSize);
}

int HostThread::BuildMsgBuonoChiaro(long long progressive, const char* kind, const char* list,
                                    const char* last, const char* rupp, const char* receiptCode,
                                    const char* device, char* output, std::size_t outputSize) {
    char body[kBodySize] = {0};
    const int n = std::snprintf(body, sizeof body, "%s;%s;%lld;%s;%s;%s;%s;%s;", rupp, kind,
                                progressive, list, receiptCode, device, dateTime().c_str(), last);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof body) return 0;
    Log::Host::logInfo("\nMessage for Gift Card Server [PlainText]: %s", body);
    return accodaFrame(body, keySetGift(), output, outputSize);
}

// Outcome of a voucher exchange: error texts and record fields first, the final state last.
void HostThread::esitoBuonoPasto(const char* code) {
    const bool clear = isClearCode(code);
    const int outcomeField = clear ? 5 : 4;
    const HostOutcome::Kind outcome = HostOutcome::read(hostAnswer, outcomeField);
    Log::Host::logInfo("%s %s %s_%s", TAG_UNIT, TAG_RAMO, HostOutcome::logName(outcome), code);
    const bool oxRefused = isAnyOf(code, {COMM_TRN, REV_TRN, RIAL_BP});
    const bool accepted =
        outcome == HostOutcome::Kind::Ok || (outcome == HostOutcome::Kind::Ox && !oxRefused);
    if (!accepted)
        erroreBuonoPasto(code,
                         fieldText(hostAnswer, outcomeField, HostOutcome::kFieldSize - 1).c_str());
    if (accepted) {
        ElabDatiRispBuonoPasto(code, hostAnswer, &DatiOper);
        setNumErr(TRN_KO_TRAN_NOERR);
        int stato = isCode(code, RIAL_BP) ? ATT_CONF : CONFERMATO;
        if (isCode(code, CHK_AVAIL)) {
            ScopedLock lock(&DatiOper_mutex);
            if (std::strcmp(DatiOper.tipoBuono, KIND_BUONO) != 0) {
                stato = ATT_CONF;
                copyText(DatiOper.IdOper, sizeof DatiOper.IdOper, DatiOper.riga2);
            }
        }
        setSTATO(stato);
        return;
    }
    switch (outcome) {
        case HostOutcome::Kind::Ko:
            ElabDatiRispBuonoPasto(code, hostAnswer, &DatiOper);
            setNumErr(TRN_KO_KO_HOST);
            break;
        case HostOutcome::Kind::Rsko:
            setNumErr(TRN_KO_KO_RS);
            break;
        default:
            break;
    }
    const bool socketFailure =
        outcome == HostOutcome::Kind::Rsko || outcome == HostOutcome::Kind::Ecko;
    if (isCode(code, STORNO_CELIACHIA) && socketFailure) {
        ScopedLock lock(&DatiOper_mutex);
        writeMsgEsito(sceRefusal(SOCKET_ERROR_TEXT));
    }
    setSTATO(TRN_KO);
}

// The host's error of an answer that was not accepted (or of a failure answer): MsgErr for
// the numeric codes, MsgEsito for the closing, totals and coeliac reversal.
void HostThread::erroreBuonoPasto(const char* code, const char* outcome) {
    const char* a = hostAnswer;
    ScopedLock lock(&DatiOper_mutex);
    if (isAnyOf(code, {CHIUSURA_BPE, TOTALI_BPE})) {
        const std::string text = fieldText(a, 6, 148);
        writeMsgEsito(fieldText(a, 5, 3) + "$" + text + "$0$" + text);
    } else if (isCode(code, STORNO_CELIACHIA)) {
        writeMsgEsito(sceRefusal(fieldText(a, 6, 148)));
    } else if (isCode(code, CHK_AVAIL)) {
        writeMsgErr(fieldText(a, 5, 3), fieldText(a, 6, 148));
    } else if (isPaperCode(code)) {
        writeMsgErr(fieldText(a, 5, 3), fieldText(a, 6, 48));
    } else if (isAnyOf(code, {OPEN_TICK, CLOSE_TICK, RIAL_BC})) {
        writeMsgErr(outcome, fieldText(a, 6, 148));
    } else {
        const std::string hostCode = fieldText(a, 5, 5);
        writeMsgErr(hostCode.empty() ? outcome : hostCode, fieldText(a, 6, 148));
    }
}

namespace {

// An outcome a cash register reads through GetScontrinoChiBPE: head, then as many whole lines
// of its long last part as fit what the till reads (FieldLimits::kClosingReceiptChars in all),
// with a WARN line when some were left out. The head is shorter than that by its widths.
static_assert(5 + 1 + 249 + 1 + 149 + 1 < FieldLimits::kClosingReceiptChars,
              "the head of a closing outcome fits what a till reads");
static_assert(2 + 1 + (kSceReceiptField - 1) + 1 < FieldLimits::kClosingReceiptChars,
              "the head of a celiac reversal outcome fits what a till reads");
std::string keptForTill(const std::string& head, const std::string& tail, const char* code) {
    const std::size_t room = FieldLimits::kClosingReceiptChars - head.size();
    const std::size_t kept = WholeLines::keptWithin(tail.c_str(), tail.size(), room);
    if (kept < tail.size()) {
        Log::Host::logWarn(
            "%s %s Receipt of %s of %zu characters: %zu kept in whole lines, what a cash "
            "register reads; %zu left out",
            TAG_UNIT, TAG_RAMO, code, tail.size(), kept, tail.size() - kept);
    }
    return head + tail.substr(0, kept);
}

// The outcome of a closing or totals: outcome, text and number, then the receipt.
std::string closingOutcome(const char* code, const char* answer) {
    return keptForTill(fieldText(answer, 5, 5) + "$" + fieldText(answer, 6, 249) + "$" +
                           fieldText(answer, 7, 149) + "$",
                       fieldText(answer, 8, kLongField), code);
}

}  // namespace

int HostThread::ElabDatiRispBuonoPasto(const char* code, const char* answer,
                                       DatiOperazione* record) {
    ScopedLock lock(&DatiOper_mutex);
    copyField(3, answer, record->terminale, sizeof record->terminale);
    std::string esito;
    if (isCode(code, CHK_AVAIL)) {
        copyField(7, answer, record->riga2, sizeof record->riga2);
        copyField(13, answer, record->tipoBuono, sizeof record->tipoBuono);
        const bool buono = std::strcmp(record->tipoBuono, KIND_BUONO) == 0;
        esito = std::string(record->tipoBuono) + "-" +
                dropLast(buono ? joinFields(answer, kAvailabilityBuono, '-')
                               : joinFields(answer, kAvailabilityOther, '-'));
    } else if (isAnyOf(code, {COMM_TRN, REV_TRN})) {
        copyField(7, answer, record->riga2, sizeof record->riga2);
        esito = fieldText(answer, 5, 5) + "-" + fieldText(answer, 6, 249) + "-" + record->riga2;
    } else if (isAnyOf(code, {OPEN_TICK, CLOSE_TICK, DEMATERIAL_BP, DEREVERSAL_BP, DE_RIA_DBP,
                              DECOMMIT_BP})) {
        esito = joinFields(answer, kTicketFields, '-');
    } else if (isCode(code, VOID_BC)) {
        esito = joinFields(answer, kVoidFields, '-');
    } else if (isCode(code, VALID_BC)) {
        esito = joinFields(answer, kValidationFields, '-');
    } else if (isAnyOf(code, {CHIUSURA_BPE, TOTALI_BPE})) {
        esito = closingOutcome(code, answer);
    } else if (isCode(code, STORNO_CELIACHIA)) {
        char receipt[kSceReceiptField] = {0};
        copyField(7, answer, receipt, sizeof receipt);
        PelReplace(receipt, sizeof receipt, "|", "$");
        esito = keptForTill(fieldText(answer, 5, 2) + "$" + receipt + "$",
                            fieldText(answer, 8, kLongField), code);
    } else {
        return 1;  // 43 and 51: nothing besides the terminal
    }
    std::memset(record->MsgEsito, 0, sizeof record->MsgEsito);
    copyText(record->MsgEsito, sizeof record->MsgEsito, esito.c_str());
    return 1;
}

int HostThread::PelReplace(char* text, std::size_t textSize, const char* from, const char* to) {
    constexpr std::size_t kMaxText = 1999;
    const std::size_t len = strnlen(text, textSize);
    const std::size_t fromLen = std::strlen(from);
    if (len > kMaxText || fromLen == 0) return 0;
    std::string out;
    for (std::size_t i = 0; i < len;) {
        if (std::strncmp(text + i, from, fromLen) == 0) {
            out += to;
            i += fromLen;
        } else {
            out += text[i++];
        }
    }
    if (out.size() + 1 > textSize) return 0;
    copyText(text, textSize, out.c_str());
    return 1;
}
