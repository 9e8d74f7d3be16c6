// External gift cards on the new-protocol host with the MU key set: branches 64 (activation)
// and 65 (deactivation), their request step, body builders and answer parser.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/BoundedCopy.h"
#include "base/FieldCsv.h"
#include "base/ScopedLock.h"
#include "config/IniFlat.h"
#include "log/HostLogger.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/HostOutcome.h"
#include "vantor/worker/host_thread.h"

namespace {

constexpr char TAG_UNIT[] = "[fz_hostthread]";
constexpr char TAG_RICHIESTA[] = "[opAttivazioneExtGC]";
constexpr char CLOSE_LINE[] =
    "[fz_hostthread] [ExtGiftCard] ExtGiftCard Close Socket ErrCode:%d ErrDesc:%s";

// Kinds of the external bodies: activation (body field 3 "5" and the mode fields) and any
// other (body field 3 "7").
constexpr char KIND_ACTIVATION[] = "66";
constexpr char KIND_DEACTIVATION[] = "7";
constexpr char BODY_KIND_ACTIVATION[] = "5";
constexpr char BODY_KIND_OTHER[] = "7";
constexpr char MODE_FLAG[] = "MODE_FLAG";

constexpr std::size_t kCodeLength = 2;
constexpr std::size_t kBuildBuffer = 2500;  // body and frame of an external request
constexpr std::size_t kTagSize = 300;       // "|" field 6 "-" field 7
constexpr std::size_t kDecimalBase = 10;
// Most characters kept of answer fields 5, 6 and 7 in MsgEsito.
constexpr std::size_t kOutcomeChars = 2;
constexpr std::size_t kTextChars = 249;
constexpr std::size_t kDataChars = 4999;

bool isCode(const char* code, const char* which) {
    return std::strncmp(code, which, kCodeLength) == 0;
}

void copyField(int n, const char* text, char* dst, std::size_t size) {
    getFieldCSV(n, text, dst, static_cast<int>(size));
}

// The value of the leading decimal digits of text; 0 when it begins with none.
long leadingAmount(const char* text) {
    long value = 0;
    for (const char* c = text; *c >= '0' && *c <= '9'; ++c)
        value = value * static_cast<long>(kDecimalBase) + (*c - '0');
    return value;
}

const char* operationName(const char* code) {
    return isCode(code, ATTIVAZIONE_EXTGC) ? "EXTERNAL GIFT ACTIVATION"
                                           : "EXTERNAL GIFT DEACTIVATION";
}

}  // namespace

void HostThread::ramoGiftCardEsterna(const char* request) {
    char code[kCodeLength + 1] = {0};
    copyField(3, request, code, sizeof code);
    const FasiOperazione fasi = {&HostThread::copiaCampiExtGC, &HostThread::connettiNuovoProtocollo,
                                 &HostThread::richiestaExtGC, &HostThread::esitoExtGC, CLOSE_LINE};
    operazioneHost(request, code, fasi);
}

// The ticket goes into the record; fields 5 to 8 stay in the branch. A field 7 longer than 127
// characters is cut there.
void HostThread::copiaCampiExtGC(const char* request, const char* code) {
    std::memset(extAnswer, 0, sizeof extAnswer);
    std::memset(&extFields, 0, sizeof extFields);
    copyField(4, request, DatiOper.ticket, sizeof DatiOper.ticket);
    if (isCode(code, ATTIVAZIONE_EXTGC))
        copyField(5, request, extFields.mode, sizeof extFields.mode);
    copyField(6, request, extFields.tagHead, sizeof extFields.tagHead);
    copyField(7, request, extFields.card, sizeof extFields.card);
    copyField(8, request, extFields.amount, sizeof extFields.amount);
}

int HostThread::connettiNuovoProtocollo(const char* code) {
    return ConnettiHostBP(0, tcp_tmo, code);
}

int HostThread::richiestaExtGC(const char* code) {
    return opAttivazioneExtGC(code, extFields.amount, extFields.mode, extFields.tagHead,
                              extFields.card, extAnswer, static_cast<int>(sizeof extAnswer));
}

