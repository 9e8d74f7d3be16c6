// The terminal driver's lifetime, its text buffer and hex dump, operation names and the small
// text helpers over the core's functions.
#include "kelsid/driver/Port232.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <thread>

#include "base/BoundedCopy.h"
#include "base/ConsoleTrace.h"
#include "base/Hex.h"
#include "base/funzioni.h"
#include "hostlink/SsaFactory.h"
#include "hostlink/SsaServer.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/KelsidText.h"
#include "kelsid/setup/TerminalOperations.h"
#include "pacc/SocketAddress.h"
#include "pacc/SocketTCP.h"
#include "serial/SerialName.h"
#include "serial/adrport.h"
#include "terminal/TerminalFrame.h"

// Stays 0, the value of the first port, until the PIN pad worker sets it.
int SerialPortValue = 0;

namespace {

// The hex dump covers at most this many bytes; each adds DUMP_PREFIX_LENGTH + HEX_DIGITS = 5
// characters, so one dump appends at most 500.
constexpr std::size_t DUMP_MAX_BYTES = 100;
constexpr char DUMP_PREFIX[] = " 0x";
// sizeof counts the terminating NUL, so the prefix length is 3, not 4.
constexpr std::size_t DUMP_PREFIX_LENGTH = sizeof DUMP_PREFIX - 1;
constexpr std::size_t HEX_DIGITS = 2;

struct CallName {
    int op;
    const char* name;
};
// GetCallName searches this table front to back and takes the first matching op; an op not listed
// gets UNKNOWN_CALL.
constexpr CallName CALL_NAMES[] = {
    {TerminalOp::APERTURA, "APERTURA"},
    {TerminalOp::CHIUSURA, "CHIUSURA"},
    {TerminalOp::PAGAMENTO, "PAGAMENTO"},
    {TerminalOp::STORNO, "STORNO"},
    {TerminalOp::TOTALI, "TOTALI"},
    {TerminalOp::CONFERMA, "CONFERMA"},
    {TerminalOp::PAGAMENTO_DTP, "PAGAMENTO_DTP"},
    {TerminalOp::REPRINT_RECEIPT, "REPRINT_RECEIPT"},
    {TerminalOp::GET_LAST_ESITO, "GET_LAST_ESITO"},
    {TerminalOp::PAGAMENTO_BPE, "PAGAMENTO_BPE"},
    {TerminalOp::RISTAMPA_SCONTRINO_BPE, "RISTAMPA_SCONTRINO_BPE"},
    {TerminalOp::BALANCE_BPE, "BALANCE_BPE"},
    {TerminalOp::PAGAMENTO_ADV, "PAGAMENTO_ADV"},
    {TerminalOp::STORNO_ADV, "STORNO_ADV"},
    {TerminalOp::STORNO_BPE, "STORNO_BPE"},
    {TerminalOp::PAGAMENTO_ADV_GET_RESULT, "PAGAMENTO_ADV_GET_RESULT"},
    {TerminalOp::PAGAMENTO_CELIACHIA, "PAGAMENTO_CELIACHIA"},
};
constexpr char UNKNOWN_CALL[] = "NA";

}  // namespace

// serialHandle -1 marks that no serial opening has happened yet; the buffer is zeroed so it starts
// as empty text.
Port232::Port232() : openFailed(0), serialHandle(-1), serial(new Serial()) {
    std::memset(textBuffer, 0, sizeof textBuffer);
    try {
        // When getSsa throws, ssa stays empty and getSsaLink returns null; the driver is still
        // usable for the terminal.
        ssa.reset(Utility::getSsa());
    } catch (const std::exception& e) {
        // Without a read payment INI there is no SSA link; the terminal link works all the same.
        Log::Pinpad::logError("Port232: collegamento SSA non disponibile: %s", e.what());
    }
}

Port232::~Port232() {
    serial->CloseAdrPort();
    ssa.reset();
}

int Port232::serialPortValueOf(const char* seriale) {
    return SerialName::portValueOf(seriale);
}

void Port232::Sleep(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

const char* Port232::GetCallName(int op) {
    for (const CallName& entry : CALL_NAMES)
        if (entry.op == op) return entry.name;
    return UNKNOWN_CALL;
}

// A default Outcome replaces the one from the previous merchant-server run.
void Port232::beginOperation() {
    textBuffer[0] = '\0';
    merchantOutcome_ = EndRule::Outcome();
}

std::size_t Port232::appendText(const char* text, std::size_t len) {
    if (text == nullptr) return 0;
    // Bounding the length to TEXT_BUFFER_SIZE - 1 keeps used at 7999 or less, so at least one byte
    // is always left for the terminator. For example, a full buffer gives used 7999, room 1, and
    // nothing more is appended.
    const std::size_t used = strnlen(textBuffer, TEXT_BUFFER_SIZE - 1);
    return copyBounded(textBuffer + used, TEXT_BUFFER_SIZE - used, text, len);
}

void Port232::pinpad_loggahex(const char* /*label*/, const unsigned char* data, int length) {
    // Nothing is dumped unless console or file debugging is on.
    if ((!_debug && !_debug_file) || data == nullptr || length <= 0) return;
    std::size_t n = static_cast<std::size_t>(length);
    if (n > DUMP_MAX_BYTES) n = DUMP_MAX_BYTES;
    // item holds no terminator; appendText gets its exact 5-byte length, and only the two digit
    // positions change from one byte to the next.
    char item[DUMP_PREFIX_LENGTH + HEX_DIGITS];
    std::memcpy(item, DUMP_PREFIX, DUMP_PREFIX_LENGTH);
    for (std::size_t i = 0; i < n; ++i) {
        Hex::encode(data + i, 1, item + DUMP_PREFIX_LENGTH);
        appendText(item, sizeof item);
    }
}

int Port232::PelReplace(char* text, std::size_t capacity, const char* pattern,
                        const char* replacement) {
    return ::PelReplace(text, capacity, pattern, replacement);
}

std::size_t Port232::Mid(char* dest, std::size_t destSize, const char* source, int start,
                         int count) {
    if (dest == nullptr || destSize == 0) return 0;
    const std::size_t room = destSize - 1;
    // A count larger than the room is cut; for example destSize 5 gives room 4, so count 10
    // becomes 4. A count of zero or less is passed on unchanged.
    if (count > 0 && static_cast<std::size_t>(count) > room) count = static_cast<int>(room);
    ::Mid(dest, source, start, count);
    // Reports the cut count, or 0 for a null source, a negative start or a count that is not
    // positive.
    return source != nullptr && start >= 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}

std::size_t Port232::trimwhitespace(char* dest, std::size_t destSize, const char* source) {
    // The core takes an int size, so a larger destSize is capped at INT_MAX.
    const int size =
        destSize > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(destSize);
    const int copied = ::trimwhitespace(dest, size, source);
    // A negative result from the core is reported as 0 copied.
    return copied > 0 ? static_cast<std::size_t>(copied) : 0;
}

unsigned char Port232::CalcolaLRC(const unsigned char* data, int length) {
    // Null data or a length that is not positive gives the seed, which is the LRC of no bytes.
    if (data == nullptr || length <= 0) return TerminalFrame::LRC_SEED;
    return TerminalFrame::lrc(data, static_cast<std::size_t>(length));
}
