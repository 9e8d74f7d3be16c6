// Bill payments (44 request, 45 confirmation, 46 reprint) on the VAS backup address under the MU
// key set, and postal bills (47 verification, 48 confirmation, 75 payment state) on the VAS host
// under the gift key set with an answer of any length: request fields, messages, exchange,
// outcome and answer parsers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/BoundedCopy.h"
#include "base/FieldCsv.h"
#include "base/ScopedLock.h"
#include "base/UtilityText.h"
#include "config/IniFlat.h"
#include "config/IniRicariche.h"
#include "log/HostLogger.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/HostOutcome.h"
#include "vantor/worker/host_thread.h"

namespace {

using HostOutcome::copyField;
using HostOutcome::fieldText;
using HostOutcome::writeText;

constexpr char TAG_UNIT[] = "[fz_hostthread]";
constexpr char TAG_BILL_REQUEST[] = "[opRichiestaBillPayment]";
constexpr char TAG_POSTE_REQUEST[] = "[opRichiestaPosteBolletino]";
constexpr char TAG_POSTE_PARSER[] = "[ElabDatiRispBolletinoPoste]";
constexpr char TAG_BILL_BRANCH[] = "[BillPayment]";
constexpr char TAG_POSTE_BRANCH[] = "[PosteBolletino]";
// Passed as the last of the phases to operazioneHost; its two conversions take an error code and
// its text.
constexpr char BILL_CLOSE_LINE[] =
    "[fz_hostthread] [BillPayment] BillPayment Close Socket ErrCode:%d ErrDesc:%s";
constexpr char POSTE_CLOSE_LINE[] =
    "[fz_hostthread] [PosteBolletino] PosteBolletino Close Socket ErrCode:%d ErrDesc:%s";
// Handed to controllaRisposta as the CRC error text of a postal answer.
constexpr char POSTE_CRC_TEXT[] = "Errore crc. Crc Calcolato: ";

// The provider tag every bill code carries to the host.
constexpr char BILL_CODE_TAG[] = "|EURONET";
// The service field of a postal-bill message.
constexpr char POSTE_SERVICE[] = "0978|BOLLETTINI";
// The number field of a bill-payment message.
constexpr int BILL_NUMBER = 0;

constexpr std::size_t kCodeLength = 2;
// Request fields read with room for more than any record field, so that a longer one shows.
constexpr std::size_t kRequestField = 512;
// Reference and extra fields are copied with one more byte for the terminator, so they keep at
// most 49 and 149 characters.
constexpr std::size_t kReferenceChars = 49;
constexpr std::size_t kExtraChars = 149;
// Outcome text of a refused answer: the host's code (4 characters for 47, 3 for the others)
// and its text.
constexpr std::size_t kErrCodeChars = 3;
// Used only for the verification code VER_POSTE.
constexpr std::size_t kErrCodeCharsVerify = 4;
constexpr std::size_t kErrTextChars = 148;
// A postal answer held for the checks: half the received characters (the clear text of the
// cipher field) and room for the rebuilt fields around it.
constexpr std::size_t kPosteAnswerExtra = 301;

// Compares only the first two characters, so "44x" matches a table code "44"; the answer parsers
// use strcmp instead and need an exact code.
bool isCode(const char* code, const char* which) {
    return std::strncmp(code, which, kCodeLength) == 0;
}

// One answer field and the most characters kept of it.
struct FieldWidth {
    int field;
    std::size_t width;
};

// The fields of answer, each read within its width, joined by sep.
template <std::size_t N>
std::string joinFields(const char* answer, const FieldWidth (&fields)[N], char sep) {
    // Separators go between fields only, and an empty field keeps its place: "OK", "" and "T"
    // joined by '-' give "OK--T".
    std::string out;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) out += sep;
        out += fieldText(answer, fields[i].field, fields[i].width);
    }
    return out;
}

