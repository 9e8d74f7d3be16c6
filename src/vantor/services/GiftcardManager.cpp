// Second-generation gift cards: request fields, body and frame, exchange over the VAS link and
// the reading of its answer.
#include "vantor/services/GiftcardManager.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <vector>

#include "base/UtilityText.h"
#include "log/HostLogger.h"
#include "vantor/front/RequestCheck.h"
#include "vantor/front/RequestFields.h"
#include "vantor/services/VasFrame.h"
#include "vantor/setup/VantorConstants.h"

namespace Giftcard {

namespace {

constexpr char TAG_UNIT[] = "[GiftcardManager]";
constexpr char TAG_MANAGE[] = "[manageRequest]";
constexpr char TAG_BUILD[] = "[buildMessageVas]";
// Separates the fields of both the request and the host's answer; the built body also ends with
// one.
constexpr char SEP = ';';
// Appended to the host kind only in check mode 1, so a kind "ACT" would go out as "ACTCH".
constexpr char CHECK_SUFFIX[] = "CH";
constexpr char CARD_TAG_MIDDLE[] = "|GIFTCARD|";
constexpr char OUTCOME_OK[] = "OK";

constexpr char MSG_INTERNAL[] = "INTERNAL ERROR";
constexpr char MSG_TCP[] = "TCP ERROR";
constexpr char MSG_GENERIC[] = "INTERNAL GENERIC ERROR";

// Only this many leading characters of an operation code are compared with the kind table.
constexpr std::size_t kCodeLength = 2;
// The request must split into at least this many fields, so that the highest request field read,
// F_RFU2, exists.
constexpr std::size_t kRequestFields = 11;
// The answer must split into at least this many fields, since A_MESSAGE, field 5, is the highest
// one read.
constexpr std::size_t kAnswerFields = 5;
constexpr int kDecimalBase = 10;

// Request fields (from 1).
enum RequestField {
    // Numbers are one-based, as fieldAt expects: F_TAG reads fields[3].
    F_TAG = 4,
    F_AMOUNT = 5,
    F_CHECK = 6,
    F_EAN = 7,
    F_CARD = 8,
    F_TXREF = 9,
    F_RFU1 = 10,
    F_RFU2 = RequestFields::kGiftCardV2Rfu2,  // the last: the listener waits for it
};
// Keeps the size check in run in step with the highest field read; changing kGiftCardV2Rfu2
// without kRequestFields stops the build.
static_assert(kRequestFields == F_RFU2, "the request's parts reach its last field");
// Answer fields (from 1).
enum AnswerField { A_OUTCOME = 2, A_REFUSAL = 3, A_DATA = 4, A_MESSAGE = 5 };

struct KindRow {
    const char* code;
    const char* kind;
};

// Searched in order by tipoOpLibTotipoOpVas; the first row whose code equals the request code's
// first two characters gives the kind.
const KindRow kKinds[] = {
    {ACT_GCV2, "ACT"}, {LOAD_GCV2, "REF"}, {PAY_GCV2, "RED"},
    {BAL_GCV2, "BAL"}, {CANC_GCV2, "CAN"}, {BLOCK_GCV2, "BLO"},
};

// No bounds check: n must be at least 1 and at most fields.size(), which run ensures with its size
// checks before any read.
const std::string& fieldAt(const std::vector<std::string>& fields, std::size_t n) {
    return fields[n - 1];
}

// The check mode: the decimal number at the start of the field (blanks and a sign allowed),
// 0 when it begins with none; -1 for a number out of range.
long checkModeOf(const std::string& text) {
    // strtol sets errno only on failure, so a stale ERANGE from an earlier call would otherwise
    // turn a valid mode into -1.
    errno = 0;
    // Reading stops at the first non-digit: "1" and " 1x" give 1, while "" and "x" give 0, so a
    // field with no number is read as mode 0.
    const long value = std::strtol(text.c_str(), nullptr, kDecimalBase);
    // -1 never passes run's 0/1 check, so an out-of-range number is refused like any other bad
    // mode.
    return errno == ERANGE ? -1 : value;
}

}  // namespace

// The link is held by a my_unique_ptr member; the record and mutex pointers are only stored.
Manager::Manager(DatiOperazione* operationRecord, pthread_mutex_t* operationMutex,
                 Server::IServerComunicator* hostLink)
    : record(operationRecord), recordMutex(operationMutex), link(hostLink) {}

bool Manager::tipoOpLibTotipoOpVas(const std::string& code, std::string& kind) {
    // Cleared first so that a code with no row leaves the kind empty.
    kind.clear();
    for (const KindRow& row : kKinds) {
        // The first two characters of code are compared with the whole row code, so characters
        // after the second are ignored ("77xyz" matches a row code "77"), and a code shorter than
        // two characters matches no two-character row.
        if (code.compare(0, kCodeLength, row.code) == 0) {
            kind = row.kind;
            return true;
        }
    }
    return false;
}

bool Manager::buildMessageVas(const std::string& kind, const std::string& field4,
                              const std::string& amount, int checkMode, const std::string& ean,
                              const std::string& card, const std::string& txRef,
                              const std::string& rfu1, const std::string& rfu2,
                              std::string& frame) {
    // Field 4 of the request follows the library version and "|GIFTCARD|": version V and field 4
    // "T" give "V|GIFTCARD|T".
    const std::string cardTag = Utility::getLibVersionVasFormat() + CARD_TAG_MIDDLE + field4;
    // The body order differs from the parameter order: the card comes before the tag and amount,
    // and the time stamp sits between the reference and the EAN code.
    const std::vector<std::string> fields = {link->getRupp(),
                                             checkMode == 1 ? kind + CHECK_SUFFIX : kind,
                                             card,
                                             cardTag,
                                             amount,
                                             txRef,
                                             Utility::getDateTime(),
                                             ean,
                                             rfu1,
                                             rfu2};
    // One more separator is added after what buildCsv joins, so the last field is also closed by
    // ';'.
    const std::string body = Utility::buildCsv(SEP, fields) + SEP;
    // A body the link does not encipher is never sent.
    return VasFrame::build(*link, body, {TAG_UNIT, TAG_BUILD}, frame);
}

bool Manager::manageRequest(const std::string& code, const std::string& request,
                            std::string& message, std::string& data, std::string& errorCode,
                            int* state) {
    // A caller may pass a null state; the local then takes the writes, so run can always write
    // through the pointer.
    int ownState = TRN_KO;
    int* result = state != nullptr ? state : &ownState;
    *result = TRN_KO;
    // Preset because several failures in run set only the message and leave the error code as it
    // stands.
    errorCode = TRN_KO_KO_INTERNO;
    try {
        return run(code, request, message, data, errorCode, result);
    } catch (const std::exception& e) {
        Log::Host::logError("%s %s Exception generica nel flusso giftcard: %s", TAG_UNIT,
                            TAG_MANAGE, e.what());
    } catch (...) {
        Log::Host::logError("%s %s Exception generica nel flusso giftcard", TAG_UNIT, TAG_MANAGE);
    }
    *result = TRN_KO;
    errorCode = TRN_KO_KO_INTERNO;
    message = MSG_GENERIC;
    data.clear();
    return false;
}

bool Manager::run(const std::string& code, const std::string& request, std::string& message,
                  std::string& data, std::string& errorCode, int* state) {
    Log::Host::logInfo("%s %s Tipo operazione lib: %s", TAG_UNIT, TAG_MANAGE, code.c_str());
    Log::Host::logDebug("%s %s (1) Parsing del messaggio ", TAG_UNIT, TAG_MANAGE);
    std::string kind;
    // An unknown code is refused before the request is split.
    if (!tipoOpLibTotipoOpVas(code, kind)) {
        Log::Host::logError("%s %s TipoOperazione non gestito (INTERNAL ERROR)", TAG_UNIT,
                            TAG_MANAGE);
        message = MSG_INTERNAL;
        return false;
    }
    const std::vector<std::string> fields = Utility::splitCSV(request, SEP);
    // A shorter request would make fieldAt index past the vector's end.
    if (fields.size() < kRequestFields) {
        Log::Host::logError("%s %s Errore formato messaggio (INTERNAL ERROR). CSV tropo corto",
                            TAG_UNIT, TAG_MANAGE);
        message = MSG_INTERNAL;
        return false;
    }
    const long checkMode = checkModeOf(fieldAt(fields, F_CHECK));
    // Only 0 and 1 pass: "2" gives 2 and "-5" gives -5, both refused, and the -1 of an overflow is
    // refused too.
    if (checkMode != 0 && checkMode != 1) {
        Log::Host::logError("%s %s Errore lettura parametri: modeCheck (%s) NON 0/1", TAG_UNIT,
                            TAG_MANAGE, fieldAt(fields, F_CHECK).c_str());
        message = MSG_INTERNAL;
        errorCode = TRN_KO_KO_INTERNO;
        return false;
    }
    // A tag or amount the host would misread is refused like a malformed request.
    const RequestCheck::Verdict verdict = RequestCheck::check(code.c_str(), request.c_str());
    // Runs after the split and check-mode tests, so any request it sees has already passed both.
    if (verdict.refused()) {
        Log::Host::logError("%s %s Errore formato messaggio (INTERNAL ERROR): campo %d, %s",
                            TAG_UNIT, TAG_MANAGE, verdict.field, verdict.reason);
        message = MSG_INTERNAL;
        return false;
    }

    Log::Host::logDebug("%s %s (2) Costruzione del messaggio", TAG_UNIT, TAG_MANAGE);
    std::string frame;
    // The request fields go in their request order, 4 to 11; buildMessageVas rearranges them into
    // the body.
    const bool built = buildMessageVas(kind, fieldAt(fields, F_TAG), fieldAt(fields, F_AMOUNT),
                                       static_cast<int>(checkMode), fieldAt(fields, F_EAN),
                                       fieldAt(fields, F_CARD), fieldAt(fields, F_TXREF),
                                       fieldAt(fields, F_RFU1), fieldAt(fields, F_RFU2), frame);
    Log::Host::logDebug("%s %s (3) Invio del messaggio", TAG_UNIT, TAG_MANAGE);
    std::string answer;
    // A build failure skips the send and is reported as the same TCP error as a failed exchange.
    if (!built || !link->fullSendReceive(frame, answer)) {
        Log::Host::logError("%s %s Errore invio messaggio (INIT) al server", TAG_UNIT, TAG_MANAGE);
        message = MSG_TCP;
        errorCode = TRN_KO_ERR_COM_TCP;
        return false;
    }
    Log::Host::logInfo("%s %s Ricevuto dal VAS:\n%s", TAG_UNIT, TAG_MANAGE, answer.c_str());

    Log::Host::logDebug("%s %s (4) Parsing della risposta", TAG_UNIT, TAG_MANAGE);
    const std::vector<std::string> answerFields = Utility::splitCSV(answer, SEP);
    // An answer short of five fields is refused before fieldAt reads field 5.
    if (answerFields.size() < kAnswerFields) {
        Log::Host::logError("%s %s Errore formato messaggio (INTERNAL ERROR)", TAG_UNIT,
                            TAG_MANAGE);
        message = MSG_INTERNAL;
        return false;
    }
    // Exact match against "OK": any other outcome makes field 3 the message, and the state stays
    // the TRN_KO set by manageRequest.
    if (fieldAt(answerFields, A_OUTCOME) != OUTCOME_OK) {
        message = fieldAt(answerFields, A_REFUSAL);
        errorCode = TRN_KO_KO_SERVER;
        return false;
    }
    *state = checkMode == 1 ? ATT_CONF : CONFERMATO;
    errorCode = TRN_KO_TRAN_NOERR;
    // Data and message are written only on success; a refused answer leaves data as the caller
    // passed it.
    data = fieldAt(answerFields, A_DATA);
    message = fieldAt(answerFields, A_MESSAGE);
    return true;
}

}  // namespace Giftcard
