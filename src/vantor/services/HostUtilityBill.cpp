// Utility bills (69 verification, 70 confirmation, 71 cancellation) on the VAS host, primary then
// backup, under the gift key set: request fields and the bill receipt, the request record and its
// message, exchange, outcome and answer parser.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
constexpr char TAG_REQUEST[] = "[opRichiestaBolleteUtenza]";
constexpr char TAG_BRANCH[] = "[BolleteUtenza]";
constexpr char CLOSE_LINE[] =
    "[fz_hostthread] [BolleteUtenza] BolleteUtenza Close Socket ErrCode:%d ErrDesc:%s";

// The service code of every utility-bill message.
constexpr char UTILITY_SERVICE[] = "0978|SSB";
// The host's answer that fills the record and the receipt.
constexpr char OUTCOME_OK[] = "OK";

constexpr std::size_t kCodeLength = 2;
constexpr std::size_t kReferenceChars = 49;
constexpr std::size_t kCommissionChars = 9;
constexpr std::size_t kOutcomeChars = 2;     // the parser's test of field 4
constexpr std::size_t kErrTextChars = 100;   // MsgErr of a refused answer
constexpr std::size_t kParserErrChars = 49;  // MsgErr the parser writes
constexpr std::size_t kReceiptChars = 2047;  // receipt text of a verification
constexpr std::size_t kAmountDigits = 24;    // a signed 64-bit number in decimal
constexpr int kRiga2Field = 7;
constexpr std::size_t kRiga2Chars = 40;
constexpr int kEsitoField = 8;
constexpr int kReceiptField = 9;
constexpr int kErrTextField = 6;
constexpr char RECEIPT_SEPARATOR[] = "$";
// The most characters the bill receipt store keeps.
constexpr std::size_t kReceiptStoreChars = SCONTRINO_SIZE - 1;

bool isCode(const char* code, const char* which) {
    return std::strncmp(code, which, kCodeLength) == 0;
}

// The message kind and final state of each code.
struct UtilityKind {
    const char* code;
    const char* kind;
    int acceptedState;
};

const UtilityKind kKinds[] = {
    {VER_BOLL_UTENZA, "VBU", ATT_CONF},
    {CONF_BOLL_UTENZA, "VBC", CONFERMATO},
    {ANN_BOLL_UTENZA, "VBA", ANNULATO},
};

const UtilityKind* kindOf(const char* code) {
    for (const UtilityKind& k : kKinds) {
        if (isCode(code, k.code)) return &k;
    }
    return nullptr;
}

// The leading decimal number of text; 0 when there is none, the nearest limit when it does not
// fit.
long long leadingNumber(const char* text) {
    return std::strtoll(text, nullptr, 10);
}

}  // namespace

void HostThread::ramoBolleteUtenza(const char* request) {
    char code[kCodeLength + 1] = {0};
    copyField(3, request, code, sizeof code);
    const FasiOperazione fasi = {
        &HostThread::copiaCampiBolleteUtenza, &HostThread::connettiBolleteUtenza,
        &HostThread::richiestaBolleteUtenza, &HostThread::esitoBolleteUtenza, CLOSE_LINE};
    operazioneHost(request, code, fasi);
}

// Called under DatiOper_mutex on the cleared record.
void HostThread::copiaCampiBolleteUtenza(const char* request, const char* code) {
    std::memset(&billFields, 0, sizeof billFields);
    DatiOperazione& r = DatiOper;
    if (isCode(code, VER_BOLL_UTENZA)) {
        copyField(4, request, r.ticket, sizeof r.ticket);
        copyField(5, request, r.IdUtenza, sizeof r.IdUtenza);
        copyField(6, request, r.ImportoBollettino, sizeof r.ImportoBollettino);
        copyField(7, request, r.NumBollettino, sizeof r.NumBollettino);
        return;
    }
    copyField(4, request, billFields.reference, kReferenceChars + 1);
    copyField(5, request, billFields.commission, kCommissionChars + 1);
}

void HostThread::ricevutaConferma() {
    if (!verifiedBill.known || verifiedBill.reference != billFields.reference) {
        Log::Host::logWarn(
            "%s %s Conferma del riferimento %s: non e' la bolletta verificata (%s), "
            "nessuna ricevuta",
            TAG_UNIT, TAG_BRANCH, billFields.reference,
            verifiedBill.known ? verifiedBill.reference.c_str() : "");
        setScontrino("");
        return;
    }
    // The verified bill's receipt with this confirmation's commission as received, as far as
    // the receipt store holds: an earlier confirmation's commission is not part of it.
    const std::string part = std::string(RECEIPT_SEPARATOR) + billFields.commission;
    const std::size_t room =
        kReceiptStoreChars - std::min(kReceiptStoreChars, verifiedBill.receipt.size());
    setScontrino((verifiedBill.receipt + part.substr(0, room)).c_str());
}

// Before the host is contacted, whatever the outcome: a verification starts the bill receipt
// afresh, a confirmation of the verified bill gives it its own commission as received. Then the
// VAS host, primary first.
int HostThread::connettiBolleteUtenza(const char* code) {
    if (isCode(code, VER_BOLL_UTENZA)) {
        verifiedBill = VerifiedBill();
        setScontrino("");
    }
    if (isCode(code, CONF_BOLL_UTENZA)) ricevutaConferma();
    return ConnettiHost(0, tcp_tmo, code);
}

