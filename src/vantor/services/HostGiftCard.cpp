// First-generation gift cards on the VAS host with the gift key set: branches 30 (activation),
// 31 (load), 32 (payment), 33 (balance) and 34 (cancellation), their body builders by gift
// provider and their answer parser.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/BoundedCopy.h"
#include "base/FieldCsv.h"
#include "base/ScopedLock.h"
#include "base/UtilityText.h"
#include "base/funzioni.h"
#include "config/IniFlat.h"
#include "config/IniRicariche.h"
#include "log/HostLogger.h"
#include "vantor/setup/VantorConstants.h"
#include "vantor/setup/VantorState.h"
#include "vantor/worker/HostOutcome.h"
#include "vantor/worker/host_thread.h"

namespace {

// Runs the first-generation gift-card operations. ramoGiftCard reads the code from request field 3
// and passes operazioneHost four phases: copying request fields into DatiOper, connecting with
// backup, the common request, and esitoGiftCard. The request body comes from
// compilaMsgPerProvider, which picks the builder by the configured gift provider; both builders go
// through compilaMsgGift and componiFrame. esitoGiftCard classifies the answer, stores error text
// or parsed fields through ElabDatiRispGiftCard under DatiOper_mutex, and sets the error code
// before the final state.
constexpr char TAG_UNIT[] = "[fz_hostthread]";
constexpr char TAG_GIFT_CARD[] = "[compilaMsgGiftCard]";
constexpr char TAG_STORES2GIFT[] = "[compilaMsgStores2Gift]";
constexpr char TAG_RICHIESTA[] = "[opRichiesta]";
constexpr char TAG_RAMO[] = "[GiftCard]";
constexpr char CLOSE_LINE[] =
    "[fz_hostthread] [GiftCard] GiftCard Close Socket ErrCode:%d ErrDesc:%s";

constexpr char PROVIDER_EURONET[] = "EURONET";
constexpr char PROVIDER_STORE2GIFT[] = "STORE2GIFT";
constexpr char PROVIDER_PELVORIA_GIFT[] = "PELVORIA_GIFT";
constexpr char CURRENCY_EUR[] = "978";
constexpr char CHECK_SUFFIX[] = "CH";
constexpr char FLAG_CHECK[] = "1";

constexpr std::size_t kCodeLength = 2;
constexpr std::size_t kMsgErrSize = 100;  // at most 99 characters of the host's text
constexpr std::size_t kBodySize = 2000;
constexpr std::size_t kField4Size = 80;

// One row per first-generation code: the host's message kind and the name in the log lines.
struct GiftKind {
    const char* code;
    const char* kind;
    const char* name;
};

// Looked up by the code's first two characters; a code that is not listed has no kind, so the
// builder sends an empty kind and the log an empty name.
const GiftKind kKinds[] = {
    {ACT_GC, "ACT", "Activation_GiftCard"},    {LOAD_GC, "REF", "Loading_GiftCard"},
    {PAY_GC, "RED", "Payment_GiftCard"},       {BAL_GC, "BAL", "Balance_GiftCard"},
    {CANC_GC, "CAN", "Cancellation_GiftCard"},
};

// Only the first kCodeLength characters are compared, so a longer code still matches the row whose
// two characters it starts with.
bool isCode(const char* code, const char* which) {
    return std::strncmp(code, which, kCodeLength) == 0;
}

const GiftKind* kindOf(const char* code) {
    for (const GiftKind& k : kKinds) {
        if (isCode(code, k.code)) return &k;
    }
    return nullptr;
}

// Adapts the buffer size to the int that getFieldCSV takes.
void copyField(int n, const char* text, char* dst, std::size_t size) {
    getFieldCSV(n, text, dst, static_cast<int>(size));
}

}  // namespace

bool HostThread::isGiftCardCode(const char* code) {
    return kindOf(code) != nullptr;
}

void HostThread::ramoGiftCard(const char* request) {
    char code[kCodeLength + 1] = {0};
    copyField(3, request, code, sizeof code);
    const FasiOperazione fasi = {&HostThread::copiaCampiGiftCard, &HostThread::connettiConBackup,
                                 &HostThread::richiestaComune, &HostThread::esitoGiftCard,
                                 CLOSE_LINE};
    operazioneHost(request, code, fasi);
}

void HostThread::copiaCampiGiftCard(const char* request, const char* code) {
    DatiOperazione& r = DatiOper;
    copyField(2, request, r.flagModeCheck, sizeof r.flagModeCheck);
    copyField(4, request, r.ticket, sizeof r.ticket);
    copyField(5, request, r.codiceProdotto, sizeof r.codiceProdotto);
    copyField(7, request, r.importo, sizeof r.importo);
    copyField(8, request, r.cardInfo, sizeof r.cardInfo);
    // Only a cancellation carries the reference in field 9; for other codes TXREF is left as it
    // was and the builder ignores it.
    if (isCode(code, CANC_GC)) copyField(9, request, r.TXREF, sizeof r.TXREF);
}