// Outcome, host code and text of a bill-payment answer.
const FieldWidth kBillHead[] = {{4, 2}, {5, 3}, {6, 49}};
// Copied with width + 1 as the buffer size, so riga2 keeps at most 40 characters.
constexpr FieldWidth kBillRiga2{8, 40};
constexpr FieldWidth kBillReceipt{11, 2047};
// Outcome and text of a postal answer, then the fields of a verification and of a confirmation.
const FieldWidth kPosteHead[] = {{4, 2}, {6, 49}};
const FieldWidth kVerifyDetails[] = {{8, 49},  {9, 49},  {10, 15}, {11, 15},
                                     {12, 15}, {13, 15}, {14, 15}};
const FieldWidth kConfirmDetails[] = {{7, 24}, {8, 24}, {9, 24}, {10, 24}, {11, 24}, {12, 24}};
constexpr FieldWidth kVerifyRiga2{7, 40};
// Read with the answer's full length as its width, so the postal receipt is never cut short of the
// answer.
constexpr int kPosteReceiptField = 13;

// The message kind of a bill payment and whether it carries the commission.
struct BillKind {
    const char* code;
    const char* kind;
    bool commission;
};

// Confirmation and reprint send the record's TXREF as the commission; the request sends an empty
// field.
const BillKind kBillKinds[] = {
    {BILL_REQ, RICHIESTA_BILL, false},
    {BILL_CON, CONFERMA_BILL, true},
    {BILL_RIS, PRINT_BILL, true},
};

// Null for a code with no row, which leaves the request step unbuilt.
const BillKind* billKindOf(const char* code) {
    for (const BillKind& k : kBillKinds) {
        if (isCode(code, k.code)) return &k;
    }
    return nullptr;
}

// The message kind of a postal bill.
struct PosteKind {
    const char* code;
    const char* kind;
};

const PosteKind kPosteKinds[] = {
    {VER_POSTE, VERIFY_POSTE},
    {CON_POSTE, CONFERMA_POSTE},
    {VER_PAG_BOLL, VER_STAT_PAG_BOLL},
};

const PosteKind* posteKindOf(const char* code) {
    for (const PosteKind& k : kPosteKinds) {
        if (isCode(code, k.code)) return &k;
    }
    return nullptr;
}

