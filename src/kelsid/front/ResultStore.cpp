// kelsid's result store: the state, error code, receipt and additional data of the running
// terminal operation, each copy made under the mutex of its buffer.
#include "kelsid/front/ResultStore.h"

#include <cstring>

#include "base/ScopedLock.h"
#include "base/WholeLines.h"
#include "front/GuardedState.h"
#include "kelsid/setup/KelsidLogs.h"
#include "wire/FieldLimits.h"

int STATO = 0;
char cNUMERR_HOST[NUMERR_CHARS + 1] = {0};
char cSCONTRINO[SCONTRINO_SIZE] = {0};
char cDATIAGG[DATIAGG_SIZE] = {0};

pthread_mutex_t stato_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t numerr_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t cScontr_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

// The receipt is kept as long as the client library's receipt output holds it, in whole lines,
// so that a cash register always gets its receipt.
constexpr std::size_t RECEIPT_KEPT = FieldLimits::kReceiptChars;
static_assert(RECEIPT_KEPT < SCONTRINO_SIZE, "the receipt buffer holds what is kept");

// The accessors' stores: STATO under stato_mutex, the error code under numerr_mutex, the
// receipt and the additional data both under cScontr_mutex. Each keeps its last byte for the
// terminator, so the error code holds 4 characters, the receipt 7999 and the data 149.
Front::GuardedValue gState(&STATO, &stato_mutex);
Front::GuardedText gErrorCode(cNUMERR_HOST, sizeof cNUMERR_HOST, &numerr_mutex);
Front::GuardedText gReceipt(cSCONTRINO, sizeof cSCONTRINO, &cScontr_mutex);
Front::GuardedText gExtraData(cDATIAGG, sizeof cDATIAGG, &cScontr_mutex);

void store(Front::GuardedText& text, const char* value, bool append) {
    if (append) {
        text.append(value);
    } else {
        text.set(value);
    }
}

char* load(const Front::GuardedText& text, char* out, int size) {
    if (out == nullptr || size <= 0) return out;
    text.get(out, static_cast<std::size_t>(size));
    return out;
}

}  // namespace

void setSTATO(int state) {
    gState.set(state);
}

int getSTATO() {
    return gState.get();
}

void setNumErr(const char* code) {
    gErrorCode.set(code);
}

void getNumErr(char* out, std::size_t size) {
    if (out == nullptr) return;
    gErrorCode.get(out, size);
}

void setcScontr(const char* text, bool append) {
    const char* value = text != nullptr ? text : "";
    const std::size_t length = std::strlen(value);
    std::size_t used = 0;
    std::size_t kept = 0;
    {
        ScopedLock lock(&cScontr_mutex);
        used = append ? strnlen(cSCONTRINO, RECEIPT_KEPT) : 0;
        kept = WholeLines::keptWithin(value, length, RECEIPT_KEPT - used);
        std::memcpy(cSCONTRINO + used, value, kept);
        cSCONTRINO[used + kept] = '\0';
    }
    if (kept < length) {
        Log::Pinpad::logWarn(
            "Receipt of %zu characters: %zu kept in whole lines, what a cash register reads; "
            "%zu left out",
            used + length, used + kept, length - kept);
    }
}

char* getcScontr(char* out, int size) {
    return load(gReceipt, out, size);
}

void setcDatiAgg(const char* text, bool append) {
    store(gExtraData, text, append);
}

char* getcDatiAgg(char* out, int size) {
    return load(gExtraData, out, size);
}