// Outcome of a gift exchange (field 4; a failure answer has none there, so its "ECKO" of field
// 5 becomes the error text): error code and record fields first, the final state last.
void HostThread::esitoGiftCard(const char* code) {
    const HostOutcome::Kind outcome = HostOutcome::read(hostAnswer, 4);
    const GiftKind* kind = kindOf(code);
    const char* name = kind != nullptr ? kind->name : "";
    Log::Host::logInfo("%s %s %s_%s", TAG_UNIT, TAG_RAMO, HostOutcome::logName(outcome), name);
    // Any outcome other than Ok stores field 5 as the error text, including Ko, whose answer is
    // parsed as well below.
    if (outcome != HostOutcome::Kind::Ok) {
        ScopedLock lock(&DatiOper_mutex);
        copyField(5, hostAnswer, DatiOper.MsgErr, kMsgErrSize);
    }
    // A two-character terminated copy, because ElabDatiRispGiftCard compares the code with strcmp
    // and a longer code would never match the payment code.
    char codeText[kCodeLength + 1];
    copyBounded(codeText, sizeof codeText, code, kCodeLength);
    switch (outcome) {
        case HostOutcome::Kind::Ok: {
            ElabDatiRispGiftCard(codeText, hostAnswer, &DatiOper);
            bool check;
            {
                ScopedLock lock(&DatiOper_mutex);
                check = std::strcmp(DatiOper.flagModeCheck, FLAG_CHECK) == 0;
            }
            // For example, flag "1" with activation, load or payment gives ATT_CONF; a balance or
            // cancellation with the same flag is CONFERMATO at once.
            const bool awaitsConfirmation =
                check && (isCode(code, ACT_GC) || isCode(code, LOAD_GC) || isCode(code, PAY_GC));
            setNumErr(TRN_KO_TRAN_NOERR);
            setSTATO(awaitsConfirmation ? ATT_CONF : CONFERMATO);
            // The early return keeps a success from falling through to TRN_KO.
            return;
        }
        // A host refusal still carries terminal and outcome text, so it is parsed; Rsko only sets
        // its error code, and other outcomes keep whatever error code was set before.
        case HostOutcome::Kind::Ko:
            ElabDatiRispGiftCard(codeText, hostAnswer, &DatiOper);
            setNumErr(TRN_KO_KO_HOST);
            break;
        case HostOutcome::Kind::Rsko:
            setNumErr(TRN_KO_KO_RS);
            break;
        default:
            break;
    }
    setSTATO(TRN_KO);
}

// The body builder of the configured gift provider; none for another provider.
int HostThread::compilaMsgPerProvider(char* code, DatiOperazione* record, char* frame) {
    Log::Host::logVerbose("%s %s Provider gift: %s", TAG_UNIT, TAG_RICHIESTA,
                          SERVICE_PROVIDER_GIFT);
    // The provider name must match exactly; any other value returns 0 and builds no frame.
    if (std::strcmp(SERVICE_PROVIDER_GIFT, PROVIDER_EURONET) == 0)
        return compilaMsgGiftCard(code, record, frame);
    if (std::strcmp(SERVICE_PROVIDER_GIFT, PROVIDER_STORE2GIFT) == 0 ||
        std::strcmp(SERVICE_PROVIDER_GIFT, PROVIDER_PELVORIA_GIFT) == 0)
        return compilaMsgStores2Gift(code, record, frame, SERVICE_PROVIDER_GIFT);
    return 0;
}

int HostThread::compilaMsgGiftCard(char* code, DatiOperazione* record, char* frame) {
    return compilaMsgGift(code, record, frame, CURRENCY_EUR, TAG_GIFT_CARD);
}

int HostThread::compilaMsgStores2Gift(char* code, DatiOperazione* record, char* frame,
                                      const char* provider) {
    char field4[kField4Size] = {0};
    // Field 4 becomes "<library version>|<provider>", where Euronet sends the currency code
    // instead.
    std::snprintf(field4, sizeof field4, "%s|%s", Utility::getLibVersionVasFormat().c_str(),
                  provider);
    return compilaMsgGift(code, record, frame, field4, TAG_STORES2GIFT);
}

int HostThread::compilaMsgGift(const char* code, DatiOperazione* record, char* frame,
                               const char* field4, const char* tag) {
    char date[9] = {0};
    char timeOfDay[7] = {0};
    char millis[4] = {0};
    getDataOra(date, timeOfDay, millis);
    const KeySet keys = keySetGift();
    const GiftKind* kind = kindOf(code);
    const bool check = std::atoi(record->flagModeCheck) == 1;
    char body[kBodySize] = {0};
    // For a checked payment the body reads
    // "<rupp>;REDCH;<card>;<field4>;<amount>;;<date><time><millis>;<product>;"; the field after
    // the amount is filled only for a cancellation.
    std::snprintf(body, sizeof body, "%s;%s%s;%s;%s;%s;%s;%s%s%s;%s;", keys.rupp.c_str(),
                  kind != nullptr ? kind->kind : "", check ? CHECK_SUFFIX : "", record->cardInfo,
                  field4, record->importo, isCode(code, CANC_GC) ? record->TXREF : "", date,
                  timeOfDay, millis, record->codiceProdotto);
    Log::Host::logDebug("%s %s Cifro: %s", TAG_UNIT, tag, body);

    char built[kFrameSize] = {0};
    // On a failed build the caller's frame is left untouched and 0 is returned.
    if (!componiFrame(body, keys, built, sizeof built)) {
        Log::Host::logInfo("\nErrore Cifratura Messaggio:compilaMsg\n");
        return 0;
    }
    // Copies the whole kFrameSize buffer, so frame must have room for kFrameSize bytes.
    std::memcpy(frame, built, sizeof built);
    Log::Host::logInfo("\nCompilaMsgOut=%s\n", frame);
    return 1;
}

// Holds DatiOper_mutex while it reads answer field 3 into the terminal, field 6 into riga2
// (payment only) and field 7 into MsgEsito; it returns 1 whatever the answer holds.
int HostThread::ElabDatiRispGiftCard(char* code, char* answer, DatiOperazione* record) {
    ScopedLock lock(&DatiOper_mutex);
    copyField(3, answer, record->terminale, sizeof record->terminale);
    if (std::strcmp(code, PAY_GC) == 0) copyField(6, answer, record->riga2, sizeof record->riga2);
    copyField(7, answer, record->MsgEsito, sizeof record->MsgEsito);
    return 1;
}