// Chooses the postal parser and log tag in esitoBolletta; any other code is handled as a bill
// payment.
bool isPosteCode(const char* code) {
    return posteKindOf(code) != nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bill payments

void HostThread::ramoBillPayment(const char* request) {
    // Room for the two characters of request field 3 and the terminator.
    char code[kCodeLength + 1] = {0};
    copyField(3, request, code, sizeof code);
    const FasiOperazione fasi = {
        &HostThread::copiaCampiBillPayment, &HostThread::connettiBillPayment,
        &HostThread::richiestaBillPayment, &HostThread::esitoBillPayment, BILL_CLOSE_LINE};
    operazioneHost(request, code, fasi);
}

// Called under DatiOper_mutex on the cleared record. A bill code that with its tag does not fit
// CodiceTransazione is not kept: the request step refuses it before anything is sent, so that a
// cut code never reaches the host.
void HostThread::copiaCampiBillPayment(const char* request, const char* code) {
    // Cleared so that a codeTooLong flag from an earlier request cannot block this one.
    std::memset(&billFields, 0, sizeof billFields);
    DatiOperazione& r = DatiOper;
    // The bill code is field 4, except for BILL_REQ, where field 4 is the ticket and the code is
    // field 5; the other codes take TXREF from field 5. A BILL_REQ request with fields 4 "T1" and
    // 5 "ABC" keeps ticket "T1" and code "ABC|EURONET".
    int codeField = 4;
    if (isCode(code, BILL_REQ)) {
        copyField(4, request, r.ticket, sizeof r.ticket);
        codeField = 5;
    } else {
        copyField(5, request, r.TXREF, sizeof r.TXREF);
    }
    const std::string billCode = fieldText(request, codeField, kRequestField) + BILL_CODE_TAG;
    // The tag counts toward the limit: with a 20-byte CodiceTransazione, a 12-character code plus
    // the 8 of "|EURONET" gives 20 and is refused, since only 19 fit before the terminator.
    if (billCode.size() > sizeof r.CodiceTransazione - 1) {
        billFields.codeTooLong = true;
        Log::Host::logInfo("%s %s Codice bolletta troppo lungo: %d caratteri", TAG_UNIT,
                           TAG_BILL_BRANCH, static_cast<int>(billCode.size()));
        return;
    }
    copyText(r.CodiceTransazione, sizeof r.CodiceTransazione, billCode.c_str());
}

// One attempt, always to the VAS backup address.
int HostThread::connettiBillPayment(const char*) {
    // BILL_REQ is passed whatever the operation code.
    return ConnettiHostBillPayment(0, tcp_tmo, BILL_REQ);
}

int HostThread::richiestaBillPayment(const char* code) {
    // TXREF stays empty for BILL_REQ, whose copy step never fills it.
    return opRichiestaBillPayment(code, DatiOper.CodiceTransazione, DatiOper.TXREF, hostAnswer,
                                  sizeof hostAnswer);
}

int HostThread::opRichiestaBillPayment(const char* code, const char* billCode,
                                       const char* commission, char* answer,
                                       std::size_t answerSize) {
    // The in-progress state is set before the build, so an unbuilt message also reaches
    // scambiaFrame from this state.
    setSTATO(TRAN_IN_CORSO);
    std::vector<char> frame(kBillMessageSize, '\0');
    int built = 0;
    {
        // Held while BuildMsgBillPayment reads billCode and commission, since both point into
        // DatiOper.
        ScopedLock lock(&DatiOper_mutex);
        const BillKind* kind = billKindOf(code);
        // built stays 0 for an unknown code or a bill code refused at copy time, and scambiaFrame
        // learns this through its first argument.
        if (kind != nullptr && !billFields.codeTooLong) {
            const std::string rupp = Ini::Ricariche::getRupp();
            built =
                BuildMsgBillPayment(BILL_NUMBER, kind->kind, billCode, rupp.c_str(),
                                    kind->commission ? commission : "", frame.data(), frame.size());
        }
    }
    Verifica verifica;
    verifica.functionTag = TAG_BILL_REQUEST;
    return scambiaFrame(built, frame.data(), keySetMu(), kReceiveSize, answer, answerSize,
                        verifica);
}

int HostThread::BuildMsgBillPayment(int number, const char* kind, const char* billCode,
                                    const char* rupp, const char* commission, char* output,
                                    std::size_t outputSize) {
    char body[kBillMessageSize] = {0};
    // Field 5 stays empty and the body ends with a separator: rupp R, kind K, bill code
    // "ABC|EURONET", commission C and time stamp T give "R;K;0;ABC|EURONET;;C;T;".
    const int n = std::snprintf(body, sizeof body, "%s;%s;%d;%s;;%s;%s;", rupp, kind, number,
                                billCode, commission, Utility::getDateTime().c_str());
    // snprintf returns the length it would have written, so a value at or above the buffer size
    // means the body was cut; such a body is never framed.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof body) {
        Log::Host::logInfo("%s %s Messaggio troppo lungo: %d caratteri", TAG_UNIT, TAG_BILL_REQUEST,
                           n);
        return 0;
    }
    // The frame is capped at kBillMessageSize even when the caller's buffer is larger.
    return accodaFrame(body, keySetMu(), output, std::min(outputSize, kBillMessageSize));
}

void HostThread::esitoBillPayment(const char* code) {
    esitoBolletta(code, hostAnswer);
}

