// vantor's shared transaction state and its accessors.
#include "vantor/VantorState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/ConsoleTrace.h"

// Guarded by stato_mutex and reached through setSTATO and getSTATO.
int STATO = 0;
char cNUMERR_HOST[NUMERR_SIZE] = {0};
// Guarded by numerr_mutex, the same mutex as cNUMERR_HOST, not one of its own.
char Scontrino[SCONTRINO_SIZE] = {0};
DatiOperazione DatiOper = {};

pthread_mutex_t stato_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t numerr_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t DatiOper_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

// Holds the mutex for the object's lifetime; copying is deleted so each lock is released exactly
// once.
class Lock {
  public:
    explicit Lock(pthread_mutex_t& m) : m_(m) { pthread_mutex_lock(&m_); }
    ~Lock() { pthread_mutex_unlock(&m_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    pthread_mutex_t& m_;
};

// Copies at most cap - 1 characters of src into dst[cap] and terminates it.
void copyBounded(char* dst, std::size_t cap, const char* src) {
    // cap must be at least 1; a null src yields an empty string. E.g. cap 4 and "ABCDE" give
    // "ABC".
    const std::size_t n = src ? strnlen(src, cap - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = '\0';
}

template <std::size_t N>
void copyField(char* out, const char (&field)[N]) {
    // Copies all N bytes of the field, the terminator and whatever follows it included, so out
    // must hold at least N bytes.
    std::memcpy(out, field, N);
}

}  // namespace

void setSTATO(int n) {
    {
        Lock lock(stato_mutex);
        STATO = n;
    }
    // The log is written after the lock is released, so only the store happens under stato_mutex.
    std::snprintf(cLog, sizeof cLog, "Stato=%d", n);
    logga();
}

int getSTATO() {
    Lock lock(stato_mutex);
    return STATO;
}

void setNumErr(const char* code) {
    Lock lock(numerr_mutex);
    // Cleared first so no bytes of a longer earlier code remain past the terminator.
    std::memset(cNUMERR_HOST, 0, sizeof cNUMERR_HOST);
    copyBounded(cNUMERR_HOST, sizeof cNUMERR_HOST, code);
    std::snprintf(cLog, sizeof cLog, "NumErr=%s", cNUMERR_HOST);
    logga();
}

void getNumErr(char* out) {
    Lock lock(numerr_mutex);
    std::memcpy(out, cNUMERR_HOST, sizeof cNUMERR_HOST);
    // out must hold NUMERR_SIZE bytes; the last one is forced to zero.
    out[NUMERR_SIZE - 1] = '\0';
}

void setScontrino(const char* text) {
    Lock lock(numerr_mutex);
    std::memset(Scontrino, 0, sizeof Scontrino);
    copyBounded(Scontrino, sizeof Scontrino, text);
    std::snprintf(cLog, sizeof cLog, "Scontrino=%s", Scontrino);
    logga();
}

void ConcatScontrino(const char* text) {
    Lock lock(numerr_mutex);
    // Appends at the current end with room of the array size minus the used length, at least 1;
    // e.g. size 10 holding "ABCDEFG" plus "HIJ" gives "ABCDEFGHI".
    const std::size_t used = strnlen(Scontrino, sizeof Scontrino - 1);
    copyBounded(Scontrino + used, sizeof Scontrino - used, text);
    std::snprintf(cLog, sizeof cLog, "ConcatScontrino=%s", Scontrino);
    logga();
}

void getScontrino(char* out) {
    Lock lock(numerr_mutex);
    // out must hold SCONTRINO_SIZE bytes.
    std::memset(out, 0, SCONTRINO_SIZE);
    copyBounded(out, SCONTRINO_SIZE, Scontrino);
}

void setMsgEsito(const std::string& text) {
    Lock lock(DatiOper_mutex);
    std::memset(DatiOper.MsgEsito, 0, sizeof DatiOper.MsgEsito);
    // A text longer than the field loses its tail; the last byte stays zero.
    const std::size_t n = std::min(text.size(), sizeof DatiOper.MsgEsito - 1);
    std::memcpy(DatiOper.MsgEsito, text.data(), n);
}

void getMsgEsito(std::string& out) {
    Lock lock(DatiOper_mutex);
    out.assign(DatiOper.MsgEsito, strnlen(DatiOper.MsgEsito, sizeof DatiOper.MsgEsito));
}

void getMsgErr(char* out) {
    Lock lock(DatiOper_mutex);
    // out must hold as many bytes as MsgErr.
    copyBounded(out, sizeof DatiOper.MsgErr, DatiOper.MsgErr);
}

void getIdOper(const char* ticket, char* out) {
    Lock lock(DatiOper_mutex);
    const std::size_t own = strnlen(DatiOper.ticket, sizeof DatiOper.ticket);
    // The id is given only for the ticket it belongs to: a null ticket, or one differing in length
    // or bytes, yields an empty string.
    if (ticket && std::strlen(ticket) == own && std::memcmp(ticket, DatiOper.ticket, own) == 0) {
        copyBounded(out, sizeof DatiOper.IdOper, DatiOper.IdOper);
    } else {
        out[0] = '\0';
    }
}

void getDatiOper(char* o1, char* o2, char* o3, char* o4, char* o5, char* o6, char* o7, char* o8,
                 char* o9, char* o10, char* o11, char* o12, char* o13, char* o14, char* o15,
                 char* o16, char* o17) {
    // All 17 fields are copied under one lock, so they come from one consistent state.
    Lock lock(DatiOper_mutex);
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