// Outcome of an external exchange (field 5 of the branch's answer; the failure answer of a
// connection that failed is not there, so that outcome is empty): error code and record
// fields first, the final state last.
void HostThread::esitoExtGC(const char* code) {
    const HostOutcome::Kind outcome = HostOutcome::read(extAnswer, 5);
    const bool activation = isCode(code, ATTIVAZIONE_EXTGC);
    Log::Host::logInfo(activation ? "%s %s %s_attivazione_ATTIVAZIONE_EXTGC [Request is %s]"
                                  : "%s %s %s_disattivazione_DISATTIVAZIONE_EXTGC [Request is %s]",
                       TAG_UNIT, TAG_RICHIESTA, HostOutcome::logName(outcome), operationName(code));
    const bool ok = outcome == HostOutcome::Kind::Ok;
    const bool ox = outcome == HostOutcome::Kind::Ox;
    if (!ok && !ox) {
        ScopedLock lock(&DatiOper_mutex);
        copyField(6, extAnswer, DatiOper.MsgErr, sizeof DatiOper.MsgErr);
    }
    char codeText[kCodeLength + 1];
    copyBounded(codeText, sizeof codeText, code, kCodeLength);
    if (ok || (ox && !activation)) {
        ElabDatiRispEXTGC(codeText, extAnswer, &DatiOper);
        setNumErr(TRN_KO_TRAN_NOERR);
        const bool confirmed = activation && std::atoi(extFields.mode) == 0;
        setSTATO(confirmed ? CONFERMATO : ATT_CONF);
        return;
    }
    if (ox) {
        // An activation the host answers "OX" is refused, with no error of its own.
        setNumErr(TRN_KO_TRAN_NOERR);
    } else if (outcome == HostOutcome::Kind::Ko) {
        ElabDatiRispEXTGC(codeText, extAnswer, &DatiOper);
        setNumErr(TRN_KO_KO_HOST);
    } else if (outcome == HostOutcome::Kind::Rsko) {
        setNumErr(TRN_KO_KO_RS);
    }
    setSTATO(TRN_KO);
}

int HostThread::opAttivazioneExtGC(const char* code, char* amountText, const char* mode,
                                   char* tagHead, char* cardText, char* answer, int answerSize) {
    const std::size_t size = answerSize > 0 ? static_cast<std::size_t>(answerSize) : 0;
    const long amount = leadingAmount(amountText);
    char tag[kTagSize] = {0};
    std::snprintf(tag, sizeof tag, "|%s-%s", tagHead, cardText);
    setSTATO(TRAN_IN_CORSO);
    std::vector<char> frame(kExtFrameSize, '\0');
    int built;
    {
        ScopedLock lock(&DatiOper_mutex);
        built =
            isCode(code, DISATTIVAZIONE_EXTGC)
                ? BuildMsgRicarica("", KIND_DEACTIVATION, cardText, 0, tag, amount, frame.data())
                : BuildMsgRicaricaExternalGift("", KIND_ACTIVATION, cardText, 0, tag, amount, mode,
                                               frame.data());
    }
    Verifica verifica;
    verifica.functionTag = TAG_RICHIESTA;
    return scambiaFrame(built, frame.data(), keySetMu(), kExtFrameSize, answer, size, verifica);
}

int HostThread::BuildMsgRicarica(const char* field2, const char* kind, char* cardText, long field5,
                                 char* tag, long amount, char* frame) {
    return buildExternal(field2, kind, cardText, field5, tag, amount, nullptr, frame);
}

int HostThread::BuildMsgRicaricaExternalGift(const char* field2, const char* kind, char* cardText,
                                             long field5, char* tag, long amount, const char* mode,
                                             char* frame) {
    return buildExternal(field2, kind, cardText, field5, tag, amount, mode, frame);
}

// The external body and its frame: the mode fields only for an activation built with its mode.
int HostThread::buildExternal(const char* field2, const char* kind, const char* cardText,
                              long field5, const char* tag, long amount, const char* mode,
                              char* frame) {
    const KeySet keys = keySetMu();
    const bool activation = std::strcmp(kind, KIND_ACTIVATION) == 0;
    char body[kBuildBuffer] = {0};
    int n = std::snprintf(body, sizeof body, "%s;%s;%s;%s;%ld;000;%s;%ld", keys.rupp.c_str(),
                          field2, activation ? BODY_KIND_ACTIVATION : BODY_KIND_OTHER, cardText,
                          field5, tag, amount);
    if (activation && mode != nullptr && n >= 0)
        n = std::snprintf(body + n, sizeof body - static_cast<std::size_t>(n), ";%s;%s", MODE_FLAG,
                          mode);
    Log::Host::logInfo("\nMessage for Gift Card Server [PlainText]: %s\n", body);
    return accodaFrame(body, keys, frame, kExtFrameSize);
}

int HostThread::ElabDatiRispEXTGC(const char* code, char* answer, DatiOperazione* record) {
    if (std::strcmp(code, ATTIVAZIONE_EXTGC) != 0 && std::strcmp(code, DISATTIVAZIONE_EXTGC) != 0)
        return 1;
    char outcome[kOutcomeChars + 1] = {0};
    char text[kTextChars + 1] = {0};
    std::vector<char> data(kDataChars + 1, '\0');
    copyField(5, answer, outcome, sizeof outcome);
    copyField(6, answer, text, sizeof text);
    copyField(7, answer, data.data(), data.size());
    ScopedLock lock(&DatiOper_mutex);
    std::memset(record->MsgEsito, 0, sizeof record->MsgEsito);
    std::snprintf(record->MsgEsito, sizeof record->MsgEsito, "%s$%s$%s", outcome, text,
                  data.data());
    return 1;
}