int HostThread::ElabDatiRispBillPayment(const char* code, const char* answer,
                                        DatiOperazione* record) {
    ScopedLock lock(&DatiOper_mutex);
    // riga2 is written before MsgEsito is built, because the request and confirmation texts
    // include it.
    copyField(kBillRiga2.field, answer, record->riga2, kBillRiga2.width + 1);
    const std::string head = joinFields(answer, kBillHead, '-');
    const std::string receipt = fieldText(answer, kBillReceipt.field, kBillReceipt.width);
    std::string esito;
    // Exact comparison: a code that only starts with one of these leaves MsgEsito as it was,
    // though riga2 is already written.
    if (std::strcmp(code, BILL_REQ) == 0) {
        // The request text adds field 9 (7 characters) and field 10 (9 characters):
        // outcome-code-text-f9-f10-riga2.
        esito = head + "-" + fieldText(answer, 9, 7) + "-" + fieldText(answer, 10, 9) + "-" +
                record->riga2;
    } else if (std::strcmp(code, BILL_CON) == 0) {
        esito = head + "-" + record->riga2 + "-" + receipt;
    } else if (std::strcmp(code, BILL_RIS) == 0) {
        esito = head + "-" + receipt;
    } else {
        return 1;
    }
    writeText(record->MsgEsito, sizeof record->MsgEsito, esito);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Postal bills

void HostThread::ramoPosteBolletino(const char* request) {
    char code[kCodeLength + 1] = {0};
    copyField(3, request, code, sizeof code);
    const FasiOperazione fasi = {&HostThread::copiaCampiPoste, &HostThread::connettiPoste,
                                 &HostThread::richiestaPoste, &HostThread::esitoPoste,
                                 POSTE_CLOSE_LINE};
    operazioneHost(request, code, fasi);
}

// Called under DatiOper_mutex on the cleared record; the answer holder starts empty.
void HostThread::copiaCampiPoste(const char* request, const char* code) {
    // Drops any answer left from an earlier postal request.
    posteAnswer.reset();
    std::memset(&billFields, 0, sizeof billFields);
    DatiOperazione& r = DatiOper;
    // Only the verification fills the record; the other codes keep a reference in billFields, and
    // the payment state also keeps two extra fields.
    if (isCode(code, VER_POSTE)) {
        copyField(4, request, r.ticket, sizeof r.ticket);
        copyField(5, request, r.IdUtenza, sizeof r.IdUtenza);
        copyField(6, request, r.ImportoBollettino, sizeof r.ImportoBollettino);
        copyField(7, request, r.NumBollettino, sizeof r.NumBollettino);
        return;
    }
    copyField(4, request, billFields.reference, kReferenceChars + 1);
    if (isCode(code, VER_PAG_BOLL)) {
        copyField(5, request, billFields.extra1, kExtraChars + 1);
        copyField(6, request, billFields.extra2, kExtraChars + 1);
    }
}

// Primary then backup VAS address; the payment state connects as the confirmation does.
int HostThread::connettiPoste(const char* code) {
    // The connection for the payment state uses the confirmation's code.
    const char* connectCode = isCode(code, VER_PAG_BOLL) ? CON_POSTE : code;
    return ConnettiHost_dynamic(0, tcp_tmo, connectCode, &posteAnswer);
}

int HostThread::richiestaPoste(const char* code) {
    return opRichiestaPosteBolletino(code, DatiOper.IdUtenza, DatiOper.NumBollettino,
                                     DatiOper.ImportoBollettino, billFields.reference,
                                     billFields.extra1, billFields.extra2, &posteAnswer);
}

int HostThread::opRichiestaPosteBolletino(const char* code, const char* idUtenza,
                                          const char* billNumber, const char* amount,
                                          const char* reference, const char* extra1,
                                          const char* extra2, my_unique_ptr_array<char>* answer) {
    setSTATO(TRAN_IN_CORSO);
    std::vector<char> frame(kBillMessageSize, '\0');
    int built = 0;
    {
        ScopedLock lock(&DatiOper_mutex);
        const PosteKind* kind = posteKindOf(code);
        if (kind != nullptr) {
            const std::string rupp = Ini::Ricariche::getRuppGift();
            built = BuildMsgBolletinoPoste(kind->kind, idUtenza, amount, billNumber, rupp.c_str(),
                                           reference, extra1, extra2, frame.data(), frame.size());
        }
    }
    const KeySet keys = keySetGift();
    unsigned announced = 0;
    int received = 0;
    // Nothing is sent for an unbuilt message; received and announced stay 0.
    if (built) {
        received =
            inviaRicevi_dynamic(frame.data(), static_cast<unsigned>(std::strlen(frame.data())),
                                answer, &announced, 0, 0, tcp_rcvtmo, keys.merchant.c_str());
    }
    // The checked answer goes into an array of its own, sized to what came.
    const std::size_t size =
        std::max(announced / 2 + kPosteAnswerExtra + keys.merchant.size(), kDynamicFailSize);
    // Sized from the announced length: 1000 announced characters and an 8-character merchant key
    // give 500 + 301 + 8 = 809 bytes, unless kDynamicFailSize is larger.
    std::unique_ptr<char[]> holder(new char[size]());
    char* checked = holder.get();
    int result = 0;
    if (!built) {
        // For an unbuilt message, the checked buffer carries the TCP communication error text.
        compilaMsgErrore(MSG_ERR_COM_TCP, checked, size);
        setNumErr(TRN_KO_ERR_COM_TCP);
    } else {
        Verifica verifica;
        verifica.functionTag = TAG_POSTE_REQUEST;
        verifica.crcText = POSTE_CRC_TEXT;
        verifica.wholeBody = true;
        char empty[1] = {0};
        // The receive may leave no buffer; an empty text stands in so that controllaRisposta reads
        // a valid string.
        char* text = answer->get() != nullptr ? answer->get() : empty;
        result = controllaRisposta(received, text, announced, frame.data(), keys, checked, size,
                                   verifica);
    }
    // The received buffer is replaced by the checked text, which esitoPoste then reads from
    // posteAnswer.
    answer->reset(holder.release());
    return result;
}

int HostThread::BuildMsgBolletinoPoste(const char* kind, const char* idUtenza, const char* amount,
                                       const char* billNumber, const char* rupp,
                                       const char* reference, const char* extra1,
                                       const char* extra2, char* output, std::size_t outputSize) {
    // The verification sends user id, amount and bill number; the other kinds send the reference
    // and leave those fields empty.
    const bool verify = std::strcmp(kind, VERIFY_POSTE) == 0;
    const bool state = std::strcmp(kind, VER_STAT_PAG_BOLL) == 0;
    char body[kBillMessageSize] = {0};
    int n = std::snprintf(body, sizeof body, "%s;%s;%s;%s;%s;;%s;%s;", rupp, kind,
                          verify ? idUtenza : reference, POSTE_SERVICE, verify ? amount : "",
                          Utility::getDateTime().c_str(), verify ? billNumber : "");
    // The extra fields are appended only for the payment state and only when the first part fit,
    // so its body ends "…;T;;E1;E2;".
    if (state && n >= 0 && static_cast<std::size_t>(n) < sizeof body) {
        const int more = std::snprintf(body + n, sizeof body - static_cast<std::size_t>(n),
                                       "%s;%s;", extra1, extra2);
        // n becomes the total length, or stays negative on an encoding error, for the size check
        // that follows.
        n = more < 0 ? more : n + more;
    }
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof body) {
        Log::Host::logInfo("%s %s Messaggio troppo lungo: %d caratteri", TAG_UNIT,
                           TAG_POSTE_REQUEST, n);
        return 0;
    }
    // Returns 0 when framing fails, so nothing is logged as sent.
    if (!accodaFrame(body, keySetGift(), output, std::min(outputSize, kBillMessageSize), TAG_UNIT))
        return 0;
    Log::Host::logInfo("%s Message for Server [Encrypted]: %s", TAG_UNIT, output);
    return 1;
}

