// vantor's shared transaction state and its accessors.
#include "vantor/setup/VantorState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/BoundedCopy.h"
#include "base/ConsoleTrace.h"
#include "base/ScopedLock.h"
#include "front/GuardedState.h"

// Starts at 0, so getSTATO returns 0 until the worker first calls setSTATO.
int STATO = 0;
char cNUMERR_HOST[NUMERR_SIZE] = {0};
char Scontrino[SCONTRINO_SIZE] = {0};
// Zero-initialised, so every field of the record reads as empty text until the worker writes it.
DatiOperazione DatiOper = {};

pthread_mutex_t stato_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t numerr_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t DatiOper_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

// The accessors' stores: STATO under stato_mutex, the error code and the bill receipt both
// under numerr_mutex (see VantorState.h for who takes them).
Front::GuardedValue gState(&STATO, &stato_mutex);
// Error code and receipt share numerr_mutex, so a receipt write and an error-code read wait for
// each other; the store size bounds what each keeps.
Front::GuardedText gErrorCode(cNUMERR_HOST, sizeof cNUMERR_HOST, &numerr_mutex);
Front::GuardedText gReceipt(Scontrino, sizeof Scontrino, &numerr_mutex);

// "<label>=<value>" to the console trace (shown with -D only).
void trace(const char* label, const char* value) {
    // The label comes first, so setSTATO(3) and this helper give lines of the same form, such as
    // "Stato=3".
    std::snprintf(cLog, sizeof cLog, "%s=%s", label, value);
    logga();
}

// Copies all N bytes of the field, terminator and any bytes after it included, so out must be at
// least N wide: for MsgEsito that is 45000 bytes whatever the text's length.
template <std::size_t N>
void copyField(char* out, const char (&field)[N]) {
    std::memcpy(out, field, N);
}

}  // namespace

void setSTATO(int n) {
    gState.set(n);
    // The trace line is written after the guarded store returns, so it never holds stato_mutex.
    std::snprintf(cLog, sizeof cLog, "Stato=%d", n);
    logga();
}

int getSTATO() {
    return gState.get();
}

void setNumErr(const char* code) {
    // The trace gets the text the store passes back, which is what a later getNumErr reads.
    gErrorCode.set(code, [](const char* stored) { trace("NumErr", stored); });
}

void getNumErr(char* out) {
    gErrorCode.get(out, NUMERR_SIZE);
}

void setScontrino(const char* text) {
    gReceipt.set(text, [](const char* stored) { trace("Scontrino", stored); });
}

void ConcatScontrino(const char* text) {
    gReceipt.append(text, [](const char* stored) { trace("ConcatScontrino", stored); });
}

void getScontrino(char* out) {
    gReceipt.get(out, SCONTRINO_SIZE);
}

void setMsgEsito(const std::string& text) {
    ScopedLock lock(&DatiOper_mutex);
    // Clearing the whole field first means a shorter text leaves no tail of the previous one
    // behind it.
    std::memset(DatiOper.MsgEsito, 0, sizeof DatiOper.MsgEsito);
    // The last byte always stays a terminator: a text of 50000 characters keeps its first 44999.
    const std::size_t n = std::min(text.size(), sizeof DatiOper.MsgEsito - 1);
    std::memcpy(DatiOper.MsgEsito, text.data(), n);
}

void getMsgEsito(std::string& out) {
    ScopedLock lock(&DatiOper_mutex);
    // strnlen bounded by the field size keeps the read inside the array even if the field holds no
    // terminator.
    out.assign(DatiOper.MsgEsito, strnlen(DatiOper.MsgEsito, sizeof DatiOper.MsgEsito));
}

void getMsgErr(char* out) {
    ScopedLock lock(&DatiOper_mutex);
    copyText(out, sizeof DatiOper.MsgErr, DatiOper.MsgErr);
}

void getIdOper(const char* ticket, char* out) {
    ScopedLock lock(&DatiOper_mutex);
    const std::size_t own = strnlen(DatiOper.ticket, sizeof DatiOper.ticket);
    // The match needs the same length and the same bytes: with record ticket "1234", a query of
    // "123" or a null ticket gives "".
    if (ticket && std::strlen(ticket) == own && std::memcmp(ticket, DatiOper.ticket, own) == 0) {
        copyText(out, sizeof DatiOper.IdOper, DatiOper.IdOper);
    } else {
        out[0] = '\0';
    }
}

void getDatiOper(char* o1, char* o2, char* o3, char* o4, char* o5, char* o6, char* o7, char* o8,
                 char* o9, char* o10, char* o11, char* o12, char* o13, char* o14, char* o15,
                 char* o16, char* o17) {
    // A single lock around all 17 copies gives the listener a snapshot of one operation, never
    // fields from two.
    ScopedLock lock(&DatiOper_mutex);
    const DatiOperazione& d = DatiOper;
    copyField(o1, d.IdOper);
    copyField(o2, d.IdPIN);
    copyField(o3, d.PIN);
    copyField(o4, d.ScadenzaPIN);
    copyField(o5, d.campoRisposta10);
    copyField(o6, d.importo);
    copyField(o7, d.campoRisposta12);
    copyField(o8, d.terminale);
    copyField(o9, d.DescrizioneServizio);
    copyField(o10, d.MsgEsito);
    copyField(o11, d.riga2);
    copyField(o12, d.riga3);
    copyField(o13, d.riga4);
    copyField(o14, d.riga5);
    copyField(o15, d.riga6);
    copyField(o16, d.IdTransazione);
    copyField(o17, d.MsgErr);
}
