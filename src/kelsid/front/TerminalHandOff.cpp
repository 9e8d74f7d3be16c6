// kelsid's hand-off data of a terminal operation and the accessors of its guarded parts.
#include "kelsid/front/TerminalHandOff.h"

#include <cstdlib>
#include <cstring>

#include "base/BoundedCopy.h"
#include "base/ScopedLock.h"
#include "front/GuardedState.h"

int tipoOper = 0;

unsigned char RS232_OutBuff[RS232_OUT_SIZE] = {0};
int len_RS232_OutBuff = 0;
pthread_mutex_t RS232msg_out_mutex = PTHREAD_MUTEX_INITIALIZER;

int numBytesAttesi = 0;
int timeoutBytesAttesi = 0;
int len_RS232_InBuff = 0;
int timeout_RS232 = 0;
int tentativo = 0;

bool CloseComm = false;
pthread_mutex_t CloseComm_mutex = PTHREAD_MUTEX_INITIALIZER;

char importo[IMPORTO_SIZE] = {0};
char terminalID[TERMID_SIZE] = {0};
char TRANSACTION_DATI_AGG[TRANSACTION_DATA_SIZE] = {0};
char TRANS_INDENT_SSA[TRANSACTION_DATA_SIZE] = {0};
char AddDati[ADD_DATI_SIZE] = {0};
char ListEan[LIST_EAN_SIZE] = {0};
char RFU[RFU_SIZE] = {0};
char ReceiptNumber[RECEIPT_NUMBER_SIZE] = {0};
long gAmountCastles = 0;
int sommaQuadrature = 0;
long TransID_SSA = 0;

namespace {
// Shares RS232msg_out_mutex with the out frame, so takeTransIndentSsa can lock that mutex itself
// and still exclude setTransIndentSsa and getTransIndentSsa.
Front::GuardedText gTransIndentSsa(TRANS_INDENT_SSA, sizeof TRANS_INDENT_SSA, &RS232msg_out_mutex);
constexpr int DECIMAL = 10;

// The bytes of the previous frame that are still in the buffer; under RS232msg_out_mutex.
std::size_t storedLength() {
    // Clamps the stored length: zero or negative counts as empty, and a length above
    // RS232_OUT_SIZE counts as 25000, so no memset or memcpy below runs past the buffer.
    if (len_RS232_OutBuff <= 0) return 0;
    const auto len = static_cast<std::size_t>(len_RS232_OutBuff);
    return len < RS232_OUT_SIZE ? len : RS232_OUT_SIZE;
}
}  // namespace

bool setOutFrame(const unsigned char* frame, std::size_t len) {
    if (len > RS232_OUT_SIZE || (frame == nullptr && len > 0)) return false;
    ScopedLock lock(&RS232msg_out_mutex);
    // Only the bytes the previous frame used are zeroed, so a shorter new frame leaves none of a
    // longer old one behind it.
    std::memset(RS232_OutBuff, 0, storedLength());
    if (len > 0) std::memcpy(RS232_OutBuff, frame, len);
    len_RS232_OutBuff = static_cast<int>(len);
    return true;
}

void clearOutFrame() {
    setOutFrame(nullptr, 0);
}

std::size_t getOutFrame(unsigned char* out, std::size_t capacity) {
    ScopedLock lock(&RS232msg_out_mutex);
    const std::size_t len = storedLength();
    // A frame that does not fit out stays in the buffer; only takeOutFrame drops it.
    if (out == nullptr || len > capacity) return 0;
    if (len > 0) std::memcpy(out, RS232_OutBuff, len);
    return len;
}

std::size_t takeOutFrame(unsigned char* out, std::size_t capacity) {
    ScopedLock lock(&RS232msg_out_mutex);
    const std::size_t len = storedLength();
    const bool fits = out != nullptr && len <= capacity;
    if (fits && len > 0) std::memcpy(out, RS232_OutBuff, len);
    // Cleared whether or not it fitted, so a frame too long for the worker's buffer is not offered
    // again.
    std::memset(RS232_OutBuff, 0, len);
    len_RS232_OutBuff = 0;
    return fits ? len : 0;
}

bool appendOutFrame(const unsigned char* bytes, std::size_t len) {
    if (bytes == nullptr && len > 0) return false;
    ScopedLock lock(&RS232msg_out_mutex);
    const std::size_t used = storedLength();
    // Compared as a difference: used is at most RS232_OUT_SIZE, so the subtraction cannot wrap,
    // where used + len could overflow. Example: with 24990 bytes used, at most 10 more are
    // accepted.
    if (len > RS232_OUT_SIZE - used) return false;
    if (len > 0) std::memcpy(RS232_OutBuff + used, bytes, len);
    len_RS232_OutBuff = static_cast<int>(used + len);
    return true;
}

std::size_t outFrameLength() {
    ScopedLock lock(&RS232msg_out_mutex);
    return storedLength();
}

std::size_t takeTransIndentSsa(char* out, std::size_t size) {
    ScopedLock lock(&RS232msg_out_mutex);
    // Copy and clear under one hold of the mutex, so a set between them is neither lost nor read
    // twice.
    const std::size_t moved = copyText(out, size, TRANS_INDENT_SSA);
    std::memset(TRANS_INDENT_SSA, 0, sizeof TRANS_INDENT_SSA);
    return moved;
}

void setTransIndentSsa(const char* text) {
    gTransIndentSsa.set(text);
}

void getTransIndentSsa(char* out, std::size_t size) {
    gTransIndentSsa.get(out, size);
}

void setCloseComm(bool ended) {
    ScopedLock lock(&CloseComm_mutex);
    CloseComm = ended;
}

bool getCloseComm() {
    ScopedLock lock(&CloseComm_mutex);
    return CloseComm;
}

long amountValue(const char* text) {
    if (text == nullptr) return 0;
    // strtol skips leading spaces, takes a sign and stops at the first non-digit: "12a" gives 12,
    // "abc" gives 0, and a value beyond long gives LONG_MAX.
    return std::strtol(text, nullptr, DECIMAL);
}