void HostThread::esitoPoste(const char* code) {
    // A null holder is read as an empty answer; the holder is emptied once the outcome is stored.
    const char* answer = posteAnswer.get();
    esitoBolletta(code, answer != nullptr ? answer : "");
    posteAnswer.reset();
}

int HostThread::ElabDatiRispBolletinoPoste(const char* code, const char* answer,
                                           DatiOperazione* record) {
    ScopedLock lock(&DatiOper_mutex);
    std::string esito;
    // The verification text is outcome$text$bill number$fields 8 to 14$riga2, with riga2 taken
    // from field 7.
    if (std::strcmp(code, VER_POSTE) == 0) {
        copyField(kVerifyRiga2.field, answer, record->riga2, kVerifyRiga2.width + 1);
        esito = joinFields(answer, kPosteHead, '$') + "$" + record->NumBollettino + "$" +
                joinFields(answer, kVerifyDetails, '$') + "$" + record->riga2;
    } else if (std::strcmp(code, CON_POSTE) == 0 || std::strcmp(code, VER_PAG_BOLL) == 0) {
        // Confirmation and payment state share one text: outcome$text$fields 7 to 12$receipt.
        const std::string receipt = fieldText(answer, kPosteReceiptField, std::strlen(answer));
        Log::Host::logInfo("%s lunghezzaScontrino %d", TAG_POSTE_PARSER,
                           static_cast<int>(receipt.size()));
        esito = joinFields(answer, kPosteHead, '$') + "$" +
                joinFields(answer, kConfirmDetails, '$') + "$" + receipt;
    } else {
        // Other codes leave MsgEsito unchanged.
        return 1;
    }
    writeText(record->MsgEsito, sizeof record->MsgEsito, esito);
    Log::Host::logInfo("%s %s %s", TAG_UNIT, TAG_POSTE_PARSER, record->MsgEsito);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Outcome of both families

// Error text, record fields and error code first, the final state last.
void HostThread::esitoBolletta(const char* code, const char* answer) {
    const bool poste = isPosteCode(code);
    // Both families read their outcome from answer field 4.
    const HostOutcome::Kind outcome = HostOutcome::read(answer, 4);
    Log::Host::logInfo("%s %s %s_%s", TAG_UNIT, poste ? TAG_POSTE_BRANCH : TAG_BILL_BRANCH,
                       HostOutcome::logName(outcome), code);
    // Ox is accepted like Ok; the two differ only in the final state of a payment state.
    const bool accepted = outcome == HostOutcome::Kind::Ok || outcome == HostOutcome::Kind::Ox;
    if (!accepted) {
        // The host code is 4 characters for a verification and 3 otherwise; MsgErr takes
        // "code|text".
        const std::size_t codeChars = isCode(code, VER_POSTE) ? kErrCodeCharsVerify : kErrCodeChars;
        ScopedLock lock(&DatiOper_mutex);
        std::memset(DatiOper.MsgErr, 0, sizeof DatiOper.MsgErr);
        std::snprintf(DatiOper.MsgErr, sizeof DatiOper.MsgErr, "%s|%s",
                      fieldText(answer, 5, codeChars).c_str(),
                      fieldText(answer, 6, kErrTextChars).c_str());
    }
    // Each parser takes DatiOper_mutex itself, so parse is called only after the MsgErr lock is
    // released.
    auto parse = [&]() {
        if (poste) {
            ElabDatiRispBolletinoPoste(code, answer, &DatiOper);
        } else {
            ElabDatiRispBillPayment(code, answer, &DatiOper);
        }
    };
    if (accepted) {
        parse();
        {
            ScopedLock lock(&DatiOper_mutex);
            // IdOper copies riga2, so the parse above must run first.
            writeText(DatiOper.IdOper, sizeof DatiOper.IdOper, DatiOper.riga2);
        }
        // Bill payments and postal verifications await confirmation; a postal confirmation is
        // confirmed, and a payment state only when the outcome is Ok, not Ox.
        int stato = ATT_CONF;
        if (isCode(code, CON_POSTE)) stato = CONFERMATO;
        if (isCode(code, VER_PAG_BOLL) && outcome == HostOutcome::Kind::Ok) stato = CONFERMATO;
        // The error code is set before the state, as the order of the outcome steps requires.
        setNumErr(TRN_KO_TRAN_NOERR);
        setSTATO(stato);
        return;
    }
    // Only a Ko answer is parsed into MsgEsito; Rsko sets its own error code, and any other
    // outcome keeps the error code it had.
    if (outcome == HostOutcome::Kind::Ko) {
        parse();
        setNumErr(TRN_KO_KO_HOST);
    } else if (outcome == HostOutcome::Kind::Rsko) {
        setNumErr(TRN_KO_KO_RS);
    }
    // Every refused outcome ends in TRN_KO, set last.
    setSTATO(TRN_KO);
}
