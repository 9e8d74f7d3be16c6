// The terminal driver's receives: one answer read byte by byte from the serial line or the
// socket, its length learnt on the way by the receive rules and bounded by the caller's buffer;
// the signature-record hand-off; and the last-outcome retry after a payment answer that did not
// come.
#include <sys/ioctl.h>

#include <chrono>
#include <cstring>
#include <string>

#include "kelsid/driver/Port232.h"
#include "kelsid/setup/KelsidIni.h"
#include "kelsid/setup/KelsidLogs.h"
#include "kelsid/setup/TerminalOperations.h"

namespace {

constexpr const char* TAG_UNIT = Port232::LOG_UNIT;
constexpr char TAG_ATTENDI[] = "[AttendiDati]";
constexpr char TAG_ATTENDI_V2[] = "[AttendiDati_v2]";
constexpr char TAG_SERIAL[] = "[AttendiDatiInternal]";
constexpr char TAG_SERIAL_V2[] = "[AttendiDatiInternal_v2]";
constexpr char TAG_SOCKET[] = "[AttendiDatiEthernet]";

// Pause before each check of how many bytes wait on the serial descriptor.
constexpr int SERIAL_POLL_MS = 5;
constexpr int SOCKET_IDLE_MS = 25;             // between receives while nothing came yet
constexpr std::size_t PLAIN_CLEARED_HEAD = 8;  // the Castles receive clears this much
constexpr int ACK_LENGTH = 3;                  // a wait for more than the ACK can be retried
constexpr int RETRY_ANSWER_SECONDS = 5;
constexpr std::size_t LAST_OUTCOME_SIZE = 32;  // room for the 25-byte request
// Room for the terminal's short reply to the last-outcome request.
constexpr std::size_t ACK_ANSWER_SIZE = 16;

// Time-outs are compared in whole seconds of the steady clock, so the real wait can be almost a
// second shorter. Starting at 10.9 s (read as 10) with a time-out of 5, the loop ends at 15.0 s,
// after 4.1 s.
long long wholeSeconds() {
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    using std::chrono::steady_clock;
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

// Bytes waiting on a serial descriptor (0 when it cannot tell).
int bytesWaiting(int descriptor) {
    // With no descriptor nothing ever seems to wait, so serialLoop only sleeps until its time-out.
    if (descriptor < 0) return 0;
    int waiting = 0;
    if (ioctl(descriptor, FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

// Clears the buffer as far as its text reaches (never past capacity).
void clearText(char* buffer, std::size_t capacity) {
    if (buffer == nullptr || capacity == 0) return;
    // Only bytes up to the first NUL are cleared. That is enough because takeByte puts a NUL after
    // every stored byte.
    std::memset(buffer, 0, strnlen(buffer, capacity));
}

// Most bytes a receive stores: one byte of the buffer stays for the NUL after them.
std::size_t storeLimit(const char* buffer, std::size_t capacity) {
    // A null buffer or a capacity of 0 gives a limit of 0, and both receive paths then return 1
    // without reading.
    return buffer == nullptr || capacity == 0 ? 0 : capacity - 1;
}

// A zero or negative expected count becomes 0 for the receive rules.
std::size_t expectedOf(int expected) {
    return expected > 0 ? static_cast<std::size_t>(expected) : 0;
}

}  // namespace

// One receive of a terminal answer in progress.
struct Port232::Reception final : Port232::ByteTarget {
    Port232* driver = nullptr;
    int op = 0;
    int terminalType = TerminalType::NONE;
    ReceiveRules::Channel channel = ReceiveRules::Channel::Serial;
    char* buffer = nullptr;
    std::size_t count = 0;  // bytes stored in buffer
    ReceiveRules::State rules;
    const char* tag = "";  // the receive's name in log lines

    // The next byte is read straight into buffer + count. take() then counts it and lets the
    // driver judge it.
    char* slot() override { return buffer + count; }
    ByteResult take() override { return driver->takeByte(*this); }
    // socketLoop sleeps between receives only while this is true, so once the first byte is in,
    // reads follow each other without pauses.
    bool empty() const override { return count == 0; }
};

// The terminal type is read from the ini once, at the start. The rules get expected (0 when not
// positive) and a limit of capacity - 1.
Port232::Reception Port232::startReception(int op, ReceiveRules::Channel channel, int expected,
                                           char* buffer, std::size_t capacity, const char* tag) {
    Reception reception;
    reception.driver = this;
    reception.op = op;
    reception.terminalType = KelsidIni::terminalType();
    reception.channel = channel;
    reception.buffer = buffer;
    reception.rules = ReceiveRules::begin(expectedOf(expected), storeLimit(buffer, capacity));
    reception.tag = tag;
    return reception;
}

// status starts at 1 and is replaced by a time-out or lost-connection code from the receive.
// afterReceive uses it to decide whether to ask the terminal for the last outcome.
int Port232::AttendiDati(int op, int expected, int timeoutSeconds, char* buffer,
                         std::size_t capacity, int* received) {
    int status = 1;
    const int result =
        receiveOnLink(op, expected, timeoutSeconds, buffer, capacity, received, &status);
    return afterReceive(result, op, expected, status, TAG_ATTENDI,
                        "AttendiDati: Retrying to get Esito of last transaction", buffer, capacity,
                        received);
}

int Port232::AttendiDati_v2(int op, int expected, int timeoutSeconds, char* buffer,
                            std::size_t capacity, int* received, int descriptor) {
    int status = 1;
    int result = 0;
    // Over RS232 the bytes are counted on the caller's descriptor under the Plain channel rules.
    // Over any other link the receive is the same as in AttendiDati.
    if (TIPO_SCAMBIO_IMPORTO == KelsidIni::SCAMBIO_RS232) {
        result = AttendiDatiInternal_v2(op, expected, timeoutSeconds, buffer, capacity, received,
                                        &status, descriptor);
    } else {
        result = receiveOnLink(op, expected, timeoutSeconds, buffer, capacity, received, &status);
    }
    return afterReceive(result, op, expected, status, TAG_ATTENDI_V2,
                        "Retrying to get Esito of last transaction", buffer, capacity, received);
}

// A handed-on signature record is returned as it is. Without a retry the result is 1 whatever the
// receive returned.
int Port232::afterReceive(int result, int op, int expected, int status, const char* tag,
                          const char* line, char* buffer, std::size_t capacity, int* received) {
    if (result == STATUS_SIGNATURE) return result;
    if (!retryWanted(op, expected, status)) return 1;
    Log::Pinpad::logInfo("%s %s %s", TAG_UNIT, tag, line);
    // The link is closed first, so ConnectAndGetLastResponse opens it again. That function returns
    // 0 on every path, so a retried receive reports 0 even when the last outcome arrived in
    // buffer.
    Close();
    return ConnectAndGetLastResponse(expected, POS_UNUSED_ARGUMENT, buffer, capacity, received);
}

int Port232::receiveOnLink(int op, int expected, int timeoutSeconds, char* buffer,
                           std::size_t capacity, int* received, int* status) {
    if (TIPO_SCAMBIO_IMPORTO == KelsidIni::SCAMBIO_ETHERNET)
        return AttendiDatiEthernet(op, expected, timeoutSeconds, buffer, capacity, received,
                                   status);
    return AttendiDatiInternal(op, expected, timeoutSeconds, buffer, capacity, received, status);
}

bool Port232::retryWanted(int op, int expected, int status) const {
    // Only a payment waiting for more than the 3-byte ACK, with ENABLE_RETRY_ESITO at 1, can be
    // retried. For example, expected 3 never retries.
    if (op != TerminalOp::PAGAMENTO || ENABLE_RETRY_ESITO != 1 || expected <= ACK_LENGTH)
        return false;
    if (KelsidIni::terminalType() != TerminalType::VERIFONE_VX) return false;
    // Over the serial line only a time-out retries. Over Ethernet a lost connection or a socket
    // time-out does.
    if (TIPO_SCAMBIO_IMPORTO == KelsidIni::SCAMBIO_RS232) return status == STATUS_SERIAL_TIMEOUT;
    if (TIPO_SCAMBIO_IMPORTO == KelsidIni::SCAMBIO_ETHERNET)
        return status == STATUS_CONNECTION_LOST || status == STATUS_SOCKET_TIMEOUT;
    return false;
}

// What a receive hands back: its result, and the bytes taken in *received unless the signature
// record was handed on.
int Port232::reportReceived(int result, const Reception& reception, int* received) {
    // After a signature hand-off *received is left untouched.
    if (result != STATUS_SIGNATURE && received != nullptr)
        *received = static_cast<int>(reception.count);
    return result;
}

int Port232::AttendiDatiInternal(int op, int expected, int timeoutSeconds, char* buffer,
                                 std::size_t capacity, int* received, int* status) {
    Log::Pinpad::logInfo("%s %s attendo %d byte per max %d secondi", TAG_UNIT, TAG_SERIAL, expected,
                         timeoutSeconds);
    Log::Pinpad::logInfo("%s %s serialHandle=%d", TAG_UNIT, TAG_SERIAL, serialHandle);
    clearText(buffer, capacity);
    Reception reception =
        startReception(op, ReceiveRules::Channel::Serial, expected, buffer, capacity, TAG_SERIAL);
    const int result = serialReceive(reception, timeoutSeconds, serialHandle, status);
    return reportReceived(result, reception, received);
}

int Port232::AttendiDatiInternal_v2(int op, int expected, int timeoutSeconds, char* buffer,
                                    std::size_t capacity, int* received, int* status,
                                    int descriptor) {
    // Only the first PLAIN_CLEARED_HEAD bytes are zeroed, or fewer when capacity is smaller.
    if (buffer != nullptr && capacity > 0)
        std::memset(buffer, 0, capacity < PLAIN_CLEARED_HEAD ? capacity : PLAIN_CLEARED_HEAD);
    Log::Pinpad::logInfo("%s %s Value of fdIn=%d", TAG_UNIT, TAG_SERIAL_V2, descriptor);
    Reception reception =
        startReception(op, ReceiveRules::Channel::Plain, expected, buffer, capacity, TAG_SERIAL_V2);
    // FIONREAD is asked of descriptor, while GetBuffer reads the bytes through the driver's own
    // serial port.
    const int result = serialReceive(reception, timeoutSeconds, descriptor, status);
    return reportReceived(result, reception, received);
}

int Port232::AttendiDatiEthernet(int op, int expected, int timeoutSeconds, char* buffer,
                                 std::size_t capacity, int* received, int* status) {
    Log::Pinpad::logInfo("%s %s attendo %d byte per max %d secondi", TAG_UNIT, TAG_SOCKET, expected,
                         timeoutSeconds);
    clearText(buffer, capacity);
    Reception reception =
        startReception(op, ReceiveRules::Channel::Socket, expected, buffer, capacity, TAG_SOCKET);
    const int result = socketReceive(reception, timeoutSeconds, status);
    return reportReceived(result, reception, received);
}

// Each pass sleeps, then reads one byte at a time as many bytes as FIONREAD reported, and stops
// early on a failed read. The time-out is checked once per pass, after the waiting bytes have been
// taken.
Port232::LoopEnd Port232::serialLoop(ByteTarget& target, int timeoutSeconds, int descriptor) {
    const long long start = wholeSeconds();
    for (;;) {
        Sleep(SERIAL_POLL_MS);
        for (int waiting = bytesWaiting(descriptor); waiting > 0; --waiting) {
            if (GetBuffer(target.slot(), 1, nullptr) != 1) break;
            const ByteResult taken = target.take();
            if (taken == ByteResult::Signature) return LoopEnd::Signature;
            if (taken == ByteResult::Ended) return LoopEnd::Ended;
        }
        if (wholeSeconds() - start >= timeoutSeconds) return LoopEnd::TimedOut;
    }
}

Port232::LoopEnd Port232::socketLoop(ByteTarget& target, int timeoutSeconds, int idleMs,
                                     int* status) {
    const long long start = wholeSeconds();
    for (;;) {
        if (target.empty()) Sleep(idleMs);
        int got = 0;
        // Each call sets the socket's receive time-out to timeoutSeconds again, so one blocking
        // receive can use up most of the time allowed.
        const int result = RiceviPOS(target.slot(), &got, timeoutSeconds, 0);
        // status is overwritten by every receive, so after the loop it holds the last RiceviPOS
        // result unless socketReceive replaces it with the time-out code.
        if (status != nullptr) *status = result;
        if (result == STATUS_CONNECTION_LOST) return LoopEnd::Lost;
        // A receive that returned 1 but brought no byte stores nothing, and the loop goes on.
        if (result == 1 && got == 1) {
            const ByteResult taken = target.take();
            if (taken == ByteResult::Signature) return LoopEnd::Signature;
            if (taken == ByteResult::Ended) return LoopEnd::Ended;
        }
        if (wholeSeconds() - start >= timeoutSeconds) return LoopEnd::TimedOut;
    }
}

int Port232::serialReceive(Reception& reception, int timeoutSeconds, int descriptor, int* status) {
    if (reception.rules.limit == 0) return 1;
    const LoopEnd end = serialLoop(reception, timeoutSeconds, descriptor);
    if (end == LoopEnd::Signature) return STATUS_SIGNATURE;
    // A finished answer and a time-out both return 1. Only *status tells them apart.
    if (end == LoopEnd::TimedOut) {
        Log::Pinpad::logInfo("%s %s Terminato Attesa dati per timeout", TAG_UNIT, reception.tag);
        if (status != nullptr) *status = STATUS_SERIAL_TIMEOUT;
    }
    return 1;
}

int Port232::socketReceive(Reception& reception, int timeoutSeconds, int* status) {
    if (reception.rules.limit == 0) return 1;
    const LoopEnd end = socketLoop(reception, timeoutSeconds, SOCKET_IDLE_MS, status);
    if (end == LoopEnd::Signature) return STATUS_SIGNATURE;
    // status already holds STATUS_CONNECTION_LOST from the loop, which lets retryWanted see it.
    if (end == LoopEnd::Lost) Log::Pinpad::logWarn("Socket Error so breaking while LOOP");
    if (end == LoopEnd::TimedOut) {
        Log::Pinpad::logInfo("%s %s Terminato Attesa dati per timeout", TAG_UNIT, reception.tag);
        if (status != nullptr) *status = STATUS_SOCKET_TIMEOUT;
    }
    return 1;
}

Port232::ByteResult Port232::takeByte(Reception& reception) {
    ++reception.count;
    // The byte already sits at the old count. The NUL goes just after it, at the new count, which
    // stays inside the buffer only while count does not pass the capacity - 1 limit given to
    // ReceiveRules::begin. With capacity 10, the ninth byte goes to index 8 and its NUL to index
    // 9.
    reception.buffer[reception.count] = '\0';
    const auto* data = reinterpret_cast<const unsigned char*>(reception.buffer);
    // The signature test runs on every byte, before the due check. A recognised record goes to
    // ReceiveBMP_Message at once and ends the receive.
    if (ReceiveRules::signature(reception.terminalType, reception.op, reception.channel, data,
                                reception.count)) {
        Log::Pinpad::logInfo("%s %s SIG Message is available for receive", TAG_UNIT, reception.tag);
        ReceiveBMP_Message(reception.buffer, static_cast<int>(reception.count));
        return ByteResult::Signature;
    }
    // The rules are consulted, and the buffer hex-logged, only at the counts the rules mark as
    // due.
    if (!ReceiveRules::due(reception.rules, reception.count)) return ByteResult::More;
    pinpad_loggahex(reception.tag, data, static_cast<int>(reception.count));
    const ReceiveRules::Step step =
        ReceiveRules::next(reception.terminalType, reception.op, reception.channel, data,
                           reception.count, reception.rules);
    logStep(reception, step);
    // Any verdict other than More, buffer full included, ends the receive.
    return step.verdict == ReceiveRules::Verdict::More ? ByteResult::More : ByteResult::Ended;
}

void Port232::logStep(const Reception& reception, const ReceiveRules::Step& step) {
    const int count = static_cast<int>(reception.count);
    const int expected = static_cast<int>(reception.rules.expected);
    switch (step.event) {
        case ReceiveRules::Event::GemaltoEtxLrc:
            Log::Pinpad::logInfo("%s %s Aumentato di 2 i bytes attesi per leggere ETX e LRC",
                                 TAG_UNIT, reception.tag);
            break;
        case ReceiveRules::Event::GemaltoReceipt:
            Log::Pinpad::logInfo(
                "%s %s Aumentati bytes da ricevere per leggere la lunghezza dello scontrino: %d",
                TAG_UNIT, reception.tag, expected);
            break;
        case ReceiveRules::Event::GemaltoComplete:
            Log::Pinpad::logInfo("%s %s Terminato di ricevere i bytes attesi:\n%s", TAG_UNIT,
                                 reception.tag, reception.buffer);
            break;
        case ReceiveRules::Event::FamilyComplete:
            Log::Pinpad::logInfo(
                "%s %s Terminato di ricevere i bytes attesi: %d bytes ricevuti su %d\n%s", TAG_UNIT,
                reception.tag, count, expected, reception.buffer);
            break;
        case ReceiveRules::Event::CastlesComplete:
            Log::Pinpad::logInfo(
                "%s %s Castles --> Terminato di ricevere i bytes attesi: %d bytes ricevuti su "
                "%d\n%s",
                TAG_UNIT, reception.tag, count, expected, reception.buffer);
            break;
        case ReceiveRules::Event::Lengthened:
        case ReceiveRules::Event::None:
            break;
    }
    // The full-buffer warning is logged whatever event came with the step.
    if (step.verdict == ReceiveRules::Verdict::Full)
        Log::Pinpad::logWarn(
            "Risposta del POS oltre la capienza del buffer: %d bytes ricevuti, %d attesi", count,
            expected);
}

int Port232::ConnectAndGetLastResponse(int expected, int /*unused*/, char* buffer,
                                       std::size_t capacity, int* received) {
    // The link is reopened by exchange type. Any other type goes on without opening anything.
    if (TIPO_SCAMBIO_IMPORTO == KelsidIni::SCAMBIO_RS232) {
        if (openConfiguredSerial() == 0) return 0;
    } else if (TIPO_SCAMBIO_IMPORTO == KelsidIni::SCAMBIO_ETHERNET) {
        if (openConfiguredPos(PORT_POS) == 0) return 0;
    }
    clearText(buffer, capacity);
    // *received is zeroed before the request, so a failed send reports no bytes.
    if (received != nullptr) *received = 0;  // the count never speaks of bytes cleared
    unsigned char request[LAST_OUTCOME_SIZE] = {};
    const int length = BuildMessagePosGetLastEsito(request, sizeof request);
    char answer[ACK_ANSWER_SIZE] = {};
    if (inviaRiceviRS232_Gemalto_Telium(TerminalOp::GET_LAST_ESITO,
                                        reinterpret_cast<const char*>(request), length, answer,
                                        sizeof answer, ACK_WAIT_SECONDS) == 1) {
        int status = 1;
        // The receive result is ignored. The payment answer, if it comes within
        // RETRY_ANSWER_SECONDS, is left in buffer and *received.
        receiveOnLink(TerminalOp::PAGAMENTO, expected, RETRY_ANSWER_SECONDS, buffer, capacity,
                      received, &status);
    } else {
        const std::string text(reinterpret_cast<const char*>(request),
                               static_cast<std::size_t>(length));
        Log::Pinpad::logError("Non è stato possibile inviare su RS232 il messaggio: %s",
                              text.c_str());
    }
    // Returns 0 both after a failed send and after a completed retry.
    return 0;
}