int HostThread::richiestaBolleteUtenza(const char* code) {
    return opRichiestaBolleteUtenza(code, DatiOper.IdUtenza, DatiOper.NumBollettino,
                                    DatiOper.ImportoBollettino, billFields.reference, hostAnswer,
                                    sizeof hostAnswer,
                                    Utility::leadingInt32(billFields.commission));
}

int HostThread::opRichiestaBolleteUtenza(const char* code, const char* account,
                                         const char* billNumber, const char* amount,
                                         const char* reference, char* answer,
                                         std::size_t answerSize, int commission) {
    setSTATO(TRAN_IN_CORSO);
    std::vector<char> frame(kUtilityFrameSize, '\0');
    int built = 0;
    {
        ScopedLock lock(&DatiOper_mutex);
        Log::Host::logInfo("%s %s Starting Building Message", TAG_UNIT, TAG_REQUEST);
        const UtilityKind* kind = kindOf(code);
        if (kind != nullptr) {
            t_CardActivation record;
            std::memset(&record, 0, sizeof record);
            copyText(record.kind, sizeof record.kind, kind->kind);
            copyText(record.service, sizeof record.service, UTILITY_SERVICE);
            if (isCode(code, VER_BOLL_UTENZA)) {
                record.amount = leadingNumber(amount);
                copyText(record.data, sizeof record.data, account);
                copyText(record.trailing, sizeof record.trailing, billNumber);
            } else {
                std::snprintf(record.data, sizeof record.data, "%s$%d", reference, commission);
            }
            built = BuildMsgGiftCardEPIPOLI(record, frame.data(), frame.size());
        }
    }
    Verifica verifica;
    verifica.functionTag = TAG_REQUEST;
    return scambiaFrame(built, frame.data(), keySetGift(), kReceiveSize, answer, answerSize,
                        verifica);
}

int HostThread::BuildMsgGiftCardEPIPOLI(const t_CardActivation& record, char* output,
                                        std::size_t outputSize) {
    char amount[kAmountDigits + 1] = {0};
    if (record.amount != 0) std::snprintf(amount, sizeof amount, "%lld", record.amount);
    const std::string rupp = Ini::Ricariche::getRuppGift();
    std::vector<char> body(kUtilityPlainSize, '\0');
    const int n = std::snprintf(body.data(), body.size(), "%s;%s;%s;%s;%s;%s;%s;%s;", rupp.c_str(),
                                record.kind, record.data, record.service, amount, record.extra,
                                Utility::getDateTime().c_str(), record.trailing);
    if (n < 0 || static_cast<std::size_t>(n) >= body.size()) return 0;
    if (!accodaFrame(body.data(), keySetGift(), output, outputSize)) return 0;
    Log::Host::logInfo("Message for Server [Encrypted]: %s", output);
    return 1;
}

// Error text, record fields, receipt and error code first, the final state last: the cash
// register never reads 104 with an error code or text that is still to change.
void HostThread::esitoBolleteUtenza(const char* code) {
    const HostOutcome::Kind outcome = HostOutcome::read(hostAnswer, 4);
    Log::Host::logInfo("%s %s %s_%s", TAG_UNIT, TAG_BRANCH, HostOutcome::logName(outcome), code);
    const UtilityKind* kind = kindOf(code);
    const bool accepted = outcome == HostOutcome::Kind::Ok || outcome == HostOutcome::Kind::Ox;
    if (accepted && kind != nullptr) {
        ElabDatiRispBolleteUtenza(code, hostAnswer, &DatiOper);
        {
            ScopedLock lock(&DatiOper_mutex);
            writeText(DatiOper.IdOper, sizeof DatiOper.IdOper, DatiOper.riga2);
        }
        setNumErr(TRN_KO_TRAN_NOERR);
        setSTATO(kind->acceptedState);
        return;
    }
    // Every failure of the family, a failed connection or exchange included, reads "100" with
    // the message of the answer; RSKO reads "200".
    {
        ScopedLock lock(&DatiOper_mutex);
        writeText(DatiOper.MsgErr, sizeof DatiOper.MsgErr,
                  fieldText(hostAnswer, kErrTextField, kErrTextChars));
    }
    if (outcome == HostOutcome::Kind::Ko) ElabDatiRispBolleteUtenza(code, hostAnswer, &DatiOper);
    setNumErr(outcome == HostOutcome::Kind::Rsko ? TRN_KO_KO_RS : TRN_KO_KO_HOST);
    setSTATO(TRN_KO);
}

int HostThread::ElabDatiRispBolleteUtenza(const char* code, const char* answer,
                                          DatiOperazione* record) {
    ScopedLock lock(&DatiOper_mutex);
    if (kindOf(code) == nullptr || std::strlen(code) != kCodeLength) return 1;
    const bool ok = fieldText(answer, 4, kOutcomeChars) == OUTCOME_OK;
    if (!ok) {
        writeText(record->MsgErr, sizeof record->MsgErr,
                  fieldText(answer, kErrTextField, kParserErrChars));
        return 1;
    }
    if (!isCode(code, VER_BOLL_UTENZA)) return 1;
    writeText(record->riga2, sizeof record->riga2, fieldText(answer, kRiga2Field, kRiga2Chars));
    writeText(record->MsgEsito, sizeof record->MsgEsito,
              fieldText(answer, kEsitoField, sizeof record->MsgEsito - 1));
    const std::string receipt = fieldText(answer, kReceiptField, kReceiptChars) +
                                RECEIPT_SEPARATOR + record->ImportoBollettino;
    setScontrino(receipt.c_str());
    verifiedBill.known = true;
    verifiedBill.reference = record->riga2;
    verifiedBill.receipt = receipt.substr(0, kReceiptStoreChars);
    return 1;
}
